// The web page's figures: in Chromium, the time from opening the page to
// the quiz's first wait for the learner, against the same page loading a
// module that only writes one line (its floor), and a whole typed run's time
// per answer; the page's bytes on the wire; and under Node.js (tools/wasi),
// a 64 MiB answer from a pipe against a C floor compiled to WebAssembly that
// reads the same input into one buffer of its size, in time and memory.
// The module's Asyncify build, which browsers without Promise Integration
// run, is measured against the same floors: its first wait in Chromium with
// Promise Integration taken away, and its 64 MiB answer.
//
//   node web/bench/page-bench.js PAGE ONE_LINE_MODULE READ_FLOOR_MODULE QUIZ_MODULE ASYNCIFY_MODULE
//
// Prints figures; asserts nothing.
'use strict';
const {argumentsOf} = require('../arguments.js');
const {spawn} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const {launchBrowser} = require('../tests/browsers.js');
const {copyPage, changingImports} = require('../tests/page-copy.js');

const [page, oneLine, readFloor, quizModule, asyncifyModule] = argumentsOf('usage: node web/bench/page-bench.js PAGE ONE_LINE_MODULE READ_FLOOR_MODULE QUIZ_MODULE ASYNCIFY_MODULE', 5);
const runner = path.join(__dirname, '..', '..', 'tools', 'wasi');
const rounds = 11;
const nodeRounds = 9;
const keys = ['C', 'B', 'A', 'A', 'D', 'B', 'C', 'A', 'B', 'D'];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const format = (value, digits = 1) => value.toFixed(digits);

// The bench's own script, which runs before the page's: it notes when the
// module first reads (the quiz's first wait for the learner) and when it last
// wrote (the one-line module's end).
const timing = changingImports(`
      const {fd_read: read, fd_write: write} = imports;
      imports.fd_read = (...call) => {
        benchTimes.firstWait ??= performance.now();
        return read(...call);
      };
      imports.fd_write = (...call) => {
        const result = write(...call);
        benchTimes.written = performance.now();
        return result;
      };`, 'globalThis.benchTimes = {};');

// The page, timed, into `folder`: loading the quiz, or with `module` the
// module of that file instead.
function timedPage(folder, module = null) {
  copyPage(page, folder, {script: timing});
  if (module !== null) {
    fs.writeFileSync(path.join(folder, 'quiz-module.js'),
                     `quizPage.module = "${fs.readFileSync(module).toString('base64')}";\n`);
  }
  return folder;
}

async function browserFigures(work) {
  const browser = await launchBrowser('chromium');
  try {
    const tab = await browser.newPage();
    const loaded = [];
    tab.on('request', (request) => loaded.push(request.url()));
    const open = async (folder, ready, on = tab) => {
      await on.goto('file://' + path.resolve(folder, 'index.html'));
      await on.waitForFunction(ready, {polling: 5});
      return on.evaluate(ready);
    };
    const quizFolder = timedPage(path.join(work, 'quiz'));
    const floorFolder = timedPage(path.join(work, 'floor'), oneLine);
    const quiz = [];
    const floor = [];
    for (let round = 0; round < rounds; ++round) {
      quiz.push(await open(quizFolder, () => benchTimes.firstWait));
      floor.push(await open(floorFolder, () => benchTimes.written));
    }
    // The Asyncify build, in a tab without Promise Integration.
    const older = await browser.newPage();
    await older.evaluateOnNewDocument(() => {
      delete WebAssembly.Suspending;
    });
    const asyncify = [];
    for (let round = 0; round < rounds; ++round) {
      asyncify.push(await open(quizFolder, () => benchTimes.firstWait, older));
    }
    await older.close();
    // A whole run typed: its answers' time from the first Enter to the end,
    // and the page's own files on the wire.
    loaded.length = 0;
    const played = copyPage(page, path.join(work, 'played'));
    await open(played, () => document.getElementById('keys').textContent === 'Press Enter to begin.');
    const lines = ['', ...keys, ''];
    const start = Date.now();
    for (const [index, line] of lines.entries()) {
      // Each line once the quiz waits for it: a prompt, or the score's pause.
      await tab.waitForFunction((wanted) => {
        const buffer = pageTerminal.buffer.active;
        let prompts = 0;
        let score = false;
        for (let row = 0; row < buffer.length; ++row) {
          const text = buffer.getLine(row).translateToString(true);
          if (text.startsWith('Your answer is: ')) ++prompts;
          if (text.startsWith('Your final score is ')) score = true;
        }
        return prompts >= wanted || score;
      }, {polling: 1}, index);
      await tab.keyboard.type(line);
      await tab.keyboard.press('Enter');
    }
    await tab.waitForFunction(() => !document.getElementById('ended').hidden, {polling: 1});
    const perAnswer = (Date.now() - start) / lines.length;
    return {quiz: median(quiz), floor: median(floor), asyncify: median(asyncify), perAnswer, files: [...new Set(loaded)]};
  } finally {
    await browser.close();
  }
}

