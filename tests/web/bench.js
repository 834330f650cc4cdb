// Figures of the browser build in the system's headless Chromium, beside their budgets: the time to
// the title, the frame intervals while playing, the CPU of all the browser's processes at the title
// and while playing with sound, the tune's restart at its end, and the page's sizes.
//   node bench.js [--web DIR] [--play SECONDS]   (defaults: build-web, 65: past the tune's end)
// Exit status 3 when a budget is over.
'use strict';
const { chromium } = require('playwright-core');
const fs = require('fs');
const path = require('path');
const { serve } = require('./serve.js');

const root = path.resolve(__dirname, '..', '..');
const at = (name) => process.argv.indexOf(name);
const webDir = at('--web') > 0 ? path.resolve(process.argv[at('--web') + 1]) : path.join(root, 'build-web');
const playSeconds = at('--play') > 0 ? Number(process.argv[at('--play') + 1]) : 65;
const kTicks = 100;  // clock ticks a second in /proc/PID/stat

let over = 0;
function line(what, figure, unit, limit, kind) {
  const ok = kind === 'max' ? figure <= limit : figure >= limit;
  if (!ok) over++;
  console.log('  ' + what.padEnd(58) + figure.toFixed(2).padStart(9) + ' ' + unit.padEnd(3) +
              ' (budget ' + (kind === 'max' ? '<= ' : '>= ') + limit + ')  ' + (ok ? 'ok' : 'OVER'));
}

// CPU ticks of every process under `pid` (the browser's, under this script), not `pid` itself;
// `byType` gets them by Chromium's process type (--type=renderer, gpu-process, utility; browser).
function treeTicks(pid, byType) {
  const parent = new Map(), ticks = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + d + '/stat', 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parent.set(Number(d), Number(f[1]));
      ticks.set(Number(d), Number(f[11]) + Number(f[12]));
    } catch (e) { /* gone meanwhile */ }
  }
  let sum = 0;
  for (const [p, t] of ticks) {
    let q = p;
    while (q && q !== pid) q = parent.get(q);
    if (q === pid && p !== pid) {
      sum += t;
      if (byType) {
        let type = 'browser';
        try {
          const m = fs.readFileSync('/proc/' + p + '/cmdline', 'latin1').split(/[\0 ]/).find((a) => a.startsWith('--type='));
          if (m) type = m.slice(7);
        } catch (e) { /* gone */ }
        byType[type] = (byType[type] || 0) + t;
      }
    }
  }
  return sum;
}
// The browser's CPU over `seconds`, in % of a core; `parts` gets it by process type.
async function cpuPercent(pid, page, seconds, parts = {}) {
  const before = {}, after = {};
  const t0 = treeTicks(pid, before), w0 = Date.now();
  await page.waitForTimeout(seconds * 1000);
  const t1 = treeTicks(pid, after), wall = (Date.now() - w0) / 1000;
  for (const k of Object.keys(after)) parts[k] = ((after[k] - (before[k] || 0)) / kTicks / wall * 100);
  return (t1 - t0) / kTicks / wall * 100;
}
const partsText = (parts) => Object.keys(parts).sort().map((k) => k + ' ' + parts[k].toFixed(1)).join(', ');

