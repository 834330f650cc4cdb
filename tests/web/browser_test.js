// The browser build in real browsers (the system's Chromium, headless, through playwright-core; and
// Debian's Firefox), served from a sub-path (/games/mosswarden/) under the page's strict
// Content-Security-Policy:
//  1. scripted runs in the page (?script=NAME&seed=N) give the same screens, pixel for pixel on the
//     canvas, and the same state dumps as the desktop's --headless runs of the same scripts;
//  2. played with real input: the title within 1 s, audio only after the first click, the status
//     bar, the stat box, the help box and the inventory's title as on the desktop, walking, the
//     sword's sound in its slot, a page that never scrolls, the end page and its play-again;
//  3. a missing file shows the desktop's box in the page; after OK the game goes on or ends as there;
//  4. a browser without WebAssembly or WebAudio gets a plain message;
//  5. Fit: the picture drawn at the page's pixels, at the desktop's fit size and pixel for pixel as
//     the desktop's fit makes it; clicks land through it; without it the canvas is 640x480 again;
//  6. touch on a phone's viewport and a synthetic gamepad give the same frames as the same keys, on
//     the stepped clock; held is held, two fingers at once, the pad's dead zone and hot-plugging;
//  7. the keyboard: the game's keys only in the picture, Tab to the page's controls, the key line,
//     Enter and Space on Play again;
//  8. away (the tab hidden, the window's focus gone): no frames, the sound paused, the clock stopped;
//  9. small and landscape windows keep the controls and the whole picture in sight;
// 10. Fit, mute and volume remembered; Fit the default in full screen;
// 11. a progress bar on a slow connection, the manifest and icons, play offline after one visit, and
//     a page that says so when its data is missing;
// 12. the published folder holds only the page's files, and the page plays under the policy;
// 13. Firefox shows the title and played frames in the same pixels;
// 14. the game sleeps between its frames at the title, muted or not;
// 15. a new build replaces the files the service worker kept.
//   node browser_test.js [--web DIR] [--native PROGRAM] [--only SECTION,...]
//   (defaults: build-web, build/mosswarden, every section; the sections are named below)
'use strict';
const { chromium } = require('playwright-core');
const { execFileSync } = require('child_process');
const fs = require('fs');
const os = require('os');
const path = require('path');
const zlib = require('zlib');
const { serve } = require('./serve.js');
const { Firefox } = require('./firefox.js');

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

