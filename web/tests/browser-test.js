// Plays the quiz on its page in a real browser, typing key by key as a
// learner does, and checks what the page shows against the module's own
// runs under Node.js (tools/wasi):
//
//   node browser-test.js BROWSER PAGE TRANSCRIPT
//
// BROWSER is chromium, firefox-esr or webkit, Debian's; PAGE the
// folder of the built page, opened as a file; TRANSCRIPT the golden
// transcript of a run answered right. Fails, naming the package, where the
// browser is missing.
'use strict';
const {argumentsOf} = require('../arguments.js');
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const http = require('node:http');
const path = require('node:path');
const {launchBrowser} = require('./browsers.js');
const {copyPage, changingImports} = require('./page-copy.js');

const [browserName, page, transcriptFile] = argumentsOf('usage: node browser-test.js chromium|firefox-esr|webkit PAGE TRANSCRIPT', 3);
const runner = path.join(__dirname, '..', '..', 'tools', 'wasi');
const keys = ['C', 'B', 'A', 'A', 'D', 'B', 'C', 'A', 'B', 'D'];

// The module's standard output under Node.js for these input lines: the
// page's module, or its Asyncify build, which a browser without Promise
// Integration runs.
function consoleTranscript(lines, module = 'quiz-module.js') {
  return execFileSync(runner, [path.join(page, module)],
                      {input: lines.map((line) => line + '\n').join('')}).toString('latin1');
}

// What the page shows: the terminal's lines, trailing spaces cut, as the
// terminal lays them out (a line that wraps at its width goes on in the
// rows below), and the page's own text.
async function state(tab) {
  return tab.evaluate(() => {
    const lines = [];
    const terminal = globalThis.pageTerminal;
    const buffer = terminal?.buffer.active;
    for (let row = 0; buffer !== undefined && row < buffer.length; ++row) {
      const line = buffer.getLine(row);
      const text = line.translateToString(true);
      if (line.isWrapped && lines.length > 0) {
        lines[lines.length - 1] = lines[lines.length - 1].padEnd(terminal.cols) + text;
      } else {
        lines.push(text);
      }
    }
    for (let index = 0; index < lines.length; ++index) lines[index] = lines[index].trimEnd();
    while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
    const text = (id) => document.getElementById(id).textContent.replace(/\s+/g, ' ').trim();
    const shown = (id) => !document.getElementById(id).hidden;
    const endedText = text('ended-text');
    const ended = shown('ended');
    const failed = /exit status (\d+)/.exec(endedText);
    return {lines, ended, endedText, status: !ended ? null : failed ? Number(failed[1]) : 0,
            keys: text('keys'), problem: shown('problem') ? text('problem') : '',
            confirming: shown('confirm-finish'), focused: document.activeElement?.id || ''};
  });
}

async function waitFor(tab, condition, what) {
  for (let tries = 0; tries < 600; ++tries) {
    const now = await state(tab);
    if (condition(now)) return now;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`the page never showed ${what}: ${JSON.stringify(await state(tab)).slice(-2000)}`);
}

const prompts = (now) => now.lines.filter((line) => line.startsWith('Your answer is:')).length;
// The quiz waits at a prompt, nothing typed yet.
const atPrompt = (now) => now.lines[now.lines.length - 1] === 'Your answer is:';
const scoreShown = (now) => now.lines.some((line) => line.startsWith('Your final score is '));

// Types each line key by key, each after the quiz asks for it, by `typing`.
async function typeLines(tab, lines, typing = typedByKeys) {
  for (const [index, line] of lines.entries()) {
    await waitFor(tab, (now) => now.ended || (index === 0 ? now.keys === 'Press Enter to begin.' : prompts(now) >= index || scoreShown(now)), `the wait for line ${index + 1}`);
    await typing(tab, line, index);
    await tab.keyboard.press('Enter');
  }
}

