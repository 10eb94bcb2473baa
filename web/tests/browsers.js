// Starts Debian's Chromium or Firefox headless for the page's tests and
// benchmark, with a profile of its own that closing it removes; or WebKit,
// Safari's engine (Debian's WebKitGTK MiniBrowser), on a virtual X display,
// driven over WebDriver, which puppeteer does not speak to it.
'use strict';
const {spawn} = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

// The browser's program on PATH; ends the process, naming the Debian package
// to install, where there is none.
function browserProgram(name, debianPackage = name) {
  for (const directory of (process.env.PATH || '/usr/bin').split(':')) {
    const candidate = path.join(directory, name);
    if (fs.existsSync(candidate)) return candidate;
  }
  console.error(`${name} is missing (Debian: ${debianPackage})`);
  process.exit(1);
}

// WebKitGTK's MiniBrowser, which lies in the library's own folder.
function miniBrowser() {
  const library = '/usr/lib';
  for (const folder of fs.readdirSync(library)) {
    const candidate = path.join(library, folder, 'webkit2gtk-4.1', 'MiniBrowser');
    if (fs.existsSync(candidate)) return candidate;
  }
  console.error('MiniBrowser is missing (Debian: libwebkit2gtk-4.1-0)');
  process.exit(1);
}

// Xvfb's display's number, the first line it writes on its descriptor 3.
// What it says on its standard error while it looks for a free display is
// shown only if it ends without one.
function displayNumber(display) {
  return new Promise((resolve, reject) => {
    let text = '';
    let said = '';
    display.stdio[3].on('data', (data) => {
      text += data;
      if (text.includes('\n')) resolve(text.trim());
    });
    display.stderr.on('data', (data) => {
      said += data;
    });
    display.on('exit', (code) => reject(new Error(`Xvfb ended (${code}): ${said}`)));
  });
}

// The keys of WebDriver's keyboard that are not characters.
const webDriverKeys = {
  Enter: '\uE007', Backspace: '\uE003', Tab: '\uE004', Shift: '\uE008', Control: '\uE009', End: '\uE010',
  Home: '\uE011', ArrowLeft: '\uE012', ArrowUp: '\uE013', ArrowRight: '\uE014', ArrowDown: '\uE015',
  Delete: '\uE017'};

// WebKit on a display of its own: a tab with the few of puppeteer's calls
// that the tests ask of it (goto, evaluate, and the keyboard's type, press,
// down and up).
async function launchWebKit() {
  // Each program is looked for first, so that a missing one leaves nothing
  // started.
  const programs = {display: browserProgram('Xvfb', 'xvfb'),
                    driver: browserProgram('WebKitWebDriver', 'webkit2gtk-driver'), browser: miniBrowser()};
  const display = spawn(programs.display, ['-displayfd', '3', '-nolisten', 'tcp', '-screen', '0', '1280x1024x24'],
                        {stdio: ['ignore', 'ignore', 'pipe', 'pipe']});
  let driver = null;
  const stop = () => {
    driver?.kill();
    display.kill();
  };
  try {
    const number = await displayNumber(display);
    // A free port of loopback, as the system picks it for a listener that
    // is closed at once: the driver listens on it next.
    const port = await new Promise((resolve) => {
      const probe = require('node:net').createServer().listen(0, '127.0.0.1', () => {
        const {port: free} = probe.address();
        probe.close(() => resolve(free));
      });
    });
    driver = spawn(programs.driver, [`--port=${port}`, '--host=127.0.0.1'],
                   {stdio: ['ignore', 'ignore', 'inherit'], env: {...process.env, DISPLAY: `:${number}`}});
    const call = async (method, where, body) => {
      const response = await fetch(`http://127.0.0.1:${port}${where}`, {
        method, headers: {'Content-Type': 'application/json'}, body: body === undefined ? undefined : JSON.stringify(body)});
      const answer = await response.json();
      if (!response.ok) throw new Error(`WebDriver ${method} ${where}: ${JSON.stringify(answer.value)}`);
      return answer.value;
    };
    for (let tries = 0;; ++tries) {
      try {
        if ((await call('GET', '/status')).ready) break;
      } catch (error) {
        if (tries > 200 || driver.exitCode !== null) throw error;
      }
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    const session = await call('POST', '/session', {capabilities: {alwaysMatch: {
      'webkitgtk:browserOptions': {binary: programs.browser, args: ['--automation']}}}});
    const at = `/session/${session.sessionId}`;
    await call('POST', `${at}/window/rect`, {width: 1024, height: 900});
    const keys = (actions) => call('POST', `${at}/actions`, {actions: [{type: 'key', id: 'keyboard', actions}]});
    const key = (name) => webDriverKeys[name] || name;
    const tab = {
      goto: (url) => call('POST', `${at}/url`, {url}),
      evaluate: (code, ...args) => call('POST', `${at}/execute/sync`, {
        script: `return (${code}).apply(null, arguments)`, args}),
      keyboard: {
        type: (text, {delay = 0} = {}) => keys([...text].flatMap((character) => [
          {type: 'keyDown', value: character}, {type: 'keyUp', value: character}, {type: 'pause', duration: delay}])),
        press: (name) => keys([{type: 'keyDown', value: key(name)}, {type: 'keyUp', value: key(name)}]),
        down: (name) => keys([{type: 'keyDown', value: key(name)}]),
        up: (name) => keys([{type: 'keyUp', value: key(name)}]),
      },
    };
    return {
      newPage: async () => tab,
      close: async () => {
        try {
          await call('DELETE', at);
        } finally {
          stop();
        }
      },
    };
  } catch (error) {
    stop();
    throw error;
  }
}

// `name` is chromium, firefox-esr or webkit. Chromium is kept from the network it
// would reach for on its own, and refuses to start as root inside its
// sandbox.
async function launchBrowser(name) {
  if (name === 'webkit') return launchWebKit();
  const firefox = name.startsWith('firefox');
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quiz-browser-'));
  const args = firefox ? ['-profile', profile] : [
    `--user-data-dir=${profile}`, '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (!firefox && process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    browser: firefox ? 'firefox' : 'chrome', executablePath: browserProgram(name), headless: true, args});
  const close = browser.close.bind(browser);
  browser.close = async () => {
    await close();
    fs.rmSync(profile, {recursive: true, force: true});
  };
  return browser;
}

module.exports = {launchBrowser};
