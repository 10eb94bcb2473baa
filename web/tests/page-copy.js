// Copies of the page made for a test or the benchmark: the built page's
// folder, without some of its files, or with a script of their own that
// runs before the page's. Such a script changes the page's WASI host as the
// page's scripts hand it on, so that the page ships no hook for it. Every
// copy keeps the page's terminal as pageTerminal, so that its driver reads
// the rows the terminal shows.
'use strict';
const fs = require('node:fs');
const path = require('node:path');

// The terminal's script hands the page its class as a global: the copy's
// script takes it, and gives the page a subclass that keeps each terminal.
const keepingTerminal = `'use strict';
Object.defineProperty(globalThis, 'Terminal', {
  configurable: true,
  set(Terminal) {
    const Kept = class extends Terminal {
      constructor(...options) {
        super(...options);
        globalThis.pageTerminal = this;
      }
    };
    Object.defineProperty(globalThis, 'Terminal', {configurable: true, writable: true, value: Kept});
  },
});
`;

// Copies the page `page` into `folder`, leaving out the files named in
// `without`, and with `script`, if any, run before the page's own.
function copyPage(page, folder, {without = [], script = ''} = {}) {
  fs.cpSync(page, folder, {recursive: true});
  for (const file of without) fs.rmSync(path.join(folder, file));
  fs.writeFileSync(path.join(folder, 'copy-script.js'), keepingTerminal + script);
  const index = path.join(folder, 'index.html');
  fs.writeFileSync(index, fs.readFileSync(index, 'utf8').replace(
      '<script src="quiz.js">', '<script src="copy-script.js"></script>\n<script src="quiz.js">'));
  return folder;
}

// A script that changes the WASI imports the page's host gives the module:
// `change`, the text of statements, has them as `imports`; `first`, those
// the script runs before.
function changingImports(change, first = '') {
  return `'use strict';
${first}
Object.defineProperty(globalThis.quizPage ??= {}, 'wasi', {
  configurable: true,
  set(wasi) {
    const wasiImports = (...host) => {
      const imports = wasi.wasiImports(...host);
${change}
      return imports;
    };
    Object.defineProperty(this, 'wasi', {value: {...wasi, wasiImports}, writable: true});
  },
});
`;
}

module.exports = {copyPage, changingImports};