async function typedByKeys(tab, line) {
  await tab.keyboard.type(line, {delay: 5});
}

// As a phone's on-screen keyboard may type: characters inserted with no key
// events; and every other line as Android's keyboards type, each character
// inserted inside a key that the browser cannot name (229), all in one turn
// of the page's event loop, as the keyboard gives them.
async function typedOnScreen(tab, line, index) {
  for (const character of line) {
    if (index % 2 === 1) {
      await tab.keyboard.sendCharacter(character);
      continue;
    }
    await tab.evaluate((text) => {
      const area = pageTerminal.textarea;
      const unnamed = {key: 'Unidentified', keyCode: 229, bubbles: true};
      area.dispatchEvent(new KeyboardEvent('keydown', unnamed));
      area.value += text;
      area.dispatchEvent(new InputEvent('input', {inputType: 'insertText', data: text, bubbles: true}));
      area.dispatchEvent(new KeyboardEvent('keyup', unnamed));
    }, character);
  }
  // The terminal takes an unnamed key's text on a later turn of its event
  // loop, in a timer of no delay, and shows it once its own writes are done:
  // then the line is as the learner sees it before Enter.
  await tab.evaluate(() => new Promise((resolve) => setTimeout(() => pageTerminal.write('', resolve))));
  const now = await state(tab);
  if (index > 0) assert.equal(now.lines[now.lines.length - 1], `Your answer is: ${line}`.trimEnd());
}

// Pastes `text` into the terminal as the browser's own paste does, by a
// paste event that carries it. Firefox gives such an event made by a page
// no data: there the terminal is handed the text as its paste handler would
// hand it.
async function pasteText(tab, text) {
  await tab.evaluate((pasted) => {
    const clipboard = new DataTransfer();
    clipboard.setData('text/plain', pasted);
    const paste = new ClipboardEvent('paste', {clipboardData: clipboard, bubbles: true, cancelable: true});
    const taken = paste.clipboardData !== null && paste.clipboardData.getData('text/plain') === pasted;
    if (taken) {
      pageTerminal.textarea.dispatchEvent(paste);
    } else {
      pageTerminal.paste(pasted);
    }
  }, text);
}

// The screen as a console shows the run: the transcript with what was
// echoed at each of the quiz's waits (the first pause, each prompt, the last
// pause) where it waited, `echoes[n]` at the nth: a line typed ahead is
// echoed at the wait it was typed at.
function screenOf(transcript, echoes) {
  const waits = [transcript.indexOf('letter.\r\n') + 'letter.\r\n'.length];
  for (let at = transcript.indexOf('Your answer is: '); at >= 0; at = transcript.indexOf('Your answer is: ', at + 1)) {
    waits.push(at + 'Your answer is: '.length);
  }
  waits.push(transcript.length);
  let screen = '';
  let from = 0;
  waits.forEach((wait, index) => {
    screen += transcript.slice(from, wait) + (echoes[index] || '');
    from = wait;
  });
  const lines = screen.split('\r\n').map((line) => line.trimEnd());
  while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
  return lines;
}
// The echoes of `lines`, each typed at its own wait and ended by Enter.
const typed = (lines) => lines.map((line) => line + '\r\n');

