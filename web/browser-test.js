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
const assert = require('node:assert/strict');
const {execFileSync} = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');
const {launchBrowser} = require('./browsers.js');

const usage = 'usage: node browser-test.js chromium|firefox-esr|webkit PAGE TRANSCRIPT';
if (process.argv[2] === '--help') {
  console.log(usage);
  process.exit(0);
}
if (process.argv.length !== 5) {
  console.error(usage);
  process.exit(2);
}
const [browserName, page, transcriptFile] = process.argv.slice(2);
const runner = path.join(__dirname, '..', 'tools', 'wasi');
const keys = ['C', 'B', 'A', 'A', 'D', 'B', 'C', 'A', 'B', 'D'];

// The module's standard output under Node.js for these input lines: the
// page's module, or its Asyncify build, which a browser without Promise
// Integration runs.
function consoleTranscript(lines, module = 'quiz-module.js') {
  return execFileSync(runner, [path.join(page, module)],
                      {input: lines.map((line) => line + '\n').join('')}).toString('latin1');
}

// The page's state: the terminal's lines, trailing blanks cut, and what the
// module wrote.
async function state(tab) {
  return tab.evaluate(() => {
    // A line that wraps at the terminal's width goes on in the rows below.
    const lines = [];
    const buffer = terminal.buffer.active;
    for (let row = 0; row < buffer.length; ++row) {
      const line = buffer.getLine(row);
      const text = line.translateToString(true);
      if (line.isWrapped && lines.length > 0) {
        lines[lines.length - 1] = lines[lines.length - 1].padEnd(terminal.cols) + text;
      } else {
        lines.push(text);
      }
    }
    while (lines.length > 0 && lines[lines.length - 1] === '') lines.pop();
    const text = (chunks) => new TextDecoder('latin1').decode(
        chunks.reduce((all, chunk) => new Uint8Array([...all, ...chunk]), new Uint8Array()));
    return {lines, output: text(run.written[1]), errors: text(run.written[2]),
            status: run.status, ended: document.getElementById('ended').hidden === false,
            endedText: document.getElementById('ended-text').textContent};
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

const prompts = (now) => (now.output.match(/Your answer is: /g) || []).length;

// Types each line key by key, each after the quiz asks for it, by `typing`.
async function typeLines(tab, lines, typing = typedByKeys) {
  for (const [index, line] of lines.entries()) {
    await waitFor(tab, (now) => now.status !== null || (index === 0 ? /letter\.\r\n$/.test(now.output) : prompts(now) >= index || /\/30\r\n$/.test(now.output)), `the wait for line ${index + 1}`);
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
      const area = terminal.textarea;
      const unnamed = {key: 'Unidentified', keyCode: 229, bubbles: true};
      area.dispatchEvent(new KeyboardEvent('keydown', unnamed));
      area.value += text;
      area.dispatchEvent(new InputEvent('input', {inputType: 'insertText', data: text, bubbles: true}));
      area.dispatchEvent(new KeyboardEvent('keyup', unnamed));
    }, character);
  }
  // The terminal takes an unnamed key's text on a later turn of its event
  // loop, in a timer of no delay: once a timer set after it has run, the
  // line is as the learner sees it before Enter.
  assert.equal(await tab.evaluate(() => new Promise((resolve) => setTimeout(() => resolve(run.typed)))), line);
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
      terminal.textarea.dispatchEvent(paste);
    } else {
      terminal.paste(pasted);
    }
  }, text);
}

// The screen as a console shows the run: the transcript with each typed
// line echoed where the quiz waited for it.
function screenOf(transcript, lines) {
  let screen = transcript;
  let at = screen.indexOf('letter.\r\n') + 'letter.\r\n'.length;
  screen = screen.slice(0, at) + lines[0] + '\r\n' + screen.slice(at);
  for (const line of lines.slice(1, -1)) {
    at = screen.indexOf('Your answer is: \r\n', at) + 'Your answer is: '.length;
    screen = screen.slice(0, at) + line + '\r\n' + screen.slice(at);
  }
  return (screen + lines[lines.length - 1]).split('\r\n').map((line) => line.trimEnd()).filter((line, index, all) => index < all.length - 1 || line !== '');
}