// Waits until fn(arg) in the page is true, looking every `every` ms, and gives its value. (The page's
// policy allows no eval, on which playwright's own waitForFunction depends.)
async function waitFor(page, fn, arg, timeout = 5000, every = 20) {
  const end = Date.now() + timeout;
  for (;;) {
    let v = false;
    try { v = await page.evaluate(fn, arg); } catch (e) { /* the page is loading */ }
    if (v) return v;
    if (Date.now() > end) throw new Error('timed out waiting for ' + String(fn).slice(0, 100));
    await new Promise((r) => setTimeout(r, every));
  }
}
// The same, through the protocol without a user gesture (playwright's evaluate counts as one, which
// would let the page start its audio).
async function waitQuietly(cdp, expression, timeout = 5000, every = 20) {
  const end = Date.now() + timeout;
  for (;;) {
    const r = await cdp.send('Runtime.evaluate', { expression, returnByValue: true }).catch(() => null);
    if (r && r.result && r.result.value) return r.result.value;
    if (Date.now() > end) throw new Error('timed out waiting for ' + expression.slice(0, 100));
    await new Promise((r2) => setTimeout(r2, every));
  }
}
// RGBA bytes from the page, carried as base64: the shot named `shot`, or the canvas's 640x480.
async function pagePixels(page, shot) {
  const b64 = await page.evaluate((n) => {
    const d = n === null ? document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data
      : MW.shots[n];
    if (!d) return null;
    let s = '';
    for (let i = 0; i < d.length; i += 8192) s += String.fromCharCode.apply(null, d.subarray(i, i + 8192));
    return btoa(s);
  }, shot === undefined ? null : shot);
  return b64 === null ? null : new Uint8Array(Buffer.from(b64, 'base64'));
}
const canvasPixels = (page) => pagePixels(page);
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
    await waitFor(page, () => window.MW && MW.end !== null, null, 60000, 100);
    const end = await page.evaluate(() => MW.end);
    check(end.status === 0, name + ': the scripted run ends as on the desktop', JSON.stringify(end));
    const shots = fs.readdirSync(nat.dir).filter((f) => f.endsWith('.png')).sort();
    const jsons = fs.readdirSync(nat.dir).filter((f) => f.endsWith('.json')).sort();
    check(shots.length > 0, name + ': the desktop run took its shots');
    for (const shot of shots) {
      const got = await pagePixels(page, shot);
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
  const cdp = await page.context().newCDPSession(page);
  await page.goto(url + '?seed=7');
  // The title, pixel for pixel, within a second of the page's start.
  const shownAt = await waitQuietly(cdp, '(() => { const d = document.getElementById("screen").getContext("2d")' +
    '.getImageData(0, 0, 640, 480).data; let h = 0x811c9dc5; for (let i = 0; i < d.length; ++i) ' +
    'h = Math.imul(h ^ d[i], 0x01000193) >>> 0; return h === ' + fnv(title) + ' ? performance.now() : false; })()',
  10000).catch(() => -1);
  check(shownAt > 0 && shownAt < 1000, 'the title is shown within 1 s', 'after ' + Math.round(shownAt) + ' ms');
  const scale = await page.evaluate(() => document.getElementById('screen').getBoundingClientRect().width / 640);
  check(scale === 2, 'the canvas is scaled by a whole number to fill the page', 'scale ' + scale);
  const early = (await cdp.send('Runtime.evaluate', { expression: 'MW.audioState()', returnByValue: true })).result.value;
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
  await waitFor(page, () => window.MW && MW.end !== null).catch(() => {});
  const end = await page.evaluate(() => MW.end);
  check(end !== null && end.status === 0 && await page.isVisible('#again') && await page.isVisible('#end-how'),
        'Q ends the game on the end page', JSON.stringify(end));
  await page.click('#again');
  await waitFor(page, () => window.MW && MW.end === null && typeof _mw_state === 'function')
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
      await waitFor(page, () => typeof _mw_state === 'function');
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
    await waitFor(page, () => window.MW && MW.frames.length > 0, null, 10000);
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

// ---- Played on the stepped clock (?clock=step): the game moves only when the test steps it, so
// that a run by touch, by a pad and by keys give the same frames when they give the same input ----

// A way to play: touch (a phone's viewport, the on-screen controls), keys, or a synthetic pad.
async function steppedRun(browser, url, how) {
  const touch = how === 'touch';
  const context = await browser.newContext(touch
    ? { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true, deviceScaleFactor: 3 }
    : { viewport: { width: 1400, height: 1040 } });
  const page = await context.newPage();
  if (how === 'pad') {
    // The synthetic pad: what navigator.getGamepads() gives, changed by the test.
    await page.addInitScript(() => {
      const buttons = [];
      for (let i = 0; i < 17; ++i) buttons.push({ pressed: false, touched: false, value: 0 });
      window.testPad = { index: 0, id: 'Test pad (standard)', connected: false, mapping: 'standard',
                         buttons, axes: [0, 0, 0, 0], timestamp: 0 };
      navigator.getGamepads = () => [window.testPad.connected ? window.testPad : null, null, null, null];
    });
  }
  const cdp = await context.newCDPSession(page);
  await page.goto(url + '?seed=1&mute&clock=step');
  await waitFor(page, () => window.MW && typeof _mw_state === 'function', null, 10000);
  const step = (ms) => page.evaluate((n) => MW.step(n), ms);
  const fingers = new Map();  // touch: finger id -> where it is
  const touchTo = async (id, where) => {
    if (where) fingers.set(id, where); else fingers.delete(id);
    const points = Array.from(fingers, ([i, p]) => ({ x: p.x, y: p.y, id: i }));
    await cdp.send('Input.dispatchTouchEvent', { type: points.length === 0 ? 'touchEnd' : where ? 'touchStart' : 'touchMove',
                                                 touchPoints: points });
  };
  const centre = async (selector, fx = 0.5, fy = 0.5) => {
    const b = await page.locator(selector).boundingBox();
    return { x: b.x + b.width * fx, y: b.y + b.height * fy };
  };
  const padButton = async (i, down) => {
    await page.evaluate(([n, d]) => { testPad.buttons[n] = { pressed: d, touched: d, value: d ? 1 : 0 }; MW.pollPads(); },
                        [i, down]);
  };
  const kArrowAt = { Right: [0.9, 0.5], Left: [0.1, 0.5], Up: [0.5, 0.1], Down: [0.5, 0.9] };
  const kPadOf = { A: 0, S: 1, I: 3, Z: 2, F1: 8, Right: 15, Left: 14, Up: 12, Down: 13 };
  const kKeyOf = { A: 'a', S: 's', I: 'i', Z: 'z', F1: 'F1', Right: 'ArrowRight', Left: 'ArrowLeft', Up: 'ArrowUp',
                   Down: 'ArrowDown' };
  const api = {
    page, cdp, step,
    async click(x, y) {  // on the picture
      const b = await page.locator('#screen').boundingBox();
      const at = { x: b.x + (x + 0.5) * b.width / 640, y: b.y + (y + 0.5) * b.height / 480 };
      if (touch) {
        await touchTo(9, at);
        await touchTo(9, null);
      } else if (how === 'pad' && x === 324 && y === 412) {  // the pad's Start presses the title's Start
        await padButton(9, true);
        await padButton(9, false);
      } else {
        await page.mouse.click(at.x, at.y);
      }
      await page.evaluate(() => MW.settled());
    },
    async press(name, down) {
      if (touch) {
        const arrow = kArrowAt[name];
        const at = arrow ? await centre('#pad', arrow[0], arrow[1]) : await centre('#buttons button[data-key="' +
          { A: 65, S: 83, I: 73, F1: 112, Z: 90 }[name] + '"]');
        await touchTo(arrow ? 1 : 2, down ? at : null);
      } else if (how === 'pad') {
        await padButton(kPadOf[name], down);
      } else if (down) {
        await page.keyboard.down(kKeyOf[name]);
      } else {
        await page.keyboard.up(kKeyOf[name]);
      }
      await page.evaluate(() => MW.settled());
    },
    state: () => state(page),
    pixels: () => canvasPixels(page),
    close: () => context.close(),
  };
  if (how === 'pad') {
    await page.evaluate(() => { testPad.connected = true; window.dispatchEvent(new Event('gamepadconnected')); });
  } else if (!touch) {
    await page.focus('#screen');
  }
  return api;
}

// The route: the title, Start, a walk down across a screen's edge with a swing on the way, the
// inventory opened and closed; a picture and the state at each stop.
async function playRoute(run, onStop) {
  const stops = [];
  const stop = async (name) => stops.push({ name, pixels: await run.pixels(), state: await run.state() });
  await run.step(500);
  await stop('title');
  await run.click(324, 412);
  await run.step(300);
  await run.press('Right', true);
  await run.step(300);
  await run.press('Right', false);
  await run.step(10);
  await run.press('Down', true);
  await run.step(1200);
  await run.press('A', true);  // with the walk held: two fingers, or a key beside a key
  await run.step(30);
  if (onStop) await onStop('swing', run);
  await run.step(30);
  await run.press('A', false);
  await run.step(1340);
  if (onStop) await onStop('held', run);
  await run.press('Down', false);
  await run.step(10);
  await stop('over the edge');
  await run.press('I', true);
  await run.step(100);
  await run.press('I', false);
  await run.step(1100);
  await stop('inventory');
  await run.press('S', true);
  await run.step(150);
  await run.press('S', false);
  await run.step(500);
  await stop('back');
  return stops;
}

// 6. Touch on a phone, and a pad: the same frames as the same keys'.
async function touchAndPad(browser, url) {
  const keys = await steppedRun(browser, url, 'keys');
  const byKeys = await playRoute(keys);
  await keys.close();
  const first = byKeys[0].state, edge = byKeys[1].state;
  check(edge.ScreenTileY !== first.ScreenTileY || edge.ScreenTileX !== first.ScreenTileX,
        'keys on the stepped clock: the walk crosses a screen\'s edge', JSON.stringify([first.ScreenTileY, edge.ScreenTileY]));
  check(byKeys[2].state.GameMode === 5 && byKeys[3].state.GameMode === 1, 'keys: the inventory opens and closes',
        byKeys[2].state.GameMode + ' ' + byKeys[3].state.GameMode);

  for (const how of ['touch', 'pad']) {
    const run = await steppedRun(browser, url, how);
    if (how === 'touch') {
      const layout = await run.page.evaluate(() => {
        const r = (id) => document.getElementById(id).getBoundingClientRect();
        return { screen: r('screen'), pad: r('pad'), buttons: r('buttons'), w: innerWidth, h: innerHeight,
                 scrollW: document.documentElement.scrollWidth };
      });
      const inside = (b) => b.left >= 0 && b.top >= 0 && b.right <= layout.w + 0.5 && b.bottom <= layout.h + 0.5;
      check(inside(layout.screen) && Math.round(layout.screen.width) === layout.w && layout.scrollW <= layout.w,
            'touch at 390x844: the picture fits the width, nothing cut off', JSON.stringify(layout.screen));
      check(inside(layout.pad) && inside(layout.buttons) && layout.pad.top >= layout.screen.bottom - 0.5,
            'touch at 390x844: the pad and the buttons below the picture', JSON.stringify([layout.pad, layout.buttons]));
    }
    const seen = {};
    const got = await playRoute(run, async (name, r) => { seen[name] = await r.state(); });
    check(seen.swing.DownPressed === -1 && seen.swing.APressed === -1,
          how + ': the sword swings while the walk is held', JSON.stringify([seen.swing.DownPressed, seen.swing.APressed]));
    check(seen.held.DownPressed === -1 && seen.held.APressed === 0, how + ': held means held, let go means let go');
    for (let i = 0; i < byKeys.length; ++i) {
      const d = differing(got[i].pixels, byKeys[i].pixels);
      check(d === 0 && JSON.stringify(got[i].state) === JSON.stringify(byKeys[i].state),
            how + ': at ' + byKeys[i].name + ' the picture and the state are the keys\' run\'s',
            d + ' pixels differ' + (JSON.stringify(got[i].state) === JSON.stringify(byKeys[i].state) ? '' : ', the state differs'));
    }
    if (how === 'touch') {
      // No page gestures: a sideways swipe on the stage neither scrolls nor leaves the page.
      const before = run.page.url();
      const b = await run.page.locator('#view').boundingBox();
      await run.cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x: b.x + 20, y: b.y + 100, id: 5 }] });
      for (let x = 40; x < 380; x += 40)
        await run.cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: b.x + x, y: b.y + 100, id: 5 }] });
      await run.cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      await run.page.waitForTimeout(300);
      const css = await run.page.evaluate(() => [getComputedStyle(document.getElementById('stage')).touchAction,
        getComputedStyle(document.documentElement).overscrollBehaviorX, scrollX, scrollY]);
      check(run.page.url() === before && css[0] === 'none' && css[1] === 'none' && css[2] === 0 && css[3] === 0,
            'touch: a swipe on the stage is the game\'s (touch-action none, no overscroll)', JSON.stringify(css));
    } else {
      // The dead zone: a stick resting at 25% walks nobody; at 50% it walks; the pad unplugged
      // while held lets go.
      const stick = async (v) => {
        await run.page.evaluate((y) => { testPad.axes[1] = y; MW.pollPads(); }, v);
        await run.page.evaluate(() => MW.settled());
        await run.step(100);
        return (await run.state()).DownPressed;
      };
      const rest = await stick(0.25), pushed = await stick(0.5);
      await run.page.evaluate(() => { testPad.connected = false; window.dispatchEvent(new Event('gamepaddisconnected')); MW.pollPads(); });
      await run.page.evaluate(() => MW.settled());
      await run.step(100);
      const gone = (await run.state()).DownPressed;
      check(rest === 0 && pushed === -1 && gone === 0, 'pad: the stick\'s dead zone as the desktop\'s; unplugged, it lets go',
            [rest, pushed, gone].join(' '));
      await run.page.evaluate(() => { testPad.connected = true; window.dispatchEvent(new Event('gamepadconnected')); });
      await stick(0);
      const back = await stick(-1);
      check(back === 0 && (await run.state()).UpPressed === -1, 'pad: plugged in again, it plays again');
    }
    await run.close();
  }
  // Without touch the on-screen controls are not shown.
  const page = await browser.newPage();
  await page.goto(url + '?mute');
  await waitFor(page, () => window.MW && MW.frames.length > 0, null, 10000);
  check(!(await page.isVisible('#pad')) && !(await page.isVisible('#buttons')), 'without touch no on-screen controls');
  await page.close();
}