// One run under Node.js on `input`, from a pipe: its time and the size its
// memory grew to.
function nodeRun(module, input, args, work) {
  const memoryFile = path.join(work, 'memory');
  return new Promise((resolve, reject) => {
    const start = process.hrtime.bigint();
    const child = spawn(runner, [module, ...args], {
      stdio: ['pipe', 'ignore', 'inherit'], env: {...process.env, QUIZ_WASI_MEMORY_FILE: memoryFile}});
    child.on('error', reject);
    child.on('exit', (status) => {
      const seconds = Number(process.hrtime.bigint() - start) / 1e9;
      resolve({seconds, memory: Number(fs.readFileSync(memoryFile, 'utf8')), status});
    });
    child.stdin.on('error', () => {});
    child.stdin.end(input);
  });
}

async function nodeFigures(work) {
  const answer = 64 << 20;
  const input = Buffer.concat([Buffer.from('\n'), Buffer.alloc(answer, 'x'), Buffer.from('\n')]);
  const quiz = [];
  const asyncify = [];
  const floor = [];
  for (let round = 0; round < nodeRounds; ++round) {
    quiz.push(await nodeRun(quizModule, input, [], work));
    asyncify.push(await nodeRun(asyncifyModule, input, [], work));
    floor.push(await nodeRun(readFloor, input, [String(input.length)], work));
  }
  for (const run of [...quiz, ...asyncify, ...floor]) {
    if (run.status !== 0) throw new Error(`a run ended with ${run.status}`);
  }
  const seconds = (runs) => median(runs.map((run) => run.seconds));
  const memory = (runs) => Math.max(...runs.map((run) => run.memory));
  return {quiz: seconds(quiz), asyncify: seconds(asyncify), floor: seconds(floor),
          quizMemory: memory(quiz), asyncifyMemory: memory(asyncify), floorMemory: memory(floor)};
}

async function main() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'quiz-web-bench-'));
  try {
    const browser = await browserFigures(work);
    console.log('Web page in Chromium, from opening it (medians of %d loads):', rounds);
    console.log(`  first wait for the learner  ${format(browser.quiz)} ms`);
    console.log(`  one-line module's write     ${format(browser.floor)} ms (floor)`);
    console.log(`  ratio                       ${format(browser.quiz / browser.floor, 2)} (goal: at most 1.2)`);
    console.log(`  Asyncify build's first wait ${format(browser.asyncify)} ms, without Promise Integration: ` +
                `ratio ${format(browser.asyncify / browser.floor, 2)}`);
    console.log(`  a whole typed run           ${format(browser.perAnswer)} ms per line typed`);
    let bytes = 0;
    let compressed = 0;
    // The page's own files, as it ships them: not the copy's script.
    const names = browser.files.map((url) => path.basename(decodeURIComponent(new URL(url).pathname)))
                      .filter((name) => name !== 'copy-script.js');
    for (const name of names) {
      const content = fs.readFileSync(path.join(page, name));
      bytes += content.length;
      compressed += zlib.gzipSync(content, {level: 9}).length;
    }
    console.log(`  on the wire                 ${names.length} files, ${bytes} bytes, ${compressed} gzipped: ` +
                names.join(', '));
    const node = await nodeFigures(work);
    const mebibyte = 1 << 20;
    console.log('A 64 MiB answer from a pipe under Node.js (tools/wasi), medians of %d runs:', nodeRounds);
    console.log(`  quiz module     ${format(node.quiz, 3)} s, memory ${format(node.quizMemory / mebibyte)} MiB`);
    console.log(`  C floor module  ${format(node.floor, 3)} s, memory ${format(node.floorMemory / mebibyte)} MiB`);
    console.log(`  ratios          time ${format(node.quiz / node.floor, 2)} (goal: at most 1.5), ` +
                `memory ${format(node.quizMemory / node.floorMemory, 2)} (goal: at most 1.1)`);
    console.log(`  Asyncify build  ${format(node.asyncify, 3)} s, memory ${format(node.asyncifyMemory / mebibyte)} MiB: ` +
                `ratios ${format(node.asyncify / node.floor, 2)} and ${format(node.asyncifyMemory / node.floorMemory, 2)}`);
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
