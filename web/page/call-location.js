// Where a failing console operation was called from, for the module's
// report: the offset, in the module's code section, of main's call into the
// console, read off the host's own stack. Both hosts use it: the page
// (quiz.js) and Node.js (tools/wasi). A classic script, so that the page
// runs from a file too, and a CommonJS module for Node.js.
'use strict';

// One namespace for the page's scripts, quizPage, and a CommonJS module for
// Node.js; nothing else is global.
{
  function readLeb(bytes, at) {
    let value = 0;
    for (let shift = 0;; shift += 7) {
      const byte = bytes[at.offset++];
      value += (byte & 0x7f) * 2 ** shift;
      if (byte < 0x80) return value;
    }
  }

  // The C++ compiler's name for a program's main in a WebAssembly module.
  const mainNames = ['__original_main', '__main_void', '__main_argc_argv', 'main'];

  // What the host needs of the module's bytes: where its code section's
  // contents begin, from which the debug information counts code offsets (an
  // engine's stack counts from the module's first byte), and the index of
  // main's function, from the module's name section.
  function moduleLayout(bytes) {
    const layout = {codeStart: 0, mainIndex: -1};
    const at = {offset: 8};  // past the magic number and the version
    while (at.offset < bytes.length) {
      const id = bytes[at.offset++];
      const size = readLeb(bytes, at);
      const end = at.offset + size;
      if (id === 10) layout.codeStart = at.offset;
      if (id === 0) {
        const nameSize = readLeb(bytes, at);
        const name = String.fromCharCode(...bytes.subarray(at.offset, at.offset + nameSize));
        at.offset += nameSize;
        while (name === 'name' && at.offset < end) {
          const part = bytes[at.offset++];
          const partEnd = readLeb(bytes, at) + at.offset;
          for (let count = part === 1 ? readLeb(bytes, at) : 0; count > 0; --count) {
            const index = readLeb(bytes, at);
            const length = readLeb(bytes, at);
            const functionName = String.fromCharCode(...bytes.subarray(at.offset, at.offset + length));
            at.offset += length;
            if (layout.mainIndex < 0 && mainNames.includes(functionName)) layout.mainIndex = index;
          }
          at.offset = partEnd;
        }
      }
      at.offset = end;
    }
    return layout;
  }

  // The call's offset from a stack the host took inside the module's import:
  // the innermost frame of main stands at its call into the console, whatever
  // the console calls within itself. V8 and SpiderMonkey both write a frame of
  // a module's function as "wasm-function[INDEX]:0xOFFSET". 0 when the stack
  // shows no such frame, as in an engine that leaves the offsets out.
  function callLocation(stack, layout) {
    const frame = new RegExp(`wasm-function\\[${layout.mainIndex}\\]:0x([0-9a-f]+)`).exec(String(stack));
    if (!frame || layout.codeStart === 0) return 0n;
    const offset = parseInt(frame[1], 16);
    return offset >= layout.codeStart ? BigInt(offset - layout.codeStart) : 0n;
  }

  // The import the module calls: its stack, taken whole.
  function callLocationImport(bytes) {
    const layout = moduleLayout(bytes);
    return function call_location() {
      const limit = Error.stackTraceLimit;
      Error.stackTraceLimit = Infinity;
      const stack = new Error().stack;
      Error.stackTraceLimit = limit;
      return callLocation(stack, layout);
    };
  }

  const shared = {moduleLayout, callLocation, callLocationImport};
  if (typeof module === 'undefined') {
    (globalThis.quizPage ??= {}).callLocation = shared;
  } else {
    module.exports = shared;
  }
}