// 7. The keyboard: keys go to the game only while it runs and the picture has the focus; Tab
//    reaches Fit and Full screen, which work by keyboard; the key line says what applies; on the
//    end page Enter and Space press Play again.
async function keyboard(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1040 } });
  await page.goto(url + '?seed=7&mute');
  await waitFor(page, () => window.MW && MW.frames.length > 0, null, 10000);
  await page.waitForTimeout(200);
  const line = () => page.textContent('#keys');
  check((await line()).includes('Start on the title'), 'the key line at the title says to start', await line());
  await clickScreen(page, 500, 410);
  await page.waitForTimeout(400);
  check((await line()).includes('Arrows walk') && !(await line()).includes('title'), 'the key line in play names the keys',
        await line());
  const focusOf = () => page.evaluate(() => document.activeElement && document.activeElement.id);
  await page.keyboard.press('Tab');
  const first = await focusOf();
  await page.keyboard.press('Tab');
  const second = await focusOf();
  const reached = [first, second];
  for (let i = 0; i < 3 && !reached.includes('full'); ++i) { await page.keyboard.press('Tab'); reached.push(await focusOf()); }
  check(reached[0] === 'fit' && reached.includes('full'), 'Tab moves the focus from the picture to Fit and on to Full screen',
        reached.join(' '));
  check((await line()).includes('Click the picture'), 'away from the picture the key line says how to come back', await line());
  // Keys do not reach the game while a control has the focus; Space works the control.
  await page.focus('#fit');
  const before = await state(page);
  await page.keyboard.down('ArrowRight');
  await page.waitForTimeout(300);
  await page.keyboard.up('ArrowRight');
  await page.keyboard.press('Space');
  await page.waitForTimeout(300);
  const after = await state(page);
  check(after.GuyX === before.GuyX && after.RightPressed === 0, 'keys on a control do not reach the game',
        before.GuyX + ' -> ' + after.GuyX);
  check(await page.isChecked('#fit') && await focusOf() === 'fit', 'Space on Fit turns it on and keeps the focus there');
  await page.keyboard.press('Space');
  // Held in the picture, then Tab: the key is let go.
  await page.focus('#screen');
  await page.keyboard.down('ArrowRight');
  await page.waitForTimeout(200);
  await page.keyboard.press('Tab');
  await page.waitForTimeout(100);
  const held = await state(page);
  await page.keyboard.up('ArrowRight');
  check(held.RightPressed === 0, 'a key held when the focus leaves the picture is let go');
  await page.focus('#screen');
  await page.keyboard.press('q');
  await waitFor(page, () => MW.end !== null).catch(() => {});
  check(await focusOf() === 'again', 'the end page\'s Play again has the focus');
  for (const key of ['Enter', 'Space']) {
    await page.keyboard.press(key);
    const again = await waitFor(page, () => window.MW && MW.end === null && typeof _mw_state === 'function', null, 5000)
      .then(() => true, () => false);
    check(again, key + ' on Play again starts a new game');
    if (key === 'Enter') {
      await waitFor(page, () => window.MW && MW.frames.length > 0, null, 10000);
      await page.waitForTimeout(200);
      await clickScreen(page, 500, 410);
      await page.waitForTimeout(300);
      await page.keyboard.press('q');
      await waitFor(page, () => MW.end !== null).catch(() => {});
    }
  }
  await page.close();
}