// The page's folder `folder` served as a static host serves it, on a port of this
// machine's loopback that the system picks; `headers` go with every answer,
// and `types` gives the type of a file, by its name or its extension.
function staticHost(folder, {headers = {}, types = {}} = {}) {
  const served = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', ...types};
  const server = http.createServer((request, response) => {
    const root = path.resolve(folder);
    const file = path.join(root, path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    const type = served[path.basename(file)] || served[path.extname(file)] || 'application/octet-stream';
    response.writeHead(200, {'Content-Type': type, ...headers});
    response.end(request.method === 'HEAD' ? undefined : fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// A copy of the page made for one test, in a folder of its own, removed when
// the test ends.
function pageCopy(name, options) {
  const folder = copyPage(page, fs.mkdtempSync(path.join(os.tmpdir(), `quiz-page-${name}-`)), options);
  made.push(folder);
  return folder;
}
const made = [];
const fileUrl = (folder) => 'file://' + path.resolve(folder, 'index.html');

// Every read after the first fails with WASI error 29, as a failing input
// would, so that the report is seen as a learner sees it.
const failingReads = changingImports(`
      const read = imports.fd_read;
      let reads = 0;
      imports.fd_read = (...call) => (reads++ > 0 ? 29 : read(...call));`);

async function pressCtrlD(tab) {
  await tab.keyboard.down('Control');
  await tab.keyboard.press('d');
  await tab.keyboard.up('Control');
}

// What every browser's page must do, typed as a learner types: a whole quiz
// answered right, whose score stays after the end; then started again on
// purpose; wrong answers, the fourth try, Backspace and the end of input by
// its key; the line edited as at a console; a space in an answer, two lines
// pasted at once, pastes of 64 KiB and 1 MB, Ctrl-D after typed text; a
// failure of the input, which ends with the report; the keyboard alone,
// whose Tab loses no answer and whose early finish is asked first; and the
// rows a screen reader reads. `module` is the script of the module that the
// browser runs; `offsets` whether its stacks tell where in the module a call
// is, which the report's location needs.
async function playsTheQuiz(tab, url, module, offsets) {
  await tab.goto(url);
  let now = await waitFor(tab, (s) => s.keys === 'Press Enter to begin.', 'the first pause');
  assert.equal(now.problem, '');
  // A phone's keyboard gives capitals and changes nothing typed.
  assert.deepEqual(await tab.evaluate(() => ['autocapitalize', 'autocomplete', 'autocorrect', 'spellcheck'].map(
      (name) => pageTerminal.textarea.getAttribute(name))), ['characters', 'off', 'off', 'false']);
  const right = ['', ...keys, ''];
  await typeLines(tab, right);
  now = await waitFor(tab, (s) => s.ended, 'the end');
  const transcript = fs.readFileSync(transcriptFile, 'latin1');
  assert.equal(consoleTranscript(right, module), transcript);
  assert.deepEqual(now.lines, screenOf(transcript, typed(right)));
  assert.equal(now.status, 0);
  assert.equal(now.endedText, 'The quiz has ended. Your final score is 30/30');
  assert.equal(now.focused, 'ended-text');
  // Keys pressed by chance after the end, and a click in the terminal,
  // leave the score where it is.
  for (const key of ['Enter', ' ', 'Enter']) await tab.keyboard.press(key);
  await tab.evaluate(() => document.querySelector('.xterm-screen').click());
  await tab.keyboard.press('Enter');
  now = await state(tab);
  assert.deepEqual(now.lines, screenOf(transcript, typed(right)));
  assert.ok(now.ended);
  // Starting again is the button's, reached on purpose.
  await tab.keyboard.press('Tab');
  assert.equal((await state(tab)).focused, 'restart');
  await tab.keyboard.press('Enter');
  now = await waitFor(tab, (s) => !s.ended && s.lines.length === 3, 'the restart');
  assert.deepEqual(now.lines, transcript.split('\r\n').slice(0, 3).map((line) => line.trimEnd()));

  const wrong = ['', 'A', 'B', 'x', 'D', 'B'];
  await typeLines(tab, ['']);
  for (const line of wrong.slice(1)) {
    await waitFor(tab, (s) => s.ended || atPrompt(s), 'a prompt');
    await tab.keyboard.type(line + 'Q', {delay: 5});
    await tab.keyboard.press('Backspace');
    await tab.keyboard.press('Enter');
  }
  await waitFor(tab, atPrompt, 'a prompt');
  await pressCtrlD(tab);
  now = await waitFor(tab, (s) => s.ended, 'the end after Ctrl-D');
  assert.deepEqual(now.lines, screenOf(consoleTranscript(wrong, module), typed(wrong)));
  assert.equal(now.status, 0);
  assert.equal(now.endedText, 'The quiz has ended. Your final score is 3/30');

  // The line is edited as at a console: each answer below is typed with
  // these keys and reaches the quiz as the line that they leave; no key's
  // sequence gets into it. After Backspace over a wide character, the next
  // one stands where it stood.
  const edits = [
    [['A', 'C', 'ArrowLeft', 'Backspace', 'End'], 'C'],
    [['X', 'Home', 'Delete', 'B', 'ArrowUp', 'ArrowDown'], 'B'],
    [['X', 'A', 'Home', 'ArrowRight', 'Backspace', 'End', 'ArrowRight'], 'A'],
    [['\u4e2d', 'Backspace', 'A'], 'A'],
  ];
  await tab.goto(url);
  await typeLines(tab, ['']);
  for (const [index, [presses]] of edits.entries()) {
    await waitFor(tab, (s) => prompts(s) === index + 1 && atPrompt(s), `the prompt of question ${index + 1}`);
    for (const press of presses) {
      if (press.length === 1) {
        await tab.keyboard.type(press);
      } else {
        await tab.keyboard.press(press);
      }
    }
    await tab.keyboard.press('Enter');
  }
  await waitFor(tab, (s) => prompts(s) === edits.length + 1, 'the prompt after the edited answers');
  await pressCtrlD(tab);
  now = await waitFor(tab, (s) => s.ended, 'the end after the edited answers');
  const edited = ['', ...edits.map(([, line]) => line)];
  assert.deepEqual(now.lines, screenOf(consoleTranscript(edited, module), typed(edited)));

  // A space is part of an answer; two lines pasted at once are two answers,
  // each echoed on its own line; a paste of exactly 64 KiB, one read's
  // block, keeps its line's end; Ctrl-D after typed text sends that text,
  // and the next Ctrl-D ends the input.
  await tab.goto(url);
  await typeLines(tab, ['', 'C ']);
  await waitFor(tab, (s) => prompts(s) === 2 && atPrompt(s), 'the prompt after a space');
  await pasteText(tab, 'B\rC\r');
  await waitFor(tab, (s) => prompts(s) === 4 && atPrompt(s), 'the prompt after two pasted lines');
  await pasteText(tab, 'Z'.repeat(1 << 16) + '\r');
  await waitFor(tab, (s) => prompts(s) === 5 && atPrompt(s), 'the prompt after a paste of 64 KiB');
  await tab.keyboard.type('B', {delay: 5});
  await pressCtrlD(tab);
  await pressCtrlD(tab);
  now = await waitFor(tab, (s) => s.ended, 'the end after typed text and Ctrl-D');
  const pasted = ['', 'C ', 'B', 'C', 'Z'.repeat(1 << 16), 'B'];
  const echoes = ['\r\n', 'C \r\n', 'B\r\nC\r\n', '', 'Z'.repeat(1 << 16) + '\r\n', 'B'];
  assert.deepEqual(now.lines, screenOf(consoleTranscript(pasted, module), echoes));
  assert.equal(now.endedText, 'The quiz has ended. Your final score is 3/30');

  await tab.goto(url);
  await typeLines(tab, ['']);
  await waitFor(tab, atPrompt, 'the first prompt');
  const long = 'Z'.repeat(1 << 20);
  await pasteText(tab, long + '\r');
  // The answer's first rows have gone beyond the terminal's scrollback.
  now = await waitFor(tab, (s) => atPrompt(s) && s.lines.length >= 10 && s.lines[s.lines.length - 10].startsWith('ZZZ'),
                      'the prompt after the pasted answer');
  const expected = screenOf(consoleTranscript(['', long], module), typed(['', long]));
  const answered = expected.findIndex((line) => line.startsWith('Your answer is: Z'));
  const second = expected.indexOf('Your answer is:', answered);
  assert.deepEqual(now.lines.slice(-9), expected.slice(second - 8, second + 1));
  assert.match(now.lines[now.lines.length - 10], /^Z+$/);

  // A failing input ends with the report after the prompt, on its line, as
  // a console shows it, and the end says so, with a button that copies it.
  await tab.goto(fileUrl(pageCopy('failing-reads', {script: failingReads})));
  await typeLines(tab, ['']);
  now = await waitFor(tab, (s) => s.ended, 'the end of a failed run');
  assert.equal(now.status, 29);
  const report = now.lines.slice(-2);
  assert.match(report[0], /^Your answer is: Runtime error 29 at \$[0-9A-F]{16}$/);
  assert.match(report[1], /^ {2}\$[0-9A-F]{16}$/);
  assert.equal(report[0].endsWith('$0000000000000000'), !offsets, report[0]);
  assert.match(now.endedText, /exit status 29/);
  assert.equal(await tab.evaluate(() => !document.getElementById('copy-report').hidden), true);

  // By keyboard alone: Tab leaves the terminal for the button that finishes
  // early, and a letter typed there still goes to the quiz. The button asks
  // first, and its No goes back to the quiz, the typed answer kept.
  await tab.goto(url);
  await typeLines(tab, ['', 'B']);
  await waitFor(tab, (s) => prompts(s) === 2 && atPrompt(s), 'the second prompt');
  await tab.keyboard.type('C');
  await tab.keyboard.press('Tab');
  assert.equal((await state(tab)).focused, 'finish');
  await tab.keyboard.press('Enter');
  now = await waitFor(tab, (s) => s.confirming, 'the question before finishing');
  assert.equal(now.focused, 'finish-no');
  await tab.keyboard.press('Enter');
  now = await waitFor(tab, (s) => !s.confirming, 'the way back to the quiz');
  assert.ok(!now.ended);
  await tab.keyboard.press('Tab');
  await tab.keyboard.type('C');
  await tab.keyboard.press('Enter');
  now = await waitFor(tab, (s) => prompts(s) === 3 && atPrompt(s), 'the answer typed after Tab');
  assert.equal(now.lines.filter((line) => line.startsWith('Your answer is:'))[1], 'Your answer is: CC');
  // Finishing, asked and answered yes.
  await tab.keyboard.press('Tab');
  await tab.keyboard.press('Enter');
  await waitFor(tab, (s) => s.confirming, 'the question before finishing');
  await tab.keyboard.down('Shift');
  await tab.keyboard.press('Tab');
  await tab.keyboard.up('Shift');
  assert.equal((await state(tab)).focused, 'finish-yes');
  await tab.keyboard.press('Enter');
  now = await waitFor(tab, (s) => s.ended, 'the end by the button');
  assert.deepEqual(now.lines, screenOf(consoleTranscript(['', 'B', 'CC'], module), typed(['', 'B', 'CC'])));
  assert.equal(now.focused, 'ended-text');

  // For a screen reader: the terminal's accessible rows hold its text, as
  // the terminal renders them, and a live region tells what comes.
  let readable = null;
  for (let tries = 0; tries < 600; ++tries) {
    readable = await tab.evaluate(() => ({
      rows: document.querySelector('.xterm-accessibility-tree')?.textContent || '',
      live: document.querySelector('[aria-live]') !== null,
    }));
    if (/Your final score is 0\/30/.test(readable.rows)) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  assert.match(readable.rows, /Your final score is 0\/30/);
  assert.ok(readable.live, 'no live region');

  // The page loaded the module this browser runs.
  assert.equal(await tab.evaluate(() => document.querySelector('script[src^="quiz-module"]').getAttribute('src')),
               module);
}

// From a static web host of the page's copy `folder`: a whole run answered
// right. Gives the host's address.
async function playsFromAHost(tab, folder) {
  const host = await staticHost(folder);
  try {
    const site = `http://127.0.0.1:${host.address().port}/`;
    await tab.goto(site + 'index.html');
    const lines = ['', ...keys, ''];
    await typeLines(tab, lines);
    const now = await waitFor(tab, (s) => s.ended, 'the end from the web host');
    assert.deepEqual(now.lines, screenOf(fs.readFileSync(transcriptFile, 'latin1'), typed(lines)));
    return site;
  } finally {
    host.close();
  }
}

// A page that cannot start says why, on the page, in words that say what to
// do: a folder without one of its files, or with index.html alone, as a ZIP
// opened without unzipping it gives; a host that serves scripts as plain
// text, which the browser refuses; a host whose policy forbids WebAssembly.
// `module` is the script of the module that the browser runs.
async function saysWhyItCannotStart(tab, module) {
  const problemOf = async (url) => {
    await tab.goto(url);
    return (await waitFor(tab, (s) => s.problem !== '' && !s.problem.startsWith('The quiz is starting'),
                          `the reason at ${url}`)).problem;
  };
  for (const [without, named] of [[['wasi.js'], 'wasi.js'], [[module], module]]) {
    assert.match(await problemOf(fileUrl(pageCopy('without', {without}))),
                 new RegExp(`could not load ${named.replace('.', '\\.')}\\. Unzip the whole folder`));
  }
  const alone = pageCopy('alone', {without: fs.readdirSync(page).filter((file) => file !== 'index.html')});
  await tab.goto(fileUrl(alone));
  const onlyTheHtml = await state(tab);
  assert.match(onlyTheHtml.problem, /unzip the whole folder, then open index\.html/);
  const plainText = {'X-Content-Type-Options': 'nosniff'};
  // Every script refused: the page's own message stays, and says what to do.
  const everyScript = await staticHost(page, {types: {'.js': 'text/plain'}, headers: plainText});
  try {
    await tab.goto(`http://127.0.0.1:${everyScript.address().port}/index.html`);
    await tab.evaluate(() => new Promise((resolve) => {
      if (document.readyState === 'complete') resolve();
      window.addEventListener('load', resolve);
    }));
    const refused = await state(tab);
    assert.match(refused.problem, /serve the \.js files as text\/javascript/);
    assert.equal(await tab.evaluate(() => globalThis.quizPage === undefined), true);
  } finally {
    everyScript.close();
  }
  for (const [options, reason] of [
    [{types: {'xterm.js': 'text/plain'}, headers: plainText},
     /serves xterm\.js as text\/plain.*must serve \.js files as text\/javascript/],
    [{headers: {'Content-Security-Policy': "default-src 'self'"}}, /Content-Security-Policy.*'wasm-unsafe-eval'/]]) {
    const host = await staticHost(page, options);
    try {
      assert.match(await problemOf(`http://127.0.0.1:${host.address().port}/index.html`), reason);
    } finally {
      host.close();
    }
  }
}
async function main() {
  const browser = await launchBrowser(browserName);
  const played = pageCopy('played');
  const url = fileUrl(played);
  try {
    // WebKit, Safari's engine, has no Promise Integration, and its stacks
    // tell no offsets.
    if (browserName === 'webkit') {
      const tab = await browser.newPage();
      await playsTheQuiz(tab, url, 'quiz-module-asyncify.js', false);
      await saysWhyItCannotStart(tab, 'quiz-module-asyncify.js');
      await playsFromAHost(tab, played);
      console.log(`${browserName}: the page plays the quiz as a console does`);
      return;
    }
    const tab = await browser.newPage();
    await tab.setViewport({width: 1024, height: 900});
    // The page asks for nothing beyond its own files.
    const folder = 'file://' + path.resolve(page) + '/';
    const elsewhere = [];
    tab.on('request', (request) => {
      const address = request.url();
      if (!address.startsWith(folder) && !address.startsWith('file://' + os.tmpdir())) elsewhere.push(address);
    });

    await playsTheQuiz(tab, url, 'quiz-module.js', true);
    let now = null;

    // At 200 % zoom of a small window, and on a phone with its on-screen
    // keyboard (a tap focuses the terminal), the page does not scroll
    // sideways and the quiz plays as before, its long lines wrapped.
    for (const [screen, viewport] of [
      ['200 % zoom', {width: 640, height: 480, deviceScaleFactor: 2}],
      ['a phone', {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true}]]) {
      await tab.setViewport(viewport);
      await tab.goto(url);
      await tab.waitForSelector('.xterm-screen');
      if (viewport.hasTouch) await tab.tap('.xterm-screen');
      const lines = ['', 'A', 'C'];
      await typeLines(tab, lines, viewport.hasTouch ? typedOnScreen : typedByKeys);
      await waitFor(tab, (s) => prompts(s) === 3 && atPrompt(s), `the third prompt on ${screen}`);
      await pressCtrlD(tab);
      now = await waitFor(tab, (s) => s.ended, `the end on ${screen}`);
      assert.equal(now.endedText, 'The quiz has ended. Your final score is 2/30', screen);
      const layout = await tab.evaluate(() => ({
        page: document.documentElement.scrollWidth, window: window.innerWidth,
        screen: document.querySelector('.xterm-screen').getBoundingClientRect().width,
        box: document.getElementById('terminal').clientWidth}));
      assert.ok(layout.page <= layout.window, `${screen}: the page scrolls sideways: ${JSON.stringify(layout)}`);
      assert.ok(layout.screen <= layout.box, `${screen}: the terminal is wider than its box: ${JSON.stringify(layout)}`);
      assert.ok(now.lines.includes('Your answer is: A'), screen);
    }
    assert.deepEqual(elsewhere, [], 'requests beyond the page\'s own files');
    await tab.setViewport({width: 1024, height: 900});
    await saysWhyItCannotStart(tab, 'quiz-module.js');

    // A browser without Promise Integration runs the module's Asyncify
    // build, and loads only that.
    const older = await browser.newPage();
    await older.evaluateOnNewDocument(() => {
      delete WebAssembly.Suspending;
    });
    const olderAsked = [];
    older.on('request', (request) => olderAsked.push(path.basename(request.url())));
    await playsTheQuiz(older, url, 'quiz-module-asyncify.js', true);
    assert.ok(!olderAsked.includes('quiz-module.js'), olderAsked.join(' '));
    await older.close();

    // A browser that cannot compile the module (one without WebAssembly's
    // SIMD) is told so, with the engine's reason and the browsers that can,
    // and no quiz starts.
    const oldest = await browser.newPage();
    await oldest.evaluateOnNewDocument(() => {
      WebAssembly.compile = () => Promise.reject(new Error('no SIMD here'));
    });
    await oldest.goto(url);
    now = await waitFor(oldest, (s) => s.lines.length > 0, 'the reason on the terminal');
    const reason = 'This browser cannot run the quiz (no SIMD here). The quiz needs Chrome or Edge 94, ' +
                   'Firefox 93 or Safari 16.4, or a later one.';
    assert.deepEqual(now.lines, [reason]);
    assert.equal(now.problem, reason);
    assert.equal(await oldest.evaluate(() => document.getElementById('finish-controls').hidden), true);
    await oldest.close();

    // Leaving the phone's screen reloads the page that is open, before the
    // host's is asked for.
    const asked = [];
    tab.on('request', (request) => asked.push(request.url()));
    const site = await playsFromAHost(tab, played);
    assert.deepEqual(asked.filter((address) => !address.startsWith(site)), []);
    console.log(`${browserName}: the page plays the quiz as a console does`);
  } finally {
    await browser.close();
    for (const folder of made) fs.rmSync(folder, {recursive: true, force: true});
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
