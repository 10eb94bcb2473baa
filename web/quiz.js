// Runs the quiz module at a terminal on the page, as a console runs the
// program: what it writes to its standard output and error is shown as it
// comes; what the learner types is echoed and handed to it a line at a time,
// at Enter; Ctrl-D on an empty line, or the page's button, ends the input.
// The module waits for a line through JavaScript Promise Integration
// (WebAssembly.Suspending), so it runs unchanged, as under Node.js; a
// browser without it (Safari's WebKit) runs the module's Asyncify build,
// which unwinds its stack while it waits (asyncify.js). Only the module the
// browser runs is loaded.
'use strict';

const columns = 82;  // the quiz's longest line, 81 characters, and the cursor
const endOfInput = '\x04';  // Ctrl-D

const terminal = new Terminal({
  cols: columns,
  rows: 30,
  convertEol: false,
  cursorBlink: true,
  screenReaderMode: true,
  fontSize: 15,
  scrollback: 10000,
});
terminal.open(document.getElementById('terminal'));
// Tab leaves the terminal for the page's buttons, as keyboard users expect:
// the quiz takes no tabs.
terminal.attachCustomKeyEventHandler((event) => event.key !== 'Tab');

// The width of a character of the terminal's font at `size` pixels.
function characterWidth(size) {
  const probe = document.createElement('span');
  probe.style.cssText = `position:absolute;visibility:hidden;white-space:pre;font-family:${
      terminal.options.fontFamily};font-size:${size}px`;
  probe.textContent = 'M'.repeat(100);
  document.body.appendChild(probe);
  const width = probe.getBoundingClientRect().width / 100;
  probe.remove();
  return width;
}

// The quiz's lines whole where the screen has room for them, in a smaller
// font where it has less; on a screen narrower still (a phone's, or at a
// large zoom), a narrower terminal, whose long lines wrap as a narrow
// console's do.
const largestFont = 15;
const smallestFont = 12;
function fitTerminal() {
  const width = document.getElementById('terminal').clientWidth - 2;
  let size = Math.floor(largestFont * width / (columns * characterWidth(largestFont)));
  size = Math.max(smallestFont, Math.min(largestFont, size));
  const fitting = Math.floor(width / characterWidth(size));
  if (terminal.options.fontSize !== size) terminal.options.fontSize = size;
  let cols = Math.max(20, Math.min(columns, fitting));
  if (terminal.cols !== cols) terminal.resize(cols, terminal.rows);
  // The terminal rounds its cells to the screen's pixels, which may take a
  // little more than measured.
  const box = document.getElementById('terminal');
  const screen = box.querySelector('.xterm-screen');
  while (cols > 20 && screen !== null && screen.getBoundingClientRect().width > box.clientWidth) {
    terminal.resize(--cols, terminal.rows);
  }
}
// Fitted again whenever the terminal's box changes width: with the window,
// and when a scroll bar appears beside a page grown taller than it.
new ResizeObserver(fitTerminal).observe(document.getElementById('terminal'));
fitTerminal();

const encoder = new TextEncoder();

// One run of the module: the learner's lines waiting to be read, the line
// being typed, and the read that waits for the next line, if any.
let run = null;

function newRun() {
  // `written` keeps what the module wrote to each stream, for the page's tests.
  return {pending: [], typed: '', ended: false, waiting: null, over: false, status: null,
          written: {1: [], 2: []}};
}

// Hands the waiting read what it asked for.
function answerRead() {
  if (run.waiting === null) return;
  const {bytes, resolve, reject} = run.waiting;
  if (run.failure !== undefined) {
    run.waiting = null;
    reject(new StreamError(run.failure));
    return;
  }
  if (run.pending.length === 0 && !run.ended) return;
  run.waiting = null;
  resolve(takeInput(bytes));
}

function takeInput(bytes) {
  if (run.pending.length === 0) return 0;
  const first = run.pending[0];
  const count = Math.min(bytes.length, first.length);
  bytes.set(first.subarray(0, count));
  if (count === first.length) {
    run.pending.shift();
  } else {
    run.pending[0] = first.subarray(count);
  }
  return count;
}

function sendLine(text) {
  run.pending.push(encoder.encode(text));
  answerRead();
}

function endInput() {
  if (run.over) return;
  if (run.typed !== '') {
    // As at a terminal, the first Ctrl-D sends what is typed, without a line end.
    sendLine(run.typed);
    run.typed = '';
    return;
  }
  run.ended = true;
  answerRead();
}

// What the learner types or pastes: printable text is echoed and kept in the
// line; Enter (or a line end in a paste) sends the line; Backspace takes
// back a character of it.
function takeTyped(data) {
  if (run === null || run.over) return;
  let echo = '';
  for (const character of data) {
    if (character === '\r' || character === '\n') {
      echo += '\r\n';
      sendLine(run.typed + '\n');
      run.typed = '';
    } else if (character === '\x7f' || character === '\b') {
      if (run.typed.length > 0) {
        run.typed = Array.from(run.typed).slice(0, -1).join('');
        echo += '\b \b';
      }
    } else if (character === endOfInput) {
      terminal.write(echo);
      echo = '';
      endInput();
    } else if (character >= ' ') {
      run.typed += character;
      echo += character;
    }
  }
  if (echo !== '') terminal.write(echo);
}

