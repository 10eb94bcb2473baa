// Where an input line ends. Each system's line_end.cc looks in the way that
// its C library makes fastest.
#pragma once

// The byte that ends the input wherever it stands (Ctrl-Z).
constexpr char end_mark = 26;

// The first LF, CR or end mark in [begin, end), or `end` when there is none.
const char* find_line_end(const char* begin, const char* end);
