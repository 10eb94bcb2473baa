// How the page's Node.js tools (its tests, its benchmark, its build's
// embedding) take their arguments: `argumentsOf(USAGE, COUNT)` gives them,
// or prints USAGE and ends the tool, for --help (status 0) and for any
// other number of arguments than COUNT (on standard error, status 2).
'use strict';

function argumentsOf(usage, count) {
  const given = process.argv.slice(2);
  if (given[0] === '--help') {
    console.log(usage);
    process.exit(0);
  }
  if (given.length !== count) {
    console.error(usage);
    process.exit(2);
  }
  return given;
}

module.exports = {argumentsOf};
