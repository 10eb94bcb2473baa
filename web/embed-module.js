// Writes the page's module script: the module MODULE, without its debug
// information, as the text of a classic script, which a page opened as a
// file may load where it may not fetch a .wasm file.
//
//   node embed-module.js MODULE SCRIPT
'use strict';
const fs = require('node:fs');
const usage = 'usage: node embed-module.js MODULE SCRIPT';
if (process.argv[2] === '--help') {
  console.log(usage);
  process.exit(0);
}
if (process.argv.length !== 4) {
  console.error(usage);
  process.exit(2);
}
const [wasm, script] = process.argv.slice(2);
const encoded = fs.readFileSync(wasm).toString('base64');
fs.writeFileSync(script, `// The quiz, as a WebAssembly module in base64.\nquizPage.module = "${encoded}";\n`);