// 8. Away: the tab hidden or the window's focus gone: no frames, the sound paused, the game's clock
//    stopped; on return play goes on from the same frame.
async function awayPause(browser, url) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 1040 } });
  await page.goto(url + '?seed=7');
  await waitFor(page, () => window.MW && MW.frames.length > 0, null, 10000);
  await page.waitForTimeout(300);
  await clickScreen(page, 500, 410);  // the gesture starts the sound
  await page.waitForTimeout(500);
  for (const [what, leave, back] of [
    ['the tab hidden', () => { Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
                               document.dispatchEvent(new Event('visibilitychange')); },
     () => { delete document.visibilityState; document.dispatchEvent(new Event('visibilitychange')); }],
    ['the window without the focus', () => { window.dispatchEvent(new Event('focus')); window.dispatchEvent(new Event('blur')); },
     () => window.dispatchEvent(new Event('focus'))]]) {
    await page.keyboard.down('ArrowRight');
    await page.waitForTimeout(150);
    const frames0 = await page.evaluate(() => MW.starts.length);
    await page.evaluate(leave);
    await page.waitForTimeout(200);  // what was under way at the moment of leaving has ended
    const gone = await page.evaluate(() => ({ starts: MW.starts.length, clock: MW.now(), audio: MW.audioState(),
                                               away: MW.away(), state: UTF8ToString(_mw_state()), sleeps: MW.sleeps }));
    await page.waitForTimeout(1500);
    const still = await page.evaluate(() => ({ starts: MW.starts.length, clock: MW.now(), audio: MW.audioState(),
                                                state: UTF8ToString(_mw_state()), sleeps: MW.sleeps }));
    await page.keyboard.up('ArrowRight');
    check(still.sleeps === gone.sleeps, what + ': the game takes no turns while away', (still.sleeps - gone.sleeps) + ' sleeps');
    check(gone.away && still.starts === gone.starts && still.state === gone.state && frames0 > 0,
          what + ': no frames while away', (still.starts - gone.starts) + ' frames' +
          JSON.stringify(await page.evaluate((n) => [MW.starts.slice(n - 2), MW.awayFrom()], gone.starts)));
    check(still.clock === gone.clock, what + ': the game\'s clock stands still', (still.clock - gone.clock) + ' ms');
    check(still.audio === 'suspended', what + ': the sound is paused', still.audio);
    await page.evaluate(back);
    await page.waitForTimeout(400);
    const on = await page.evaluate(() => ({ starts: MW.starts.length, clock: MW.now(), audio: MW.audioState(), away: MW.away() }));
    check(!on.away && on.starts > still.starts && on.clock - still.clock < 600 && on.audio === 'running',
          what + ': back, play goes on from the same frame with its sound',
          JSON.stringify({ frames: on.starts - still.starts, clock: on.clock - still.clock, audio: on.audio }));
  }
  await page.close();
}