// The page's folder served as a static host serves it, on a port of this
// machine's loopback that the system picks.
function staticHost() {
  const types = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css'};
  const server = http.createServer((request, response) => {
    const root = path.resolve(page);
    const file = path.join(root, path.normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname)));
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(file)] || 'application/octet-stream'});
    response.end(fs.readFileSync(file));
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// What every browser's page must do, typed as a learner types: a whole quiz
// answered right, then started again; wrong answers, the fourth try,
// Backspace and the end of input by its key; a pasted answer of 1 MB; a
// failure of the input, which ends with the report; the keyboard alone; and
// the rows a screen reader reads. `module` is the script of the module that
// the browser runs; `offsets` whether its stacks tell where in the module a
// call is, which the report's location needs.
async function playsTheQuiz(tab, url, module, offsets) {
  await tab.goto(url);
  const right = ['', ...keys, ''];
  await typeLines(tab, right);
  let now = await waitFor(tab, (s) => s.ended, 'the end');
  assert.equal(now.output, fs.readFileSync(transcriptFile, 'latin1'));
  assert.equal(now.output, consoleTranscript(right, module));
  assert.deepEqual(now.lines, screenOf(now.output, right));
  assert.equal(now.status, 0);
  assert.match(now.endedText, /exit status 0/);
  assert.equal(await tab.evaluate(() => document.activeElement.id), 'restart');
  await tab.keyboard.press('Enter');  // the focused button starts again
  now = await waitFor(tab, (s) => !s.ended && s.lines.length === 3, 'the restart');
  assert.equal(now.output, consoleTranscript([], module).slice(0, now.output.length));

  const wrong = ['', 'A', 'B', 'x', 'D', 'B'];
  await typeLines(tab, ['']);
  for (const line of wrong.slice(1)) {
    await waitFor(tab, (s) => s.ended || s.output.endsWith('Your answer is: '), 'a prompt');
    await tab.keyboard.type(line + 'Q', {delay: 5});
    await tab.keyboard.press('Backspace');
    await tab.keyboard.press('Enter');
  }
  await waitFor(tab, (s) => s.output.endsWith('Your answer is: '), 'a prompt');
  await tab.keyboard.down('Control');
  await tab.keyboard.press('d');
  await tab.keyboard.up('Control');
  now = await waitFor(tab, (s) => s.ended, 'the end after Ctrl-D');
  assert.equal(now.output, consoleTranscript(wrong, module));
  assert.equal(now.status, 0);

  await tab.goto(url);
  await typeLines(tab, ['']);
  await waitFor(tab, (s) => s.output.endsWith('Your answer is: '), 'the first prompt');
  await tab.evaluate(() => terminal.paste('Z'.repeat(1 << 20) + '\r'));
  now = await waitFor(tab, (s) => prompts(s) === 2, 'the prompt after the pasted answer');
  assert.equal(now.output, consoleTranscript(['', 'Z'.repeat(1 << 20)], module).slice(0, now.output.length));

  // A space is part of an answer; two lines pasted at once are two answers,
  // each echoed on its own line; a paste of exactly 64 KiB, one read's
  // block, keeps its line's end; Ctrl-D after typed text sends that text,
  // and the next Ctrl-D ends the input.
  await tab.goto(url);
  await typeLines(tab, ['', 'C ']);
  await waitFor(tab, (s) => prompts(s) === 2, 'the prompt after a space');
  await pasteText(tab, 'B\rC\r');
  await waitFor(tab, (s) => prompts(s) === 4, 'the prompt after two pasted lines');
  await pasteText(tab, 'Z'.repeat(1 << 16) + '\r');
  await waitFor(tab, (s) => prompts(s) === 5, 'the prompt after a paste of 64 KiB');
  await tab.keyboard.type('B', {delay: 5});
  for (let times = 0; times < 2; ++times) {
    await tab.keyboard.down('Control');
    await tab.keyboard.press('d');
    await tab.keyboard.up('Control');
  }
  now = await waitFor(tab, (s) => s.ended, 'the end after typed text and Ctrl-D');
  assert.equal(now.output, consoleTranscript(['', 'C ', 'B', 'C', 'Z'.repeat(1 << 16), 'B'], module));
  const pasted = now.lines.indexOf('Your answer is: B');
  assert.deepEqual(now.lines.slice(pasted, pasted + 2), ['Your answer is: B', 'C']);
  assert.ok(now.lines.includes('Your final score is 3/30'), JSON.stringify(now.lines.slice(-3)));

  await tab.goto(url + '?fail-read=29');
  await typeLines(tab, ['']);
  now = await waitFor(tab, (s) => s.ended, 'the end of a failed run');
  assert.equal(now.status, 29);
  assert.match(now.errors, /^Runtime error 29 at \$[0-9A-F]{16}\r\n  \$[0-9A-F]{16}\r\n\r\n$/);
  assert.equal(now.errors === 'Runtime error 29 at $0000000000000000\r\n  $0000000000000000\r\n\r\n', !offsets,
               now.errors);
  assert.match(now.endedText, /exit status 29/);
  // After the prompt, on its line, as a console shows it.
  assert.ok(now.lines.join('\r\n').endsWith('Your answer is: ' + now.errors.trimEnd()), JSON.stringify(now.lines.slice(-3)));

  // By keyboard alone: Tab leaves the terminal for the button that ends
  // the input, and the end's button to start again takes the focus.
  await tab.goto(url);
  await typeLines(tab, ['', 'B']);
  await waitFor(tab, (s) => prompts(s) === 2, 'the second prompt');
  await tab.keyboard.press('Tab');
  assert.equal(await tab.evaluate(() => document.activeElement.id), 'end-input');
  await tab.keyboard.press('Enter');
  now = await waitFor(tab, (s) => s.ended, 'the end by the button');
  assert.equal(now.output, consoleTranscript(['', 'B'], module));
  assert.equal(await tab.evaluate(() => document.activeElement.id), 'restart');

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

// From a static web host: a whole run answered right. Gives the host's
// address.
async function playsFromAHost(tab) {
  const host = await staticHost();
  try {
    const site = `http://127.0.0.1:${host.address().port}/`;
    await tab.goto(site + 'index.html');
    await typeLines(tab, ['', ...keys, '']);
    const now = await waitFor(tab, (s) => s.ended, 'the end from the web host');
    assert.equal(now.output, fs.readFileSync(transcriptFile, 'latin1'));
    return site;
  } finally {
    host.close();
  }
}

async function main() {
  const browser = await launchBrowser(browserName);
  const url = 'file://' + path.resolve(page, 'index.html');
  try {
    // WebKit, Safari's engine, has no Promise Integration, and its stacks
    // tell no offsets.
    if (browserName === 'webkit') {
      const tab = await browser.newPage();
      await playsTheQuiz(tab, url, 'quiz-module-asyncify.js', false);
      await playsFromAHost(tab);
      console.log(`${browserName}: the page plays the quiz as a console does`);
      return;
    }
    const tab = await browser.newPage();
    await tab.setViewport({width: 1024, height: 900});
    // The page asks for nothing beyond its own files.
    const folder = 'file://' + path.resolve(page) + '/';
    const elsewhere = [];
    tab.on('request', (request) => {
      if (!request.url().startsWith(folder)) elsewhere.push(request.url());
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
      await waitFor(tab, (s) => prompts(s) === 3, `the third prompt on ${screen}`);
      await tab.keyboard.down('Control');
      await tab.keyboard.press('d');
      await tab.keyboard.up('Control');
      now = await waitFor(tab, (s) => s.ended, `the end on ${screen}`);
      assert.equal(now.output, consoleTranscript(lines), screen);
      const layout = await tab.evaluate(() => ({
        page: document.documentElement.scrollWidth, window: window.innerWidth,
        screen: document.querySelector('.xterm-screen').getBoundingClientRect().width,
        box: document.getElementById('terminal').clientWidth}));
      assert.ok(layout.page <= layout.window, `${screen}: the page scrolls sideways: ${JSON.stringify(layout)}`);
      assert.ok(layout.screen <= layout.box, `${screen}: the terminal is wider than its box: ${JSON.stringify(layout)}`);
      assert.ok(now.lines.includes('Your answer is: A'), screen);
    }
    assert.deepEqual(elsewhere, [], 'requests beyond the page\'s own files');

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
    // SIMD) is told so, with the engine's reason, and no quiz starts.
    const oldest = await browser.newPage();
    await oldest.evaluateOnNewDocument(() => {
      WebAssembly.compile = () => Promise.reject(new Error('no SIMD here'));
    });
    await oldest.goto(url);
    await oldest.waitForFunction(() => terminal.buffer.active.getLine(0).translateToString(true) !== '');
    assert.deepEqual(await oldest.evaluate(() => [
      terminal.buffer.active.getLine(0).translateToString(true), run.written[1].length,
      document.getElementById('end-input').disabled]),
      ['This browser cannot run the quiz: no SIMD here', 0, true]);
    await oldest.close();

    // Leaving the phone's screen reloads the page that is open, before the
    // host's is asked for.
    await tab.setViewport({width: 1024, height: 900});
    const asked = [];
    tab.on('request', (request) => asked.push(request.url()));
    const site = await playsFromAHost(tab);
    assert.deepEqual(asked.filter((address) => !address.startsWith(site)), []);
    console.log(`${browserName}: the page plays the quiz as a console does`);
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
