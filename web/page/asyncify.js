// Runs the quiz module's Asyncify build (binaryen's wasm-opt --asyncify),
// for a host that cannot suspend a module while its read waits: a browser
// without JavaScript Promise Integration (Safari's WebKit). When the read's
// import gives a promise, the module unwinds its stack into the room it
// exports (quiz_unwind_record), and returns; once the promise settles, the
// module is called again and rewinds to where it was, and the read gives
// what the promise gave. One driver for the page (quiz.js) and for Node.js
// (tools/wasi), so that the tests run the page's way of waiting. A classic
// script, and a CommonJS module for Node.js.
'use strict';

// One namespace for the page's scripts, quizPage, and a CommonJS module for
// Node.js; nothing else is global.
{
  const asyncifyUnwinding = 1;
  const asyncifyRewinding = 2;

  // Whether `module` is an Asyncify build.
  function isAsyncifyModule(module) {
    return WebAssembly.Module.exports(module).some((entry) => entry.name === 'asyncify_start_unwind');
  }

  // A waiting host's driver: `waiting(call)` wraps an import that may give a
  // promise, and `run(instance, name)` runs the export `name` to its end,
  // giving a promise of it.
  function asyncifyDriver() {
    let exports = null;
    let record = 0;
    let pending = null;
    let settled = 0;
    return {
      waiting(call) {
        return (...args) => {
          if (exports.asyncify_get_state() === asyncifyRewinding) {
            exports.asyncify_stop_rewind();
            return settled;
          }
          const result = call(...args);
          if (typeof result?.then !== 'function') return result;
          pending = result;
          exports.asyncify_start_unwind(record);
          return 0;
        };
      },
      async run(instance, name) {
        exports = instance.exports;
        // One record for every wait: rewinding takes back all that unwinding
        // saved, and leaves it ready for the next.
        record = exports.quiz_unwind_record();
        for (;;) {
          exports[name]();
          if (exports.asyncify_get_state() !== asyncifyUnwinding) return;
          exports.asyncify_stop_unwind();
          settled = await pending;
          pending = null;
          exports.asyncify_start_rewind(record);
        }
      },
    };
  }

  const shared = {isAsyncifyModule, asyncifyDriver};
  if (typeof module === 'undefined') {
    (globalThis.quizPage ??= {}).asyncify = shared;
  } else {
    module.exports = shared;
  }
}