// 9. Small and landscape windows: the bar's controls and the whole picture are always seen.
async function layouts(browser, url) {
  const sizes = [[844, 390, true], [390, 844, true], [320, 568, true], [568, 320, true], [320, 320, false],
                 [1024, 700, false], [640, 360, false]];
  for (const [w, h, touch] of sizes) {
    const context = await browser.newContext({ viewport: { width: w, height: h }, hasTouch: touch, isMobile: touch });
    const page = await context.newPage();
    await page.goto(url + '?mute');
    await waitFor(page, () => window.MW && MW.frames.length > 0, null, 10000);
    await page.waitForTimeout(150);
    const r = await page.evaluate(() => {
      const box = (id) => { const b = document.getElementById(id).getBoundingClientRect();
                            return { l: b.left, t: b.top, r: b.right, b: b.bottom, w: b.width, h: b.height }; };
      const out = { screen: box('screen'), bar: box('bar') };
      for (const id of ['fit', 'full', 'mute', 'volume', 'pad', 'buttons'])
        if (document.getElementById(id).getClientRects().length) out[id] = box(id);
      return out;
    });
    const inside = (b) => b && b.l >= -0.5 && b.t >= -0.5 && b.r <= w + 0.5 && b.b <= h + 0.5 && b.w > 0;
    const apart = (a, b) => a.r <= b.l + 0.5 || b.r <= a.l + 0.5 || a.b <= b.t + 0.5 || b.b <= a.t + 0.5;
    const controls = ['fit', 'full', 'mute', 'volume'].concat(touch ? ['pad', 'buttons'] : []);
    const bad = controls.filter((c) => !inside(r[c]) || !apart(r[c], r.screen));
    const ratio = r.screen.w / r.screen.h;
    check(bad.length === 0 && inside(r.screen) && Math.abs(ratio - 4 / 3) < 0.02 && r.screen.t >= r.bar.b - 0.5,
          'at ' + w + 'x' + h + (touch ? ' with touch' : '') + ' the controls and the whole picture are seen',
          'hidden or covered: ' + bad.join(' ') + ' ' + JSON.stringify(r.screen));
    if (!touch && h < 480) {  // the fit's picture is never larger than the space either
      await page.check('#fit');
      await page.waitForTimeout(200);
      const f = await page.evaluate(() => { const b = document.getElementById('screen').getBoundingClientRect();
                                            return { l: b.left, t: b.top, r: b.right, b: b.bottom, w: b.width }; });
      check(inside(f), 'at ' + w + 'x' + h + ' with Fit the whole picture is seen', JSON.stringify(f));
    }
    await context.close();
  }
}

