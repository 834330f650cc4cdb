// The browser build in a real browser (the system's Chromium, headless, through playwright-core):
//  1. scripted runs in the page (?script=NAME&seed=N) give the same screens, pixel for pixel on the
//     canvas, and the same state dumps as the desktop's --headless runs of the same scripts;
//  2. played with real input: the title within 1 s, audio only after the first click, the status
//     bar, the stat box, the help box and the inventory's title as on the desktop, walking, the
//     sword's sound in its slot, a page that never scrolls, the end page and its play-again;
//  3. a missing file shows the desktop's box in the page; after OK the game goes on or ends as there;
//  4. a browser without WebAssembly or WebAudio gets a plain message;
//  5. Fit: the picture drawn at the page's pixels, at the desktop's fit size and pixel for pixel as
//     the desktop's fit makes it; clicks land through it; without it the canvas is 640x480 again.
//   node browser_test.js [--web DIR] [--native PROGRAM]   (defaults: build-web, build/mosswarden)
'use strict';
const { chromium } = require('playwright-core');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { serve } = require('./serve.js');

const root = path.resolve(__dirname, '..', '..');
function arg(name, fallback) {
  const i = process.argv.indexOf(name);
  return i > 0 ? path.resolve(process.argv[i + 1]) : path.join(root, fallback);
}
const webDir = arg('--web', 'build-web');
const native = arg('--native', 'build/mosswarden');
const nativeData = path.dirname(native);
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'mw-browser-'));

let failures = 0;
function check(ok, what, detail) {
  console.log((ok ? 'ok - ' : 'not ok - ') + what + (ok || !detail ? '' : ': ' + detail));
  if (!ok) failures++;
}

// ---- The desktop's side ----

// Runs the desktop game headless on `script` (a file or the text itself) in a folder of its own.
function runNative(name, seed, script, dataDir) {
  const dir = path.join(work, name);
  fs.mkdirSync(dir, { recursive: true });
  let file = script;
  if (!fs.existsSync(script)) { file = path.join(dir, 'script.txt'); fs.writeFileSync(file, script); }
  const args = ['--headless', '--seed', String(seed), '--script', file];
  if (dataDir) args.push('--data-dir', dataDir);
  let out = '';
  try {
    out = execFileSync(native, args, { cwd: dir, encoding: 'latin1', timeout: 60000, stdio: ['ignore', 'pipe', 'pipe'] });
  } catch (e) {
    out = e.stdout || '';
  }
  return { dir, out };
}

// The pixels of an 8-bit RGB or RGBA PNG file as RGBA.
function readPNG(file) {
  const b = fs.readFileSync(file);
  let at = 8, w = 0, h = 0, type = 0;
  const idat = [];
  while (at < b.length) {
    const len = b.readUInt32BE(at), kind = b.toString('latin1', at + 4, at + 8);
    const data = b.subarray(at + 8, at + 8 + len);
    if (kind === 'IHDR') { w = data.readUInt32BE(0); h = data.readUInt32BE(4); type = data[9]; }
    if (kind === 'IDAT') idat.push(data);
    at += 12 + len;
  }
  const bpp = type === 6 ? 4 : 3;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = w * bpp, out = new Uint8Array(w * h * 4), prev = new Uint8Array(stride), cur = new Uint8Array(stride);
  for (let y = 0; y < h; ++y) {
    const f = raw[y * (stride + 1)];
    for (let i = 0; i < stride; ++i) {
      const x = raw[y * (stride + 1) + 1 + i], a = i >= bpp ? cur[i - bpp] : 0, up = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
      let v = x;
      if (f === 1) v = x + a;
      else if (f === 2) v = x + up;
      else if (f === 3) v = x + ((a + up) >> 1);
      else if (f === 4) {
        const p = a + up - c, pa = Math.abs(p - a), pb = Math.abs(p - up), pc = Math.abs(p - c);
        v = x + (pa <= pb && pa <= pc ? a : pb <= pc ? up : c);
      }
      cur[i] = v & 255;
    }
    for (let x = 0; x < w; ++x) {
      out.set([cur[x * bpp], cur[x * bpp + 1], cur[x * bpp + 2], 255], (y * w + x) * 4);
    }
    prev.set(cur);
  }
  return { w, h, rgba: out };
}

