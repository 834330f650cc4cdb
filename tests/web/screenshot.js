// Takes the README's picture of the browser build: a sword swing next to an eyeball, seed 3, in
// headless Chromium at twice the game's size.   node screenshot.js OUT.png [--web DIR]
'use strict';
const { chromium } = require('playwright-core');
const fs = require('fs');
const path = require('path');
const { serve } = require('./serve.js');

const out = process.argv[2];
const i = process.argv.indexOf('--web');
const webDir = i > 0 ? path.resolve(process.argv[i + 1]) : path.resolve(__dirname, '..', '..', 'build-web');
if (!out) { console.error('usage: node screenshot.js OUT.png [--web DIR]'); process.exit(2); }
serve(webDir, 0, async (server, url) => {
  const browser = await chromium.launch({
    executablePath: process.env.MW_CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--disable-quic'],
    chromiumSandbox: process.getuid() !== 0,
  });
  try {
    const page = await browser.newPage({ viewport: { width: 1300, height: 1000 } });
    await page.goto(url + '?seed=3&mute');
    await page.waitForTimeout(800);
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.click(box.x + 100 * box.width / 640, box.y + 410 * box.height / 480, { delay: 40 });
    await page.waitForTimeout(400);
    for (const [key, ms] of [['ArrowRight', 125], ['ArrowDown', 420]]) {
      await page.keyboard.down(key);
      await page.waitForTimeout(ms);
      await page.keyboard.up(key);
    }
    await page.keyboard.down('a');
    await page.waitForTimeout(30);
    fs.writeFileSync(out, await page.screenshot({ timeout: 10000 }));
    await page.keyboard.up('a');
  } finally {
    await browser.close();
    server.close();
  }
});