// 10. Remembered: Fit, mute and volume in the page's storage; Fit the default in full screen.
async function remembered(browser, url) {
  const context = await browser.newContext({ viewport: { width: 1400, height: 1040 } });
  const page = await context.newPage();
  await page.goto(url);
  await waitFor(page, () => window.MW && MW.frames.length > 0, null, 10000);
  check(!(await page.isChecked('#fit')) && !(await page.isChecked('#mute')), 'at first Fit and mute are off');
  await page.click('#full');
  await page.waitForTimeout(400);
  const full = await page.evaluate(() => document.fullscreenElement !== null);
  check(full && await page.isChecked('#fit'), 'in full screen Fit is on by default');
  await page.uncheck('#fit');  // turned off in full screen: remembered for full screen
  await page.evaluate(() => document.exitFullscreen());
  await page.waitForTimeout(300);
  await page.check('#fit');
  await page.check('#mute');
  await page.fill('#volume', '40');
  await page.reload();
  await waitFor(page, () => window.MW && MW.frames.length > 0, null, 10000);
  await page.waitForTimeout(200);
  const got = await page.evaluate(() => ({ fit: document.getElementById('fit').checked, mute: document.getElementById('mute').checked,
                                           volume: document.getElementById('volume').value, gain: MW.masterGain(),
                                           width: document.getElementById('screen').width }));
  check(got.fit && got.mute && got.volume === '40' && got.gain === 0 && got.width !== 640,
        'Fit, mute and volume are remembered across a reload', JSON.stringify(got));
  await page.uncheck('#mute');
  const gain = await page.evaluate(() => MW.masterGain());
  await page.fill('#volume', '100');
  const loudest = await page.evaluate(() => MW.masterGain());
  check(gain > 0 && Math.abs(gain / loudest - 0.4) < 1e-6, 'the remembered volume sets the sound\'s level',
        gain + ' against ' + loudest + ' at 100');
  await page.click('#full');
  await page.waitForTimeout(400);
  check(!(await page.isChecked('#fit')), 'Fit turned off in full screen stays off there');
  await context.close();
}

// 11. Loading: a progress bar on a slow connection; the page's files kept by its service worker so
//     that it plays offline after one visit; a missing file said on the page.
async function loadingAndOffline(browser, url, missingUrl) {
  const context = await browser.newContext();
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  // 8 Mbit/s: slow enough to see the bar, quick enough for the test.
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 40, downloadThroughput: 1e6,
                                                       uploadThroughput: 1e6 });
  await page.goto(url);
  const seen = [];
  for (let i = 0; i < 40; ++i) {
    const p = await page.evaluate(() => ({ shown: !document.getElementById('loading').hidden,
                                           value: document.getElementById('progress').value,
                                           text: document.getElementById('loaded').textContent }));
    if (p.shown) seen.push(p.value);
    if (await page.evaluate(() => window.MW !== undefined && MW.frames.length > 0)) break;
    await page.waitForTimeout(100);
  }
  const rising = seen.some((v) => v > 0 && v < 1) && seen.every((v, i) => i === 0 || v >= seen[i - 1]);
  check(seen.length >= 3 && rising, 'on a slow connection a progress bar fills while the page loads',
        seen.map((v) => v.toFixed(2)).join(' '));
  await waitFor(page, () => window.MW && MW.frames.length > 0, null, 20000);
  await cdp.send('Network.emulateNetworkConditions', { offline: false, latency: 0, downloadThroughput: -1,
                                                       uploadThroughput: -1 });
  const head = await page.evaluate(() => ({
    manifest: document.querySelector('link[rel=manifest]').href, icon: document.querySelector('link[rel=icon]').href,
    description: document.querySelector('meta[name=description]').content, title: document.title }));
  const manifest = await (await page.request.get(head.manifest)).json();
  const icon = await page.request.get(head.icon);
  check(head.title === 'Moss Warden' && head.description.length > 20 && manifest.name === 'Moss Warden' &&
        manifest.icons.some((i) => i.sizes === '256x256') && icon.ok() && (await icon.body())[1] === 0x50,
        'the page has a title, a description, a manifest with the icon, and a favicon');
  // The service worker keeps the page's files; offline, the page plays from them.
  await waitFor(page, () => navigator.serviceWorker.ready.then((r) => r.active !== null), null, 10000);
  await waitFor(page, async () => (await caches.keys()).some((k) => k.startsWith('mosswarden-')), null, 10000);
  await context.setOffline(true);
  await page.reload();
  const offline = await waitFor(page, () => window.MW && MW.frames.length > 0, null, 10000).then(() => true, () => false);
  check(offline, 'after one visit the page plays offline');
  await context.setOffline(false);
  await context.close();
  // A folder without the game's data: the page says so instead of a black canvas.
  const bare = await browser.newPage();
  await bare.goto(missingUrl);
  const said = await waitFor(bare, () => !document.getElementById('notice').hidden &&
                             document.getElementById('notice').textContent, null, 5000).catch(() => '');
  check(said.includes('mosswarden.data') && said.includes('404') && !(await bare.isVisible('#screen')),
        'without mosswarden.data the page says so', said);
  await bare.close();
}

