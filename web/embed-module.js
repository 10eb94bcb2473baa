// Writes the page's module script: the module MODULE, without its debug
// information, as the text of a classic script, which a page opened as a
// file may load where it may not fetch a .wasm file.
//
//   node embed-module.js MODULE SCRIPT
'use strict';
const {argumentsOf} = require('./arguments.js');
const fs = require('node:fs');
const [wasm, script] = argumentsOf('usage: node embed-module.js MODULE SCRIPT', 2);
const encoded = fs.readFileSync(wasm).toString('base64');
fs.writeFileSync(script, `// The quiz, as a WebAssembly module in base64.\nquizPage.module = "${encoded}";\n`);