// Pixels that differ inside [x0, x1) x [y0, y1) of two 640-wide RGBA pictures.
function differing(a, b, x0 = 0, y0 = 0, x1 = 640, y1 = 480) {
  let n = 0;
  for (let y = y0; y < y1; ++y)
    for (let x = x0; x < x1; ++x) {
      const i = (y * 640 + x) * 4;
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) n++;
    }
  return n;
}

// ---- The page's side ----

// RGBA bytes from the page, carried as base64.
async function fromPage(page, fn, a) {
  const b64 = await page.evaluate(fn, a);
  return b64 === null ? null : new Uint8Array(Buffer.from(b64, 'base64'));
}
const kToBase64 = 'function mwBase64(d) { let s = ""; for (let i = 0; i < d.length; i += 8192) ' +
  's += String.fromCharCode.apply(null, d.subarray(i, i + 8192)); return btoa(s); }';
async function canvasPixels(page) {
  return fromPage(page, (f) => { eval(f); return mwBase64(
    document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data); }, kToBase64);
}
// FNV-1a over RGBA bytes, the same in the page.
function fnv(d) {
  let h = 0x811c9dc5;
  for (let i = 0; i < d.length; ++i) h = Math.imul(h ^ d[i], 0x01000193) >>> 0;
  return h;
}
async function state(page) { return JSON.parse(await page.evaluate(() => UTF8ToString(_mw_state()))); }
async function tap(page, key, holdMs = 40) {
  await page.keyboard.down(key);
  await page.waitForTimeout(holdMs);
  await page.keyboard.up(key);
}
async function clickScreen(page, x, y) {
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.click(box.x + (x + 0.5) * box.width / 640, box.y + (y + 0.5) * box.height / 480, { delay: 40 });
}

// 1. The scripted runs, screen by screen and state by state.
async function scriptedRuns(browser, url) {
  const runs = [['overlays', 7], ['fight', 3]];
  for (const [name, seed] of runs) {
    const script = path.join(root, 'tests', 'scripts', name + '.txt');
    const nat = runNative(name, seed, script);
    const page = await browser.newPage();
    await page.goto(url + '?script=' + name + '.txt&seed=' + seed);
    await page.waitForFunction(() => MW.end !== null, null, { timeout: 60000 });
    const end = await page.evaluate(() => MW.end);
    check(end.status === 0, name + ': the scripted run ends as on the desktop', JSON.stringify(end));
    const shots = fs.readdirSync(nat.dir).filter((f) => f.endsWith('.png')).sort();
    const jsons = fs.readdirSync(nat.dir).filter((f) => f.endsWith('.json')).sort();
    check(shots.length > 0, name + ': the desktop run took its shots');
    for (const shot of shots) {
      const got = await fromPage(page, ([n, f]) => { eval(f); return MW.shots[n] ? mwBase64(MW.shots[n]) : null; },
                                 [shot, kToBase64]);
      const want = readPNG(path.join(nat.dir, shot)).rgba;
      check(got !== null && differing(got, want) === 0, name + ': canvas at ' + shot + ' is the desktop\'s',
            got === null ? 'no shot' : differing(got, want) + ' pixels differ');
    }
    for (const json of jsons) {
      const got = await page.evaluate((n) => FS.readFile('/' + n, { encoding: 'utf8' }), json);
      const want = fs.readFileSync(path.join(nat.dir, json), 'latin1').split(nativeData + '/').join('/data/');
      check(got === want, name + ': state ' + json + ' is the desktop\'s', 'the dumps differ');
    }
    await page.close();
  }
}