// 12. Clean to publish: the folder holds only the page's files; the page runs under the strict
//     policy (no inline script, style or handler) and from a sub-path.
async function publish(browser, url) {
  const files = fs.readdirSync(webDir).sort();
  const want = ['boot.js', 'icon-128.png', 'icon-256.png', 'icon-48.png', 'index.html', 'mosswarden.data', 'mosswarden.js',
                'mosswarden.wasm', 'mosswarden.webmanifest', 'page.css', 'sw.js'];
  check(JSON.stringify(files) === JSON.stringify(want), 'the page\'s folder holds only the page\'s files', files.join(' '));
  const html = fs.readFileSync(path.join(webDir, 'index.html'), 'utf8');
  check(!/<script>|<style|\son[a-z]+=|style=/i.test(html), 'index.html has no inline script, style or handler');
  const page = await browser.newPage();
  const violations = [];
  page.on('console', (m) => { if (/Content Security Policy|Refused to/i.test(m.text())) violations.push(m.text()); });
  const answer = await page.goto(url + '?seed=7');
  await waitFor(page, () => window.MW && MW.frames.length > 0, null, 10000);
  await page.waitForTimeout(300);
  await clickScreen(page, 500, 410);
  await page.waitForTimeout(500);
  const playing = (await state(page)).GameMode === 1;
  check(new URL(url).pathname === '/games/mosswarden/' && answer.headers()['content-security-policy'].includes("script-src 'self' 'wasm-unsafe-eval'") &&
        playing && violations.length === 0, 'served from /games/mosswarden/ under the strict policy the page plays with no violation',
        violations.join(' | '));
  await page.close();
}

// 13. Firefox (Debian's firefox-esr, headless, through its own remote protocol): the title and the
//     played frames of a scripted run in the very pixels of the desktop's, which Chromium's are
//     (1), and the title of a real game on its canvas.
async function firefox(url, nativeShots) {
  let ff = null;
  try {
    ff = await Firefox.launch();
  } catch (e) {
    check(false, 'Firefox starts headless', e.message);
    return;
  }
  try {
    const shot = async (expr) => {
      const b64 = await ff.run('const d = ' + expr + '; if (!d) return null; let s = ""; for (let i = 0; i < d.length; i += 8192) ' +
                               's += String.fromCharCode.apply(null, d.subarray(i, i + 8192)); return btoa(s);');
      return b64 === null ? null : new Uint8Array(Buffer.from(b64, 'base64'));
    };
    await ff.goto(url + '?script=overlays.txt&seed=7');
    await ff.waitFor('return window.MW && MW.end !== null', 60000);
    for (const name of ['overlays-title.png', 'overlays-play.png', 'overlays-inventory.png', 'overlays-help.png']) {
      const got = await shot('MW.shots[' + JSON.stringify(name) + ']');
      const want = readPNG(path.join(nativeShots, name)).rgba;
      check(got !== null && differing(got, want) === 0, 'Firefox: ' + name + ' is the desktop\'s and Chromium\'s',
            got === null ? 'no shot' : differing(got, want) + ' pixels differ');
    }
    await ff.goto(url + '?seed=7&mute');
    const title = readPNG(path.join(nativeShots, 'overlays-title.png')).rgba;
    const want = fnv(title);
    const seen = await ff.waitFor('if (!window.MW || MW.frames.length === 0) return false; const d = document.getElementById("screen")' +
      '.getContext("2d").getImageData(0, 0, 640, 480).data; let h = 0x811c9dc5; for (let i = 0; i < d.length; ++i) ' +
      'h = Math.imul(h ^ d[i], 0x01000193) >>> 0; return h === ' + want + ';', 10000).then(() => true, () => false);
    check(seen, 'Firefox: a real game shows the title on its canvas');
  } catch (e) {
    check(false, 'Firefox: the checks ran to their end', e.message);
  } finally {
    await ff.close();
  }
}

