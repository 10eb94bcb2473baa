const {launchBrowser} = require('./browsers.js');
(async () => {
  const b = await launchBrowser('chromium');
  const tab = await b.newPage();
  await tab.setViewport({width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true});
  await tab.goto('file:///work/main/build/web/page/index.html');
  await tab.waitForSelector('.xterm-screen');
  await tab.tap('.xterm-screen');
  await new Promise(r => setTimeout(r, 500));
  await tab.evaluate(() => { window.log = []; for (const t of ['keydown','keyup','input']) window.addEventListener(t, (e) => log.push(t + ':' + (e.key || e.inputType || '') + ':' + JSON.stringify(terminal.textarea.value)), true); terminal.onData((d) => log.push('data:' + JSON.stringify(d))); });
  await tab.keyboard.press('Enter');
  await new Promise(r => setTimeout(r, 300));
  const client = await tab.createCDPSession();
  for (const c of 'C') {
  await client.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', windowsVirtualKeyCode: 229, key: 'Unidentified'});
  await tab.keyboard.sendCharacter(c);
  await client.send('Input.dispatchKeyEvent', {type: 'keyUp', windowsVirtualKeyCode: 229, key: 'Unidentified'});
  }
  await new Promise(r => setTimeout(r, 300));
  console.log(await tab.evaluate(() => log.join(' ') + ' typed=' + run.typed));
  await b.close();
})();
