// Checks that the host gives every error it names the number that
// wasi-libc's header gives it, so that a report's code is the error that
// happened: node error-names-test.js WASI_API_HEADER
'use strict';
const {argumentsOf} = require('../arguments.js');
const fs = require('fs');
const path = require('path');
const {wasiErrorNumber, errno} = require(path.join(__dirname, '..', 'page', 'wasi.js'));

const [headerFile] = argumentsOf('usage: node error-names-test.js WASI_API_HEADER (wasi/api.h of wasi-libc)', 1);
const header = fs.readFileSync(headerFile, 'utf8');
const numbers = [...header.matchAll(/#define __WASI_ERRNO_(\w+) \(UINT16_C\((\d+)\)\)/g)];
let faults = 0;
const fault = (text) => {
  console.error(text);
  ++faults;
};
if (numbers.length < 70) fault(`only ${numbers.length} error numbers found in ${headerFile}`);
for (const [, name, number] of numbers) {
  if (name === 'SUCCESS') continue;
  const given = wasiErrorNumber(`E${name}`);
  if (given !== Number(number)) fault(`E${name}: the host gives ${given}, the header ${number}`);
}
for (const [name, number] of Object.entries(errno)) {
  const listed = numbers.find(([, header_name]) => header_name === name.toUpperCase());
  if (!listed || Number(listed[2]) !== number) fault(`errno.${name} is ${number}, not the header's`);
}
if (wasiErrorNumber('ENOTANERROR') !== errno.io) fault('an unknown error is not EIO');
if (faults > 0) process.exit(1);
console.log(`${numbers.length - 1} error names checked`);