// 2. Played with real input.
async function realInput(browser, url, native) {
  const title = readPNG(path.join(native, 'overlays-title.png')).rgba;
  const play = readPNG(path.join(native, 'overlays-play.png')).rgba;
  const stats = readPNG(path.join(native, 'overlays-stats.png')).rgba;
  const help = readPNG(path.join(native, 'overlays-help.png')).rgba;
  const inventory = readPNG(path.join(native, 'overlays-inventory.png')).rgba;
  const page = await browser.newPage({ viewport: { width: 1400, height: 1040 } });
  await page.goto(url + '?seed=7');
  // The title, pixel for pixel, within a second of the page's start.
  const shownAt = await page.waitForFunction((want) => {
    const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
    let h = 0x811c9dc5;
    for (let i = 0; i < d.length; ++i) h = Math.imul(h ^ d[i], 0x01000193) >>> 0;
    return h === want ? performance.now() : false;
  }, fnv(title), { polling: 20, timeout: 10000 }).then((h) => h.jsonValue(), () => -1);
  check(shownAt > 0 && shownAt < 1000, 'the title is shown within 1 s', 'after ' + Math.round(shownAt) + ' ms');
  const scale = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().width / 640);
  check(scale === 2, 'the canvas is scaled by a whole number to fill the page', 'scale ' + scale);
  const early = await page.evaluate(() => MW.audioState());
  check(early === 'suspended', 'no audio before the first gesture', early);

  await clickScreen(page, 500, 410);
  await page.waitForTimeout(400);
  check(await page.evaluate(() => MW.audioState()) === 'running', 'audio runs after the first click');
  let px = await canvasPixels(page);
  check(differing(px, play, 0, 0, 640, 32) === 0, 'the status bar after Start is the desktop\'s',
        differing(px, play, 0, 0, 640, 32) + ' pixels differ');

  await page.keyboard.down('z');
  await page.waitForTimeout(200);
  px = await canvasPixels(page);
  await page.keyboard.up('z');
  check(differing(px, stats, 20, 360, 199, 469) === 0, 'the stat box is the desktop\'s',
        differing(px, stats, 20, 360, 199, 469) + ' pixels differ');

  await page.waitForTimeout(100);
  await page.keyboard.down('F1');
  await page.waitForTimeout(300);
  px = await canvasPixels(page);
  await page.keyboard.up('F1');
  check(differing(px, help, 102, 102, 538, 398) === 0, 'the help box is the desktop\'s',
        differing(px, help, 102, 102, 538, 398) + ' pixels differ');

  await page.waitForTimeout(200);
  await tap(page, 'i', 100);
  await page.waitForTimeout(1300);
  px = await canvasPixels(page);
  check(differing(px, inventory, 200, 180, 270, 196) === 0, 'the inventory\'s title is the desktop\'s',
        differing(px, inventory, 200, 180, 270, 196) + ' pixels differ');
  await tap(page, 'Escape', 150);
  await page.waitForTimeout(600);

  const before = await state(page);
  await page.keyboard.down('ArrowRight');
  await page.waitForTimeout(300);
  await page.keyboard.up('ArrowRight');
  await tap(page, 'Space');
  await tap(page, 'ArrowDown');
  await page.waitForTimeout(200);
  const walked = await state(page);
  check(walked.GuyX > before.GuyX, 'the hero walks right', before.GuyX + ' -> ' + walked.GuyX);
  check(await page.evaluate(() => window.scrollX === 0 && window.scrollY === 0 &&
                            document.scrollingElement.scrollTop === 0), 'arrows and space do not scroll the page');

  const played = await page.evaluate(() => MW.soundLog.length);
  await tap(page, 'a', 60);
  await page.waitForTimeout(200);
  const swung = await state(page);
  check(await page.evaluate(() => MW.soundLog.length) > played, 'the sword starts a sound');
  check(swung.SoundBuffers[1].file === '/data/Sounds/Hit3.wav', 'the sword\'s sound is in slot 1',
        JSON.stringify(swung.SoundBuffers[1]));

  await tap(page, 'q');
  await page.waitForFunction(() => MW.end !== null, null, { timeout: 5000 }).catch(() => {});
  const end = await page.evaluate(() => MW.end);
  check(end !== null && end.status === 0 && await page.isVisible('#again') && await page.isVisible('#end-how'),
        'Q ends the game on the end page', JSON.stringify(end));
  await page.click('#again');
  await page.waitForFunction(() => MW && MW.end === null && typeof _mw_state === 'function', null, { timeout: 5000 })
    .then(() => check(true, 'play again starts a new game'), () => check(false, 'play again starts a new game'));
  await page.close();
}

