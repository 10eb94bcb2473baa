// Starts Debian's Chromium or Firefox headless for the page's tests and
// benchmark, with a profile of its own that closing it removes.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

// The browser's program on PATH; ends the process, naming the Debian package
// to install, where there is none.
function browserProgram(name) {
  for (const directory of (process.env.PATH || '/usr/bin').split(':')) {
    const candidate = path.join(directory, name);
    if (fs.existsSync(candidate)) return candidate;
  }
  console.error(`${name} is missing (Debian: ${name})`);
  process.exit(1);
}

// `name` is chromium or firefox-esr. Chromium is kept from the network it
// would reach for on its own, and refuses to start as root inside its
// sandbox.
async function launchBrowser(name) {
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