serve(webDir, 0, async (server, url) => {
  const browser = await chromium.launch({
    executablePath: process.env.MW_CHROMIUM || '/usr/bin/chromium', headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update',
           '--disable-sync', '--disable-quic', '--autoplay-policy=document-user-activation-required'],
    chromiumSandbox: process.getuid() !== 0,
  });
  const pid = process.pid;
  try {
    const page = await browser.newPage({ viewport: process.env.MW_BENCH_SMALL ? { width: 700, height: 540 } : { width: 1400, height: 1040 } });
    await page.goto(url + (process.env.MW_BENCH_QUERY || ''));
    const titleAt = await page.waitForFunction(() => MW.frames.length > 0 ? MW.frames[0] : false, null,
                                               { polling: 10, timeout: 10000 }).then((h) => h.jsonValue());
    await page.waitForTimeout(3000);  // past the start-up's work (compiling, decoding the tune)
    const titleParts = {};
    const titleCpu = await cpuPercent(pid, page, 10, titleParts);

    const box = await page.locator('#screen').boundingBox();
    await page.mouse.click(box.x + 500 * box.width / 640, box.y + 410 * box.height / 480, { delay: 40 });
    await page.waitForTimeout(500);
    const firstFrame = await page.evaluate(() => MW.frames.length);
    const firstStart = await page.evaluate(() => MW.starts.length);
    // Walk about: left and right, a swing now and then, for the whole play.
    let walking = true;
    const walk = async () => {
      const keys = ['ArrowRight', 'ArrowLeft', 'ArrowDown', 'ArrowUp'];
      for (let i = 0; walking; ++i) {
        await page.keyboard.down(keys[i % 4]);
        await page.waitForTimeout(600);
        await page.keyboard.up(keys[i % 4]);
        await page.keyboard.down('a');
        await page.waitForTimeout(60);
        await page.keyboard.up('a');
        await page.waitForTimeout(200);
      }
    };
    const playing = walk();
    const playParts = {};
    const playCpu = await cpuPercent(pid, page, playSeconds, playParts);
    walking = false;
    await playing;
    const frames = await page.evaluate((from) => MW.frames.slice(from), firstFrame);
    const starts = await page.evaluate((from) => MW.starts.slice(from), firstStart);
    const tuneLog = await page.evaluate(() => MW.tuneLog);
    const sounds = await page.evaluate(() => MW.soundLog.length);

    // The frame intervals, as the desktop's figures take them: from one frame's start (the end of
    // its wait) to the next's; and, for comparison, from one shown picture to the next.
    const gaps = (times) => {
      const out = [];
      for (let i = 1; i < times.length; ++i) out.push(times[i] - times[i - 1]);
      return out;
    };
    const intervals = gaps(starts), shownGaps = gaps(frames);
    const share = (list, lo, hi) => list.filter((d) => d >= lo && d <= hi).length / Math.max(1, list.length) * 100;
    const spread = (list) => {
      const sorted = list.slice().sort((a, b) => a - b);
      const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))].toFixed(2);
      return 'min ' + at(0) + ', p1 ' + at(0.01) + ', median ' + at(0.5) + ', p99 ' + at(0.99) + ', max ' +
             at(1) + ' ms';
    };
    const size = (f) => fs.statSync(path.join(webDir, f)).size;
    console.log('browser build, headless Chromium (' + intervals.length + ' frames, ' + sounds + ' sounds played)');
    line('page start to the title (ms)', titleAt, 'ms', 1000, 'max');
    line('frame intervals within 30..36 ms while playing', share(intervals, 30, 36), '%', 99, 'min');
    console.log('    frame starts: ' + spread(intervals));
    console.log('    pictures shown: ' + share(shownGaps, 30, 36).toFixed(2) + ' % within 30..36 ms; ' + spread(shownGaps));
    line('CPU of the browser at the title (% of a core)', titleCpu, '%', 5, 'max');
    console.log('    by process: ' + partsText(titleParts));
    line('CPU of the browser while playing with sound (% of a core)', playCpu, '%', 15, 'max');
    console.log('    by process: ' + partsText(playParts));
    const restart = tuneLog.find((t) => t.lastEnd >= 0);
    if (restart) line('tune restart after its end (ms)', (restart.at - restart.lastEnd) * 1000, 'ms', 30, 'max');
    else console.log('  the tune did not reach its end in ' + playSeconds + ' s of play');
    line('wasm and js (KB)', (size('mosswarden.wasm') + size('mosswarden.js')) / 1024, 'KB', 1024, 'max');
    line('data (KB)', size('mosswarden.data') / 1024, 'KB', 4096, 'max');
  } finally {
    await browser.close();
    server.close();
  }
  process.exit(over ? 3 : 0);
});
