// For tests alone: drops the console's buffered input and pending output, as
// at process start, so that a test can begin each scripted stream afresh.
#pragma once

void reset_console();
