// Figures of the browser build in the system's headless Chromium, beside their budgets: the time to
// the title, the frame intervals while playing, the CPU of all the browser's processes at the title
// and while playing with sound, the renderer's memory, the tune's restart at its end, and the
// page's sizes; and, in the same run, the desktop game's CPU (with its X server, Xvfb) at the title
// and while playing the same walk, for comparison. The game has a fixed seed and walks a square
// that keeps the hero alive; a run in which the game is not playing to the end (the hero fell, the
// game ended) is a failure of the bench (exit 1), with no figures.
//   node bench.js [--web DIR] [--native PROGRAM] [--play SECONDS]
//   (defaults: build-web, no desktop run, 65 s: past the tune's end)
// MW_BENCH_DISPLAY names the X display for the desktop's run (default :97); MW_BENCH_SMALL=1 a
// 700x540 window, MW_BENCH_FIT=1 the picture in Fit, MW_BENCH_QUERY more address options. Exit
// status 3 when a budget is over.
'use strict';
const { chromium } = require('playwright-core');
const fs = require('fs');
const path = require('path');
const { spawn, execFileSync } = require('child_process');
const { serve } = require('./serve.js');

const root = path.resolve(__dirname, '..', '..');
const at = (name) => process.argv.indexOf(name);
const webDir = at('--web') > 0 ? path.resolve(process.argv[at('--web') + 1]) : path.join(root, 'build-web');
const playSeconds = at('--play') > 0 ? Number(process.argv[at('--play') + 1]) : 65;
const native = at('--native') > 0 ? path.resolve(process.argv[at('--native') + 1]) : '';
const kSeed = 1;
// The title's Start that the walk begins from, in the picture (the desktop's bench clicks it too).
const kStart = [150, 410];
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
// CPU ticks of the processes `pids` (all their threads).
function ticksOf(pids) {
  let sum = 0;
  for (const p of pids) {
    const stat = fs.readFileSync('/proc/' + p + '/stat', 'utf8');
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    sum += Number(f[11]) + Number(f[12]);
  }
  return sum;
}
// The memory of the page's renderer under `pid` (the renderer with the most private memory; the
// others hold no page), in MB: { rss, private, pss } from /proc (shared libraries count in rss).
function rendererMB(pid) {
  let best = { rss: 0, private: 0, pss: 0 };
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const cmd = fs.readFileSync('/proc/' + d + '/cmdline', 'latin1').split(/[\0 ]/);
      if (!cmd.includes('--type=renderer')) continue;
      let q = Number(d);
      while (q && q !== pid) q = Number(fs.readFileSync('/proc/' + q + '/stat', 'utf8').split(') ')[1].split(' ')[1]);
      if (q !== pid) continue;
      const r = fs.readFileSync('/proc/' + d + '/smaps_rollup', 'utf8');
      const kb = (k) => Number((new RegExp('^' + k + ':\\s+(\\d+)', 'm').exec(r) || [0, 0])[1]);
      const m = { rss: kb('Rss') / 1024, private: (kb('Private_Clean') + kb('Private_Dirty')) / 1024, pss: kb('Pss') / 1024 };
      if (m.private > best.private) best = m;
    } catch (e) { /* gone */ }
  }
  return best;
}
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The desktop game in a real window under Xvfb, its sound mixed into SDL's silent driver: its CPU
// and its X server's at the title and while walking the same square, in % of a core.
async function desktop() {
  const display = process.env.MW_BENCH_DISPLAY || ':97';
  const n = display.slice(1);
  if (fs.existsSync('/tmp/.X11-unix/X' + n) || fs.existsSync('/tmp/.X' + n + '-lock'))
    throw new Error('display ' + display + ' is taken; set MW_BENCH_DISPLAY to a free one');
  const work = fs.mkdtempSync(path.join(require('os').tmpdir(), 'mw-bench-'));
  const xvfb = spawn('Xvfb', [display, '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], { stdio: 'ignore' });
  let game = null;
  try {
    for (let i = 0; i < 50 && !fs.existsSync('/tmp/.X11-unix/X' + n); ++i) await sleep(100);
    const env = Object.assign({}, process.env, { DISPLAY: display, SDL_AUDIODRIVER: 'dummy', XDG_CONFIG_HOME: work,
                                                 XDG_STATE_HOME: work });
    game = spawn(native, ['--seed', String(kSeed), '--no-journal'], { env, stdio: 'ignore', cwd: work });
    const xdo = (...a) => execFileSync('xdotool', a, { env });
    await sleep(3000);
    const cpu = async (secs) => {
      const t0 = ticksOf([game.pid, xvfb.pid]), w0 = Date.now();
      await sleep(secs * 1000);
      return (ticksOf([game.pid, xvfb.pid]) - t0) / kTicks / ((Date.now() - w0) / 1000) * 100;
    };
    const title = await cpu(10);
    // Full screen at 1280x1024: the picture twice its size at (0, 32).
    xdo('mousemove', String(kStart[0] * 2), String(32 + kStart[1] * 2), 'click', '1');
    await sleep(500);
    let walking = true;
    const walk = (async () => {
      const keys = ['Right', 'Down', 'Left', 'Up'];
      for (let i = 0; walking; ++i) {
        xdo('keydown', keys[i % 4]); await sleep(600); xdo('keyup', keys[i % 4]);
        xdo('keydown', 'a'); await sleep(60); xdo('keyup', 'a'); await sleep(200);
      }
    })();
    const playing = await cpu(Math.min(playSeconds, 30));
    walking = false;
    await walk;
    return { title, playing };
  } finally {
    if (game) game.kill();
    xvfb.kill();
    fs.rmSync(work, { recursive: true, force: true });
  }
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
    await page.goto(url + '?seed=' + kSeed + (process.env.MW_BENCH_QUERY || ''));
    let titleAt = 0;
    for (let i = 0; i < 1000 && !titleAt; ++i) {
      titleAt = await page.evaluate(() => window.MW && MW.frames.length > 0 ? MW.frames[0] : 0);
      if (!titleAt) await sleep(10);
    }
    await page.waitForTimeout(3000);  // past the start-up's work (compiling, decoding the tune)
    const titleParts = {};
    const titleCpu = await cpuPercent(pid, page, 10, titleParts);

    if (process.env.MW_BENCH_FIT) {  // the picture drawn at the page's pixels by the game (Fit)
      await page.check('#fit');
      await page.waitForTimeout(300);
    }
    const box = await page.locator('#screen').boundingBox();
    await page.mouse.click(box.x + kStart[0] * box.width / 640, box.y + kStart[1] * box.height / 480, { delay: 40 });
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
    // The game must be playing all along: a fallen hero or an ended game measures something else.
    let stopped = '';
    const watch = setInterval(async () => {
      const s = await page.evaluate(() => MW.end !== null ? 'ended' : JSON.parse(UTF8ToString(_mw_state()))).catch(() => 'gone');
      if (stopped) return;
      if (typeof s === 'string') stopped = 'the game ' + s;
      else if (s.HP <= 0) stopped = 'the hero fell';
      else if (s.GameMode !== 1) stopped = 'the game left play (mode ' + s.GameMode + ')';
    }, 500);
    const playStart = Date.now();
    const playParts = {};
    const playCpu = await cpuPercent(pid, page, playSeconds, playParts);
    clearInterval(watch);
    const memory = rendererMB(pid);
    walking = false;
    await playing;
    if (stopped) {
      console.log('bench: not a figure: ' + stopped + ' within ' + playSeconds + ' s of play (seed ' + kSeed + ')');
      process.exitCode = 1;
      return;
    }
    const desk = native ? await desktop() : null;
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
    line('CPU of the browser at the title (% of a core)', titleCpu, '%', 1.5, 'max');
    console.log('    by process: ' + partsText(titleParts));
    line('CPU of the browser while playing with sound (% of a core)', playCpu, '%', 6, 'max');
    console.log('    by process: ' + partsText(playParts));
    line('private memory of the page\'s renderer while playing (MB)', memory.private, 'MB', 100, 'max');
    console.log('    its resident set ' + memory.rss.toFixed(1) + ' MB (with the shared libraries), proportional ' +
                memory.pss.toFixed(1) + ' MB');
    if (desk) {
      console.log('  the desktop game with its X server, in the same run:');
      console.log('    at the title ' + desk.title.toFixed(2) + ' % of a core (the browser ' + (titleCpu / desk.title).toFixed(1) +
                  'x), playing ' + desk.playing.toFixed(2) + ' % (the browser ' + (playCpu / desk.playing).toFixed(1) + 'x)');
    }
    const restart = tuneLog.find((t) => t.lastEnd >= 0);
    if (restart) line('tune restart after its end (ms)', (restart.at - restart.lastEnd) * 1000, 'ms', 30, 'max');
    else console.log('  the tune did not reach its end in ' + playSeconds + ' s of play');
    line('wasm and js (KB)', (size('mosswarden.wasm') + size('mosswarden.js')) / 1024, 'KB', 1024, 'max');
    line('data (KB)', size('mosswarden.data') / 1024, 'KB', 4096, 'max');
  } finally {
    await browser.close();
    server.close();
  }
  process.exit(process.exitCode || (over ? 3 : 0));
});