terminal.onData(takeTyped);

// The terminal takes a key's text from its key events (a keyboard that
// composes, or gives keys it cannot name, as Android's do, from what the key
// changed in its text area). In its screen reader mode it lets text inserted
// with no key down go by: a phone's on-screen keyboard, dictation or an
// emoji picker may give text so. That text is taken here.
let keysDown = 0;
window.addEventListener('keydown', (event) => {
  if (!event.repeat) ++keysDown;
}, true);
window.addEventListener('keyup', () => {
  keysDown = Math.max(0, keysDown - 1);
}, true);
// A key released elsewhere is not seen.
window.addEventListener('blur', () => {
  keysDown = 0;
});
terminal.textarea.addEventListener('input', (event) => {
  if (event.inputType === 'insertText' && event.data && keysDown === 0) takeTyped(event.data);
});

// A failure of the input, which a test of the page can ask for
// ("?fail-read=29" fails the reads after the first with WASI error 29), so
// that the report is seen as the learner would see it.
function injectedReadFailure() {
  const asked = /fail-read=(\d+)/.exec(location.search);
  return asked ? Number(asked[1]) : undefined;
}

const promiseIntegration = typeof WebAssembly.Suspending === 'function';

// The module's script, a classic one, which a page opened as a file may load.
function loadScript(file) {
  return new Promise((resolve, reject) => {
    const script = document.createElement('script');
    script.src = file;
    script.onload = resolve;
    script.onerror = () => reject(new Error(`${file} did not load`));
    document.body.appendChild(script);
  });
}

const loaded = loadScript(promiseIntegration ? 'quiz-module.js' : 'quiz-module-asyncify.js').then(async () => {
  const bytes = Uint8Array.from(atob(quizModule), (character) => character.charCodeAt(0));
  return {bytes, module: await WebAssembly.compile(bytes)};
});

async function start() {
  run = newRun();
  const thisRun = run;
  let compiled = null;
  try {
    compiled = await loaded;
  } catch (error) {
    terminal.write(`This browser cannot run the quiz: ${error.message}\r\n`);
    document.getElementById('end-input').disabled = true;
    thisRun.over = true;  // nothing typed is echoed for a quiz that never starts
    return;
  }
  const failure = injectedReadFailure();
  let reads = 0;
  const streams = {
    read(fd, bytes) {
      if (fd !== 0) throw new StreamError(errno.badf);
      if (failure !== undefined && reads++ > 0) thisRun.failure = failure;
      // When the quiz first waits for the learner, for the benchmark.
      if (thisRun.firstWaitAt === undefined) thisRun.firstWaitAt = performance.now();
      return new Promise((resolve, reject) => {
        thisRun.waiting = {bytes, resolve, reject};
        answerRead();
      });
    },
    write(fd, bytes) {
      if (fd !== 1 && fd !== 2) throw new StreamError(errno.badf);
      const copy = bytes.slice();
      thisRun.written[fd].push(copy);
      terminal.write(copy);
      return bytes.length;
    },
    close() {},
    wait() {},
  };
  let instance = null;
  const imports = wasiImports(() => instance.exports.memory, streams);
  const driver = promiseIntegration ? null : asyncifyDriver();
  imports.fd_read = promiseIntegration ? new WebAssembly.Suspending(imports.fd_read)
                                       : driver.waiting(imports.fd_read);
  instance = await WebAssembly.instantiate(compiled.module, {
    wasi_snapshot_preview1: imports,
    quiz_host: {call_location: callLocationImport(compiled.bytes)},
  });
  let status = 0;
  try {
    if (promiseIntegration) {
      await WebAssembly.promising(instance.exports._start)();
    } else {
      await driver.run(instance, '_start');
    }
  } catch (error) {
    if (!(error instanceof ProcessExit)) throw error;
    status = error.status;
  }
  thisRun.over = true;
  thisRun.status = status;
  thisRun.endedAt = performance.now();
  showEnd(status);
}

function showEnd(status) {
  const text = status === 0 ? 'The quiz has ended (exit status 0: all went well).'
                            : `The quiz has ended with exit status ${status}: see the report above.`;
  // The terminal's own writes land first, so the page says so after them.
  terminal.write('', () => {
    document.getElementById('ended-text').textContent = text;
    document.getElementById('ended').hidden = false;
    document.getElementById('restart').focus();
  });
}

document.getElementById('end-input').addEventListener('click', () => {
  endInput();
  terminal.focus();
});
document.getElementById('restart').addEventListener('click', () => {
  document.getElementById('ended').hidden = true;
  terminal.reset();
  terminal.focus();
  start();
});

terminal.focus();
start();