// 3. Missing files: the desktop's box in the page; after OK the game goes on (a sound) or ends
//    with the page saying why (the title picture, which the window's load step needs).
async function missingFiles(browser, url) {
  const cases = [
    { file: 'Sounds/Hit3.wav', goesOn: true },
    { file: 'Title.bmp', goesOn: false },
  ];
  for (const c of cases) {
    const data = path.join(work, 'data-without-' + path.basename(c.file));
    for (const f of ['DemoMap.map', 'MossWarden.tiles', 'Title.bmp', 'IncunE.mid', 'Sounds'])
      fs.cpSync(path.join(nativeData, f), path.join(data, f), { recursive: true });
    fs.rmSync(path.join(data, c.file));
    const nat = runNative('missing-' + path.basename(c.file), 7,
                          '300 click 500 410\n+300 down A\n+60 up A\n+300 down Q\n+50 up Q\n', data);
    const line = nat.out.split('\n').find((l) => l.startsWith('MessageBox ['));
    check(line !== undefined, 'without ' + c.file + ' the desktop shows a box', nat.out);
    const page = await browser.newPage();
    await page.goto(url + '?seed=7&remove=' + c.file);
    if (c.goesOn) {
      await page.waitForFunction(() => typeof _mw_state === 'function', null, { timeout: 5000 });
      await page.waitForTimeout(300);
      await clickScreen(page, 500, 410);
      await page.waitForTimeout(300);
      await tap(page, 'a', 60);
    }
    const shown = await page.waitForSelector('#box:not([hidden])', { timeout: 3000 }).then(() => true, () => false);
    const box = await page.evaluate(() => ({ title: document.getElementById('box-title').textContent,
                                              text: document.getElementById('box-text').textContent }));
    const webLine = 'MessageBox [' + box.title + ']: ' + box.text.replace(/\r\n|\r|\n/g, '\\n');
    const want = (line || '').split(data + '/').join('/data/');
    check(shown && webLine === want, 'without ' + c.file + ' the page shows the desktop\'s box', webLine + ' vs ' + want);
    if (!shown) { await page.close(); continue; }
    await page.click('#box-ok');
    await page.waitForTimeout(400);
    const end = await page.evaluate(() => MW.end);
    if (c.goesOn) {
      const after = await state(page);
      check(end === null && after.Running === -1, 'without ' + c.file + ' the game goes on after OK');
    } else {
      check(end !== null && end.status === 1 && end.how.includes(box.text) && await page.isVisible('#end-how'),
            'without ' + c.file + ' the game ends after OK and the page says why', JSON.stringify(end));
    }
    await page.close();
  }
}

// 4. A browser without WebAssembly or without WebAudio: a plain message instead of a blank canvas.
async function missingFeatures(browser, url) {
  for (const [what, hide] of [['WebAssembly', 'delete window.WebAssembly;'],
                              ['Web Audio', 'delete window.AudioContext; delete window.webkitAudioContext;']]) {
    const page = await browser.newPage();
    await page.addInitScript(hide);
    await page.goto(url);
    await page.waitForTimeout(300);
    const notice = await page.isVisible('#notice') ? await page.textContent('#notice') : '';
    check(notice.includes(what) && !(await page.isVisible('#screen')), 'without ' + what + ' the page says so', notice);
    await page.close();
  }
}