// 14. Idle: at the title, muted or without music as with them, the game sleeps between its frames
//     instead of turning the page over and over.
async function idle(browser, url) {
  for (const q of ['', '&mute', '&nomusic']) {
    const page = await browser.newPage();
    await page.goto(url + '?seed=7' + q);
    await waitFor(page, () => window.MW && MW.frames.length > 0, null, 10000);
    await page.waitForTimeout(1000);
    const s0 = await page.evaluate(() => MW.sleeps);
    await page.waitForTimeout(1000);
    const turns = (await page.evaluate(() => MW.sleeps)) - s0;
    await clickScreen(page, 500, 410);
    await page.waitForTimeout(400);
    const playing = (await state(page)).GameMode === 1;
    check(turns < 150 && playing, 'at the title' + (q ? ' with ' + q.slice(1) : '') + ' the game sleeps until it is due',
          turns + ' sleeps in a second' + (playing ? '' : ', and Start did not start the game'));
    await page.close();
  }
}

// 15. A new build replaces what the service worker kept: the page's folder gets a new build (a new
//     name in sw.js, a changed file); after the next visits the browser holds only the new cache,
//     with the new file, and plays.
async function update(browser) {
  const dir = path.join(work, 'site');
  fs.cpSync(webDir, dir, { recursive: true });
  const site = await new Promise((resolve) => serve(dir, 0, (s, u) => resolve({ s, u }), { prefix: '/games/mosswarden/' }));
  const context = await browser.newContext();
  const page = await context.newPage();
  try {
    await page.goto(site.u);
    await waitFor(page, () => window.MW && MW.frames.length > 0, null, 10000);
    await waitFor(page, () => navigator.serviceWorker.ready.then((r) => r.active.state === 'activated'), null, 10000);
    const first = await page.evaluate(() => caches.keys());
    const sw = fs.readFileSync(path.join(dir, 'sw.js'), 'utf8');
    fs.writeFileSync(path.join(dir, 'sw.js'), sw.replace(/const kBuild = '[^']*'/, "const kBuild = 'next-build'"));
    fs.appendFileSync(path.join(dir, 'page.css'), '\n/* the next build */\n');
    let keys = [];
    for (let i = 0; i < 4 && !(keys.length === 1 && keys[0] === 'mosswarden-next-build'); ++i) {
      await page.goto(site.u);
      await waitFor(page, () => window.MW && MW.frames.length > 0, null, 10000);
      keys = await waitFor(page, async () => { const k = await caches.keys(); return k.includes('mosswarden-next-build') && k.length === 1 ? k : false; },
                           null, 3000).catch(() => page.evaluate(() => caches.keys()));
    }
    const css = await page.evaluate(async () => {
      const r = await (await caches.open('mosswarden-next-build')).match('page.css');
      return r ? r.text() : '';
    });
    check(first[0] !== 'mosswarden-next-build' && keys.length === 1 && keys[0] === 'mosswarden-next-build' &&
          css.includes('the next build'), 'a new build replaces the files the page kept', JSON.stringify([first, keys]));
  } finally {
    await context.close();
    site.s.close();
  }
}

serve(webDir, 0, async (server, url) => {  // served from a sub-path, under the page's policy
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
    const bare = await new Promise((resolve) => serve(webDir, 0, (s, u) => resolve({ s, u }),
                                                      { prefix: '/games/mosswarden/', refuse: ['mosswarden.data'] }));
    const sections = {
      scripted: () => scriptedRuns(browser, url),
      input: () => realInput(browser, url, path.join(work, 'overlays')),
      missing: () => missingFiles(browser, url),
      features: () => missingFeatures(browser, url),
      fit: () => fitMode(browser, url),
      publish: () => publish(browser, url),
      keyboard: () => keyboard(browser, url),
      away: () => awayPause(browser, url),
      layouts: () => layouts(browser, url),
      remembered: () => remembered(browser, url),
      touch: () => touchAndPad(browser, url),
      loading: () => loadingAndOffline(browser, url, bare.u),
      firefox: () => firefox(url, path.join(work, 'overlays')),
      idle: () => idle(browser, url),
      update: () => update(browser),
    };
    // --only NAME[,NAME...] runs those sections (the scripted runs first, which the others' shots need).
    const only = process.argv.indexOf('--only') > 0 ? process.argv[process.argv.indexOf('--only') + 1].split(',') : null;
    for (const [name, run] of Object.entries(sections))
      if (!only || only.includes(name) || (name === 'scripted' && (only.includes('input') || only.includes('firefox'))))
        await run();
    bare.s.close();
  } catch (e) {
    check(false, 'the browser test ran to its end', e.stack || String(e));
  } finally {
    if (browser) await browser.close();
    server.close();
    fs.rmSync(work, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'browser test: all passed' : 'browser test: ' + failures + ' failed');
  process.exit(failures === 0 ? 0 : 1);
}, { prefix: '/games/mosswarden/' });
