// Runs the quiz module at a terminal on the page, as a console runs the
// program: what it writes to its standard output and error is shown as it
// comes; what the learner types is echoed, edited as at a console, and
// handed to it a line at a time, at Enter; Ctrl-D on an empty line, or the
// page's button to finish, ends the input. The module waits for a line
// through JavaScript Promise Integration (WebAssembly.Suspending), so it runs
// unchanged, as under Node.js; a browser without it (Safari's WebKit) runs
// the module's Asyncify build, which unwinds its stack while it waits
// (asyncify.js). Only the module the browser runs is loaded.
//
// This script loads the others, so that a file that is missing, or that a
// web host serves so that the browser refuses it, is named on the page.
// Until the quiz starts, the page shows the message that index.html carries.
'use strict';

{
  const page = (globalThis.quizPage ??= {});
  const columns = 82;  // the quiz's longest line, 81 characters, and the cursor
  const endOfInput = '\x04';  // Ctrl-D
  const promiseIntegration = typeof WebAssembly.Suspending === 'function';
  const moduleScript = promiseIntegration ? 'quiz-module.js' : 'quiz-module-asyncify.js';
  const element = (id) => document.getElementById(id);
  // What the page says of the keys while the quiz runs, as index.html has it.
  const typingHint = element('keys').textContent;
  const browsersNeeded = 'The quiz needs Chrome or Edge 94, Firefox 93 or Safari 16.4, or a later one.';

  // A line of text too long to redraw where it started: it has scrolled out
  // of the terminal's rows. Such a line is edited at its end only.
  const longestEditedLine = 2000;

  function showProblem(text) {
    element('problem').textContent = text;
    element('problem').hidden = false;
  }

  // Why `file` did not load, in words that say what to do. A web host tells
  // whether it has the file and what type it serves it as; a folder tells
  // nothing.
  async function loadProblem(file) {
    if (location.protocol === 'http:' || location.protocol === 'https:') {
      try {
        const response = await fetch(file, {method: 'HEAD', cache: 'no-store'});
        if (!response.ok) {
          return `The web host has no ${file} (it answers ${response.status}). ` +
                 'Put every file of the quiz\'s folder on the site.';
        }
        const type = response.headers.get('Content-Type') || 'no type';
        if (!/javascript/i.test(type)) {
          return `The web host serves ${file} as ${type}, and the browser refuses it. ` +
                 'The host must serve .js files as text/javascript.';
        }
      } catch {
        // The host cannot be asked: the message for a folder serves.
      }
    }
    return `The page could not load ${file}. Unzip the whole folder, then open index.html ` +
           'from that folder.';
  }

  // A classic script, which a page opened as a file may load.
  function loadScript(file) {
    return new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = file;
      script.onload = resolve;
      script.onerror = () => reject(Object.assign(new Error(`${file} did not load`), {file}));
      document.body.appendChild(script);
    });
  }

  // A WebAssembly module of one function that gives a SIMD value: where the
  // browser cannot validate it, it cannot run the quiz's module.
  const simdProbe = new Uint8Array([
    0x00, 0x61, 0x73, 0x6d, 0x01, 0x00, 0x00, 0x00,  // magic number, version
    0x01, 0x05, 0x01, 0x60, 0x00, 0x01, 0x7b,        // a type: () -> v128
    0x03, 0x02, 0x01, 0x00,                          // one function of it
    0x0a, 0x16, 0x01, 0x14, 0x00, 0xfd, 0x0c,        // its code: v128.const
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0b]);

  // A host's Content-Security-Policy that forbids WebAssembly: the browser
  // reports it as an event, and names it in the error it throws.
  let policyRefusedWebAssembly = false;
  document.addEventListener('securitypolicyviolation', (event) => {
    if (/wasm|eval/i.test(`${event.blockedURI} ${event.violatedDirective}`)) policyRefusedWebAssembly = true;
  });
  const policyProblem = 'The web host\'s Content-Security-Policy does not let the page run ' +
                        'WebAssembly. Its script-src must allow \'wasm-unsafe-eval\'.';
  function moduleProblem(error) {
    if (policyRefusedWebAssembly || /content.security.policy|\bCSP\b|unsafe-eval/i.test(error.message)) {
      return policyProblem;
    }
    return `This browser cannot run the quiz (${error.message}). ${browsersNeeded}`;
  }

  // Every script the page needs, then the module, compiled: a promise of
  // the terminal and the module, or of the problem that stops the page.
  async function loadPage() {
    for (const file of ['xterm.js', 'wasi.js', 'call-location.js', 'asyncify.js']) {
      try {
        await loadScript(file);
      } catch (error) {
        throw new Error(await loadProblem(error.file));
      }
    }
    // A browser older than the terminal's JavaScript loads xterm.js but
    // cannot run it.
    if (typeof Terminal !== 'function') throw new Error(`This browser is too old for the quiz. ${browsersNeeded}`);
    if (!WebAssembly.validate(simdProbe)) {
      throw new Error(`This browser has no WebAssembly SIMD, which the quiz needs. ${browsersNeeded}`);
    }
    try {
      await loadScript(moduleScript);
    } catch (error) {
      throw new Error(await loadProblem(error.file));
    }
    const bytes = Uint8Array.from(atob(page.module), (character) => character.charCodeAt(0));
    try {
      return {bytes, module: await WebAssembly.compile(bytes)};
    } catch (error) {
      throw new Error(moduleProblem(error));
    }
  }

  let terminal = null;

  // The quiz's lines whole where the screen has room for them, in a smaller
  // font where it has less; on a screen narrower still (a phone's, or at a
  // large zoom), a narrower terminal, whose long lines wrap as a narrow
  // console's do.
  const largestFont = 15;
  const smallestFont = 12;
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
  function fitTerminal() {
    const box = element('terminal');
    const width = box.clientWidth - 2;
    let size = Math.floor(largestFont * width / (columns * characterWidth(largestFont)));
    size = Math.max(smallestFont, Math.min(largestFont, size));
    const fitting = Math.floor(width / characterWidth(size));
    if (terminal.options.fontSize !== size) terminal.options.fontSize = size;
    let cols = Math.max(20, Math.min(columns, fitting));
    if (terminal.cols !== cols) terminal.resize(cols, terminal.rows);
    // The terminal rounds its cells to the screen's pixels, which may take a
    // little more than measured.
    const screen = box.querySelector('.xterm-screen');
    while (cols > 20 && screen !== null && screen.getBoundingClientRect().width > box.clientWidth) {
      terminal.resize(--cols, terminal.rows);
    }
  }

  function openTerminal() {
    terminal = new Terminal({cols: columns, rows: 30, convertEol: false, cursorBlink: true,
                             screenReaderMode: true, fontSize: largestFont, scrollback: 10000});
    terminal.open(element('terminal'));
    // Tab leaves the terminal for the page's buttons, as keyboard users
    // expect: the quiz takes no tabs.
    terminal.attachCustomKeyEventHandler((event) => event.key !== 'Tab');
    // Only the uppercase letter counts, so a phone's keyboard is asked for
    // capitals, and to change nothing that is typed.
    const area = terminal.textarea;
    area.setAttribute('autocapitalize', 'characters');
    area.setAttribute('autocomplete', 'off');
    area.setAttribute('autocorrect', 'off');
    area.setAttribute('spellcheck', 'false');
    // Fitted again whenever the terminal's box changes width: with the
    // window, and when a scroll bar appears beside a page grown taller.
    new ResizeObserver(fitTerminal).observe(element('terminal'));
    fitTerminal();
    terminal.onData(takeTyped);
    takeInsertedText(area);
  }

  // One run of the module: the learner's lines waiting to be read, the line
  // being typed and where its cursor stands, the read that waits for the
  // next line, if any, and what the page shows of the run at its end.
  let run = null;
  function newRun() {
    return {pending: [], typed: [], cursor: 0, ended: false, waiting: null, over: false,
            linesSent: 0, lastLine: '', unfinishedLine: '', scoreShown: false, report: ''};
  }

  // Hands the waiting read what it asked for.
  function answerRead() {
    if (run.waiting === null) return;
    if (run.pending.length === 0 && !run.ended) return;
    const {bytes, resolve} = run.waiting;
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

  const encoder = new TextEncoder();
  function sendLine(text) {
    run.pending.push(encoder.encode(text));
    if (++run.linesSent === 1) element('keys').textContent = typingHint;
    answerRead();
  }

  function endInput() {
    if (run.over) return;
    if (run.typed.length > 0) {
      // As at a terminal, the first Ctrl-D sends what is typed, without a
      // line end, and leaves it on the screen.
      sendLine(run.typed.join(''));
      run.typed = [];
      run.cursor = 0;
      return;
    }
    run.ended = true;
    answerRead();
  }

  // The typed line drawn again from where it started, which the terminal
  // saved (ESC 7) as its first character came, its cursor where the learner
  // put it: the terminal itself lays out the characters, wide ones included.
  function redrawn() {
    const before = run.typed.slice(0, run.cursor).join('');
    return `\x1b8${run.typed.join('')}\x1b[J\x1b8${before}`;
  }

  // The keys that edit the line, by the sequences the terminal gives for
  // them (its normal and its application cursor modes).
  const editingKeys = {
    '\x1b[D': 'left', '\x1bOD': 'left', '\x1b[C': 'right', '\x1bOC': 'right',
    '\x1b[H': 'home', '\x1bOH': 'home', '\x1b[1~': 'home', '\x1b[7~': 'home',
    '\x1b[F': 'end', '\x1bOF': 'end', '\x1b[4~': 'end', '\x1b[8~': 'end', '\x1b[3~': 'delete',
  };
  // A run of printable characters.
  const plainText = /[^\x00-\x1f\x7f]+/y;
  // An escape sequence at the start of `text`: a key's (CSI or SS3), or the
  // escape character alone.
  const escapeSequence = /^\x1b(?:\[[0-9;]*[@-~]|O.)?/;

  // What editing the line with `key` writes; the line and its cursor move.
  function edit(key) {
    const {typed} = run;
    if (typed.length > longestEditedLine) {
      // Too long to redraw: Backspace at its end alone, a column at a time.
      if (key !== 'backspace' || run.cursor !== typed.length || typed.length === 0) return '';
      typed.pop();
      run.cursor = typed.length;
      return '\b \b';
    }
    if (key === 'left') run.cursor = Math.max(0, run.cursor - 1);
    if (key === 'right') run.cursor = Math.min(typed.length, run.cursor + 1);
    if (key === 'home') run.cursor = 0;
    if (key === 'end') run.cursor = typed.length;
    if (key === 'backspace' && run.cursor > 0) typed.splice(--run.cursor, 1);
    if (key === 'delete' && run.cursor < typed.length) typed.splice(run.cursor, 1);
    return typed.length === 0 && run.cursor === 0 ? '\x1b8\x1b[J' : redrawn();
  }

  // What the learner types or pastes: printable text goes into the line at
  // its cursor and is echoed; Enter (or a line end in a paste) sends the
  // line; Backspace, Delete, the arrows left and right, Home and End edit
  // it; other keys' sequences (up, down, function keys) are dropped.
  function takeTyped(data) {
    if (run === null || run.over) return;
    let echo = '';
    for (let at = 0; at < data.length;) {
      // Plain text at the line's end, as a paste gives it, goes in whole.
      plainText.lastIndex = at;
      const plain = run.cursor === run.typed.length ? plainText.exec(data) : null;
      if (plain !== null && plain.index === at && plain[0].length > 1) {
        if (run.typed.length === 0) echo += '\x1b7';
        const characters = Array.from(plain[0]);
        for (const character of characters) run.typed.push(character);
        run.cursor = run.typed.length;
        echo += plain[0];
        at += plain[0].length;
        continue;
      }
      const character = String.fromCodePoint(data.codePointAt(at));
      if (character === '\x1b') {
        const sequence = escapeSequence.exec(data.slice(at, at + 16))[0];
        at += sequence.length;
        if (editingKeys[sequence] !== undefined) echo += edit(editingKeys[sequence]);
        continue;
      }
      at += character.length;
      if (character === '\r' || character === '\n') {
        if (run.cursor !== run.typed.length && run.typed.length <= longestEditedLine) {
          run.cursor = run.typed.length;
          echo += redrawn();
        }
        echo += '\r\n';
        sendLine(run.typed.join('') + '\n');
        run.typed = [];
        run.cursor = 0;
      } else if (character === '\x7f' || character === '\b') {
        echo += edit('backspace');
      } else if (character === endOfInput) {
        echoed(echo);
        echo = '';
        endInput();
      } else if (character >= ' ') {
        // The line's first character marks where it starts.
        if (run.typed.length === 0) echo += '\x1b7';
        if (run.cursor === run.typed.length) {
          run.typed.push(character);
          run.cursor = run.typed.length;
          echo += character;
        } else {
          run.typed.splice(run.cursor++, 0, character);
          echo += redrawn();
        }
      }
    }
    if (echo !== '') echoed(echo);
  }

  // The terminal parses each write whole before the page may draw again, so
  // a long paste's echo is written in pieces, between which it draws.
  const echoPiece = 4096;
  function echoed(text) {
    for (let at = 0; at < text.length; at += echoPiece) terminal.write(text.slice(at, at + echoPiece));
  }

  // The terminal takes a key's text from its key events (a keyboard that
  // composes, or gives keys it cannot name, as Android's do, from what the
  // key changed in its text area). In its screen reader mode it lets text
  // inserted with no key down go by: a phone's on-screen keyboard, dictation
  // or an emoji picker may give text so. That text is taken here.
  function takeInsertedText(area) {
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
    area.addEventListener('input', (event) => {
      if (event.inputType === 'insertText' && event.data && keysDown === 0) takeTyped(event.data);
    });
  }

  // What the module writes to standard output, as far as the page needs it:
  // its last whole line, which the end repeats, and whether the score has
  // come, after which no question is left.
  const decoder = new TextDecoder('latin1');
  function noteOutput(bytes) {
    const lines = (run.unfinishedLine + decoder.decode(bytes)).split('\r\n');
    run.unfinishedLine = lines.pop().slice(-4096);
    for (const line of lines) {
      if (line !== '') run.lastLine = line;
      if (line.startsWith('Your final score is ')) run.scoreShown = true;
    }
  }

  async function start() {
    run = newRun();
    const thisRun = run;
    let compiled = null;
    try {
      compiled = await loaded;
    } catch (error) {
      thisRun.over = true;  // nothing typed is echoed for a quiz that never starts
      showProblem(error.message);
      if (terminal !== null) terminal.write(`${error.message}\r\n`);
      element('finish-controls').hidden = true;
      return;
    }
    element('problem').hidden = true;
    const {wasiImports, StreamError, ProcessExit, errno} = page.wasi;
    const streams = {
      read(fd, bytes) {
        if (fd !== 0) throw new StreamError(errno.badf);
        if (thisRun.linesSent === 0) element('keys').textContent = 'Press Enter to begin.';
        return new Promise((resolve) => {
          thisRun.waiting = {bytes, resolve};
          answerRead();
        });
      },
      write(fd, bytes) {
        if (fd !== 1 && fd !== 2) throw new StreamError(errno.badf);
        if (fd === 1) noteOutput(bytes);
        if (fd === 2) thisRun.report += decoder.decode(bytes);
        terminal.write(bytes.slice());
        return bytes.length;
      },
      close() {},
      wait() {},
    };
    let status = 0;
    let problem = null;
    try {
      let instance = null;
      const imports = wasiImports(() => instance.exports.memory, streams);
      const driver = promiseIntegration ? null : page.asyncify.asyncifyDriver();
      imports.fd_read = promiseIntegration ? new WebAssembly.Suspending(imports.fd_read)
                                           : driver.waiting(imports.fd_read);
      try {
        instance = await WebAssembly.instantiate(compiled.module, {
          wasi_snapshot_preview1: imports,
          quiz_host: {call_location: page.callLocation.callLocationImport(compiled.bytes)},
        });
      } catch (error) {
        throw new Error(moduleProblem(error));
      }
      if (promiseIntegration) {
        await WebAssembly.promising(instance.exports._start)();
      } else {
        await driver.run(instance, '_start');
      }
    } catch (error) {
      if (error instanceof ProcessExit) {
        status = error.status;
      } else {
        problem = error.message;
        showProblem(problem);
      }
    }
    thisRun.over = true;
    showEnd(thisRun, status, problem);
  }

  // The end: the quiz's own last line, or why it stopped, stays on the page
  // until the learner chooses to start again. The focus goes to that text,
  // where a key pressed by chance does nothing.
  function showEnd(thisRun, status, problem) {
    let text = `The quiz has ended. ${thisRun.lastLine}`;
    if (problem !== null) {
      text = `The quiz stopped: ${problem}`;
    } else if (status !== 0) {
      text = `The quiz stopped with exit status ${status}. The report above says where: ` +
             'copy it for whoever looks after the quiz.';
    }
    // The terminal's own writes land first, so the page says so after them.
    terminal.write(problem === null ? '' : `${problem}\r\n`, () => {
      element('finish-controls').hidden = true;
      element('confirm-finish').hidden = true;
      element('ended-text').textContent = text;
      element('copy-report').hidden = thisRun.report === '';
      element('ended').hidden = false;
      element('ended-text').focus();
    });
  }

  // Finishing early is asked first while questions are left.
  element('finish').addEventListener('click', () => {
    if (run === null || run.over) return;
    if (run.scoreShown) {
      finishNow();
      return;
    }
    element('confirm-finish').hidden = false;
    element('finish-no').focus();
  });
  function finishNow() {
    element('confirm-finish').hidden = true;
    endInput();
    endInput();
    terminal.focus();
  }
  element('finish-yes').addEventListener('click', finishNow);
  element('finish-no').addEventListener('click', () => {
    element('confirm-finish').hidden = true;
    terminal.focus();
  });
  // A letter typed while a button has the focus (after Tab, say) is the
  // quiz's, not lost: the terminal takes the focus back, and the letter.
  element('finish-controls').addEventListener('keydown', (event) => {
    if (event.key.length !== 1 || event.key === ' ' || event.ctrlKey || event.metaKey || event.altKey) return;
    event.preventDefault();
    terminal.focus();
    takeTyped(event.key);
  });

  element('copy-report').addEventListener('click', async () => {
    const report = run.report.replace(/\r\n/g, '\n');
    try {
      await navigator.clipboard.writeText(report);
    } catch {
      // Where the page may not use the clipboard (a file, in some
      // browsers), the browser's own copy of a selection serves.
      const area = document.createElement('textarea');
      area.value = report;
      document.body.appendChild(area);
      area.select();
      document.execCommand('copy');
      area.remove();
    }
    element('copy-report').textContent = 'Report copied';
  });
  element('restart').addEventListener('click', () => {
    element('ended').hidden = true;
    element('finish-controls').hidden = false;
    element('copy-report').textContent = 'Copy the report';
    element('keys').textContent = typingHint;
    terminal.reset();
    terminal.focus();
    start();
  });

  // The page's scripts and module, loaded once for every run. The terminal
  // opens once its script has run, so that a problem met after that is shown
  // on it too; the run shows the problem.
  const loaded = loadPage();
  loaded.catch(() => {}).then(() => {
    if (typeof Terminal === 'function') {
      openTerminal();
      terminal.focus();
    }
    start();
  });
}