// 5. The fit, at two page sizes: one whose whole-number step is 1 (1366x768), one of 2 (1920x1080).
async function fitMode(browser, url) {
  for (const [w, h] of [[1366, 768], [1920, 1080]]) {
    const page = await browser.newPage({ viewport: { width: w, height: h } });
    await page.goto(url + '?seed=7');
    await page.waitForFunction(() => MW.frames.length > 0, null, { timeout: 10000 });
    await page.waitForTimeout(300);
    const sharp = await canvasPixels(page);
    await page.check('#fit');
    await page.waitForTimeout(300);
    const got = await page.evaluate(() => {
      const c = document.getElementById('screen'), stage = document.getElementById('stage');
      const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      return { w: c.width, h: c.height, sw: stage.clientWidth, sh: stage.clientHeight,
               css: c.getBoundingClientRect().width, pixels: Array.from(d) };
    });
    // The desktop's fit of the area: the largest whole number, then the largest 4:3 size.
    const whole = Math.max(1, Math.floor(Math.min(got.sw / 640, got.sh / 480)));
    let ph = Math.min(got.sh, Math.floor(got.sw * 3 / 4));
    let pw = Math.min(got.sw, Math.floor((ph * 4 + 1) / 3));
    ph = Math.max(ph, 480 * whole);
    pw = Math.max(pw, 640 * whole);
    const label = 'fit at ' + w + 'x' + h;
    check(got.w === pw && got.h === ph && got.css === pw, label + ': the canvas is the fit\'s ' + pw + 'x' + ph +
          ' at the page\'s pixels', got.w + 'x' + got.h + ', shown ' + got.css + ' wide');
    // Every pixel as the desktop's fit makes it from the 640x480 picture: each output pixel's
    // centre in the whole-number picture, the two source pixels either side of it, mixed as
    // (256 - w) : w, across and then down; inside a whole-number block the source pixel itself.
    const sample = (source, size) => {
      const big = source * whole, axis = [];
      for (let i = 0; i < size; ++i) {
        const s = Math.min(Math.max((i + 0.5) * big / size - 0.5, 0), big - 1);
        const j = Math.floor(s), k = Math.min(j + 1, big - 1);
        let wt = Math.round((s - j) * 256), a = Math.floor(j / whole), b = Math.floor(k / whole);
        if (wt >= 256) a = b, wt = 0;
        if (wt === 0 || a === b) b = a, wt = 0;
        axis.push([a, b, wt]);
      }
      return axis;
    };
    const cols = sample(640, pw), rows = sample(480, ph);
    const mix = (p, q, wt) => (p * (256 - wt) + q * wt) >> 8;
    const across = (y, x, k) => { const [a, b, wt] = cols[x]; return mix(sharp[(y * 640 + a) * 4 + k], sharp[(y * 640 + b) * 4 + k], wt); };
    let wrong = 0, first = '';
    for (let y = 0; y < ph; ++y) {
      const [a, b, wt] = rows[y];
      for (let x = 0; x < pw; ++x)
        for (let k = 0; k < 4; ++k) {
          const want = mix(across(a, x, k), across(b, x, k), wt);
          if (got.pixels[(y * pw + x) * 4 + k] !== want) { if (!wrong++) first = x + ',' + y; break; }
        }
    }
    check(wrong === 0, label + ': every pixel is the desktop\'s fit of the picture', wrong + ' differ, the first at ' + first);
    await clickScreen(page, 500, 410);  // Start, through the fit
    await page.waitForTimeout(400);
    check((await state(page)).Running === -1, label + ': a click through the fit starts the game');
    await page.uncheck('#fit');
    await page.waitForTimeout(300);
    const back = await page.evaluate(() => [document.getElementById('screen').width, document.getElementById('screen').height]);
    check(back[0] === 640 && back[1] === 480, label + ': without the fit the canvas is 640x480 again', back.join('x'));
    await page.close();
  }
}

serve(webDir, 0, async (server, url) => {
  const launch = {
    executablePath: process.env.MW_CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--disable-quic',
           '--autoplay-policy=document-user-activation-required'],  // as a desktop browser: audio after a gesture
    chromiumSandbox: process.getuid() !== 0,  // the sandbox cannot run as root
  };
  let browser = null;
  try {
    browser = await chromium.launch(launch);
    await scriptedRuns(browser, url);
    await realInput(browser, url, path.join(work, 'overlays'));
    await missingFiles(browser, url);
    await missingFeatures(browser, url);
    await fitMode(browser, url);
  } catch (e) {
    check(false, 'the browser test ran to its end', e.stack || String(e));
  } finally {
    if (browser) await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'browser test: all passed' : 'browser test: ' + failures + ' failed');
  process.exit(failures === 0 ? 0 : 1);
});
