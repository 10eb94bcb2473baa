// The report's location as each kind of host gives it: from the stacks of
// V8 and SpiderMonkey, the offset of main's call in the module's code; from
// a stack without offsets (as Safari's is), or none, 0, and the module's
// report stays well formed.
//
//   node location-test.js MODULE
'use strict';
const {argumentsOf} = require('../arguments.js');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const {callLocation, moduleLayout} = require('../page/call-location.js');
const {wasiImports, ProcessExit, StreamError} = require('../page/wasi.js');

const [moduleFile] = argumentsOf('usage: node location-test.js MODULE', 1);

const layout = {codeStart: 0x100, mainIndex: 7};
const stacks = {
  v8: 'Error\n    at call_location (quiz.js:40:19)\n' +
      '    at (anonymous namespace)::fail(int, void const*) (wasm://wasm/0f:wasm-function[9]:0x98c)\n' +
      '    at __original_main (wasm://wasm/0f:wasm-function[7]:0x41f)\n' +
      '    at _start (wasm://wasm/0f:wasm-function[6]:0x171)',
  spidermonkey: 'call_location@file:///page/call-location.js:40:19\n' +
                '@file:///page/quiz.js line 180 > WebAssembly.instantiate:wasm-function[9]:0x98c\n' +
                '@file:///page/quiz.js line 180 > WebAssembly.instantiate:wasm-function[7]:0x41f\n' +
                '@file:///page/quiz.js line 180 > WebAssembly.instantiate:wasm-function[6]:0x171',
  safari: 'call_location@file:///page/call-location.js:40:19\n<?>.wasm-function[9]@[wasm code]\n' +
          '<?>.wasm-function[7]@[wasm code]\n<?>.wasm-function[6]@[wasm code]',
};
assert.equal(callLocation(stacks.v8, layout), 0x31fn);
assert.equal(callLocation(stacks.spidermonkey, layout), 0x31fn);
assert.equal(callLocation(stacks.safari, layout), 0n);
assert.equal(callLocation('', layout), 0n);


// The module's own layout: its code section and main, by name.
const bytes = fs.readFileSync(moduleFile);
const own = moduleLayout(bytes);
assert.ok(own.codeStart > 0 && own.mainIndex > 0, JSON.stringify(own));

// The module with a host that cannot tell: a refused write still gives the
// report in its form, the location all zeros.
let instance = null;
let errors = '';
const streams = {
  read: () => 0,
  write: (fd, written) => {
    if (fd === 1) throw new StreamError(29);
    errors += Buffer.from(written).toString('latin1');
    return written.length;
  },
  close: () => {},
  wait: () => {},
};
instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {
  wasi_snapshot_preview1: wasiImports(() => instance.exports.memory, streams),
  quiz_host: {call_location: () => 0n},
});
let status = 0;
try {
  instance.exports._start();
} catch (error) {
  if (!(error instanceof ProcessExit)) throw error;
  status = error.status;
}
assert.equal(status, 101);
assert.equal(errors, 'Runtime error 101 at $0000000000000000\r\n  $0000000000000000\r\n\r\n');
console.log(`${path.basename(moduleFile)}: its location from every kind of stack`);
