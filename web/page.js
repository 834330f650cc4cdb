// The page's side of the browser build (joined to the front of mosswarden.js): the canvas and its
// scaling, the keyboard, mouse, touch controls and gamepads queued for the game's pump, the pause
// while the page is away, WebAudio for the eight sound slots and the tune, the in-page message box,
// the end-of-game page, the remembered Fit, mute and volume, and hooks that tests read (MW.shots,
// MW.soundLog, MW.boxes, MW.end) or drive (MW.step under ?clock=step, MW.pollPads).
var MW = (function () {
  'use strict';
  const canvas = document.getElementById('screen');
  const view = document.getElementById('view');
  const keyLine = document.getElementById('keys');
  const params = new URLSearchParams(window.location.search);
  // Desynchronized: the canvas's changes go to the screen without waiting on the page's own
  // drawing, which costs the browser less at 33 changes a second.
  const ctx2d = canvas.getContext('2d', { alpha: false, desynchronized: true });
  let image = null;  // the game's picture in the wasm heap, as the canvas takes it
  let picture = null;  // the 640x480 picture's RGBA in the heap: [address, width, height]

  // ---- What the page remembers (its own storage; nothing when the browser keeps none) ----
  function recall(name, fallback) {
    try {
      const v = window.localStorage.getItem('mosswarden.' + name);
      return v === null ? fallback : v;
    } catch (e) { return fallback; }
  }
  function remember(name, value) {
    try { window.localStorage.setItem('mosswarden.' + name, String(value)); } catch (e) { /* none kept */ }
  }

  // ---- The game's clock: the page's, less the time away; or stepped by a test ----
  const stepped = params.get('clock') === 'step';
  let stepNow = 0;  // the stepped clock, in ms
  let away = false, awayFrom = 0, awayTotal = 0;
  function now() {
    if (stepped) return stepNow;
    return (away ? awayFrom : performance.now()) - awayTotal;
  }

  // ---- The game's state, as the page shows it ----
  const kModePlaying = 1, kModeTitle = 2, kModeInventory = 5;
  let mode = 0;          // the game's mode (0 until its first picture)
  let running = false;   // the game runs (from its start until it ends)
  const touchDevice = document.documentElement.classList.contains('touchscreen');
  function showKeys() {
    let text;
    if (!running) text = 'Loading...';
    else if (mode === kModeTitle) text = touchDevice ? 'Tap Start on the title to play.'
      : 'Click Start on the title to play (a gamepad\'s Start presses it).';
    else if (touchDevice) text = 'The pad walks; A sword, S boomerang, I inventory; hold F1 for help, Z for stats.';
    else if (document.activeElement !== canvas) text = 'Click the picture (or Tab to it) to play by keyboard.';
    else if (mode === kModeInventory) text = 'Inventory: arrows choose, S or Esc closes it. Tab leaves the game.';
    else text = 'Arrows walk, A sword, S boomerang, I inventory, F1 help (hold), Z stats (hold), Q quit. ' +
      'Tab leaves the game.';
    if (keyLine.textContent !== text) keyLine.textContent = text;
  }

  // ---- Input: queued here, taken by the game's pump, which it wakes ----
  const inputs = [];
  function queue(entry) {
    inputs.push(entry);
    wake(kByInput);
  }
  const kKeyDown = 1, kKeyUp = 2, kMouseUp = 3, kBlur = 4, kPadButton = 5, kPadStick = 6, kPadRemoved = 7;
  // The keys the game knows, by the page's key codes (the same numbers as the desktop's).
  function gameKey(code) {
    return (code >= 65 && code <= 90) || (code >= 48 && code <= 57) || (code >= 37 && code <= 40) ||
      code === 27 || code === 13 || code === 32 || (code >= 112 && code <= 123);
  }
  function shiftOf(e) { return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0); }
  // Keys the browser keeps: reload, full screen, its tools, and shortcuts with Ctrl or Meta; Tab,
  // which moves the focus on to the page's controls.
  function browsersKey(e) {
    return e.keyCode === 9 || e.keyCode === 116 || e.keyCode === 122 || e.keyCode === 123 || e.ctrlKey || e.metaKey;
  }
  // Keys reach the game only while it runs, no box is open, and the picture has the focus; the
  // page's own controls keep theirs (Enter and Space press the focused button, Tab moves on).
  function toGame() { return running && !box.open && document.activeElement === canvas; }

  let audio = null, master = null;
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (AudioContextClass) {
    audio = new AudioContextClass();
    master = audio.createGain();
    master.connect(audio.destination);
  }
  // Browsers start audio only after a gesture: the first click, tap or key resumes it.
  function unlockAudio() {
    if (audio && audio.state === 'suspended' && running && !away) audio.resume();
  }

  document.addEventListener('keydown', function (e) {
    unlockAudio();
    if (box.open) {
      if (e.key === 'Enter' || e.key === 'Escape' || e.key === ' ') { closeBox(); e.preventDefault(); }
      return;
    }
    if (!toGame() || browsersKey(e)) return;
    e.preventDefault();  // arrows and space never scroll the page
    if (gameKey(e.keyCode))
      queue([kKeyDown, e.keyCode | (shiftOf(e) << 16) | (e.repeat ? 1 << 20 : 0), 0, 0]);
  });
  document.addEventListener('keyup', function (e) {
    if (!toGame() || browsersKey(e)) return;
    e.preventDefault();
    if (gameKey(e.keyCode)) queue([kKeyUp, e.keyCode | (shiftOf(e) << 16), 0, 0]);
  });
  // The picture loses the focus: the keys it held let go, as when the desktop's window loses it.
  canvas.addEventListener('blur', function () { queue([kBlur, 0, 0, 0]); showKeys(); });
  canvas.addEventListener('focus', showKeys);
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  function clickAt(e, button) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * 640 / r.width);  // in the game's picture
    const y = Math.floor((e.clientY - r.top) * 480 / r.height);
    if (button && running && !box.open) queue([kMouseUp, button | (shiftOf(e) << 16), x, y]);
  }
  canvas.addEventListener('pointerdown', function (e) {
    unlockAudio();
    if (e.pointerType !== 'mouse') {
      e.preventDefault();  // a touch is a click of its own, without the mouse's copies
      canvas.focus();
    }
  });
  canvas.addEventListener('pointerup', function (e) { if (e.pointerType !== 'mouse') clickAt(e, 1); });
  canvas.addEventListener('mouseup', function (e) {
    clickAt(e, e.button === 0 ? 1 : e.button === 2 ? 2 : e.button === 1 ? 4 : 0);
  });

  // ---- Touch: a direction pad and the game's buttons; each finger holds what it touches ----
  const touchHeld = new Map();  // key code -> how many fingers hold it
  function touchKey(code, down) {
    const n = (touchHeld.get(code) || 0) + (down ? 1 : -1);
    touchHeld.set(code, Math.max(0, n));
    if (down && n === 1) queue([kKeyDown, code, 0, 0]);
    if (!down && n === 0) queue([kKeyUp, code, 0, 0]);
  }
  const padEl = document.getElementById('pad');
  const padFingers = new Map();  // pointer id -> the arrow keys it holds
  function padKeys(e) {
    const r = padEl.getBoundingClientRect();
    const dx = (e.clientX - r.left) / r.width - 0.5, dy = (e.clientY - r.top) / r.height - 0.5;
    const keys = [];
    const ax = Math.abs(dx), ay = Math.abs(dy);
    if (Math.max(ax, ay) < 0.1) return keys;  // the centre holds nothing
    // Four ways, and the diagonals where the finger is as far across as along.
    if (ax >= ay * 0.5) keys.push(dx < 0 ? 37 : 39);
    if (ay >= ax * 0.5) keys.push(dy < 0 ? 38 : 40);
    return keys;
  }
  function padMove(e, ending) {
    const was = padFingers.get(e.pointerId) || [];
    const keys = ending || !running || box.open ? [] : padKeys(e);
    for (const k of was) if (!keys.includes(k)) touchKey(k, false);
    for (const k of keys) if (!was.includes(k)) touchKey(k, true);
    if (ending) padFingers.delete(e.pointerId); else padFingers.set(e.pointerId, keys);
    padEl.classList.toggle('held', padFingers.size > 0);
  }
  padEl.addEventListener('pointerdown', function (e) {
    e.preventDefault();
    unlockAudio();
    try { padEl.setPointerCapture(e.pointerId); } catch (err) { /* a finger already gone */ }
    padMove(e, false);
  });
  padEl.addEventListener('pointermove', function (e) { if (padFingers.has(e.pointerId)) padMove(e, false); });
  for (const ev of ['pointerup', 'pointercancel', 'lostpointercapture'])
    padEl.addEventListener(ev, function (e) { if (padFingers.has(e.pointerId)) padMove(e, true); });
  for (const b of document.querySelectorAll('#buttons button')) {
    const code = Number(b.dataset.key);
    const fingers = new Set();
    b.addEventListener('pointerdown', function (e) {
      e.preventDefault();
      unlockAudio();
      try { b.setPointerCapture(e.pointerId); } catch (err) { /* a finger already gone */ }
      if (fingers.has(e.pointerId) || !running || box.open) return;
      fingers.add(e.pointerId);
      b.classList.add('held');
      touchKey(code, true);
    });
    const up = function (e) {
      if (!fingers.delete(e.pointerId)) return;
      if (fingers.size === 0) b.classList.remove('held');
      touchKey(code, false);
    };
    for (const ev of ['pointerup', 'pointercancel', 'lostpointercapture']) b.addEventListener(ev, up);
    b.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  }

  // ---- Gamepads: polled while one is there; buttons by the standard layout, as SDL names them ----
  // The standard layout's buttons 0..16 as the desktop's pad controls (PadControl's order): A B X Y,
  // the shoulders, the triggers (nothing), Back, Start, the sticks, the D-pad, the Guide.
  const kStandardToControl = [0, 1, 2, 3, 9, 10, 15, 15, 4, 6, 7, 8, 11, 12, 13, 14, 5];
  const pads = new Map();  // the pad's index -> its last buttons and left stick, as queued
  let padTimer = 0;
  function readPads() {
    try { return navigator.getGamepads ? Array.from(navigator.getGamepads() || []) : []; } catch (e) { return []; }
  }
  function pollPads() {
    const seen = new Set();
    for (const p of readPads()) {
      if (!p || p.connected === false) continue;
      seen.add(p.index);
      let was = pads.get(p.index);
      if (!was) { was = { buttons: [], axes: [0, 0] }; pads.set(p.index, was); }
      if (!running || box.open || away) continue;
      for (let i = 0; i < Math.min(p.buttons.length, kStandardToControl.length); ++i) {
        const b = p.buttons[i];
        const down = typeof b === 'object' ? b.pressed : b > 0.5;
        if (down !== Boolean(was.buttons[i])) {
          was.buttons[i] = down;
          if (kStandardToControl[i] !== 15) queue([kPadButton, p.index, kStandardToControl[i], down ? 1 : 0]);
        }
      }
      for (let a = 0; a < 2 && a < p.axes.length; ++a) {
        const v = Math.max(-32768, Math.min(32767, Math.round(p.axes[a] * 32767)));
        if (v !== was.axes[a]) { was.axes[a] = v; queue([kPadStick, p.index, a === 0 ? 1 : 0, v]); }
      }
    }
    for (const i of Array.from(pads.keys()))
      if (!seen.has(i)) { pads.delete(i); queue([kPadRemoved, i, 0, 0]); }
    if (pads.size === 0 && padTimer) { clearInterval(padTimer); padTimer = 0; }
  }
  window.addEventListener('gamepadconnected', function () {
    if (!padTimer) padTimer = setInterval(pollPads, 16);
    pollPads();
  });
  window.addEventListener('gamepaddisconnected', pollPads);

  // ---- Away: the tab hidden, or the window without the focus it had: the game stands still ----
  // No frames, the sound paused, the game's clock stopped; on return play goes on from the same
  // frame. (A window that never had the focus plays on, as on the desktop.)
  let hadFocus = document.hasFocus(), windowFocused = hadFocus, audioRan = false;
  const heldWhileAway = [];  // the game's sleep that ended while away, ended on return
  function updateAway() {
    const nowAway = document.visibilityState === 'hidden' || (hadFocus && !windowFocused);
    if (nowAway === away || !running) return;
    if (nowAway) {
      awayFrom = performance.now();
      away = true;
      audioRan = audio !== null && audio.state === 'running';
      if (audioRan) audio.suspend();
      return;
    }
    awayTotal += performance.now() - awayFrom;
    away = false;
    if (audioRan) audio.resume();
    while (heldWhileAway.length > 0) heldWhileAway.shift()();
  }
  document.addEventListener('visibilitychange', updateAway);
  window.addEventListener('blur', function () { windowFocused = false; queue([kBlur, 0, 0, 0]); updateAway(); });
  window.addEventListener('focus', function () { hadFocus = windowFocused = true; updateAway(); });

  // ---- The screen: a whole-number scale by default, or the desktop's fit ----
  // In the fit the game draws the canvas at the page's own pixels; otherwise the canvas holds the
  // 640x480 picture and is scaled up here by the largest whole number that fits (sharp), or down
  // to fit a smaller space.
  let fitting = false, fitted = false, relaid = false;
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    const vw = view.clientWidth, vh = view.clientHeight;
    let w = canvas.width / ratio, h = canvas.height / ratio;
    if (!fitted) {
      const s = Math.min(vw / canvas.width, vh / canvas.height);
      const k = s >= 1 ? Math.floor(s) : s;
      w = canvas.width * k;
      h = canvas.height * k;
    }
    if (w > vw || h > vh) {  // never larger than the space: the picture whole, the controls seen
      const k = Math.min(vw / w, vh / h);
      w *= k;
      h *= k;
    }
    canvas.style.width = Math.max(1, Math.floor(w)) + 'px';
    canvas.style.height = Math.max(1, Math.floor(h)) + 'px';
  }
  // Fit is remembered for the window and for full screen apart: off in a window, on in full screen
  // unless the player turned it off there, as on the desktop.
  const fitBox = document.getElementById('fit');
  function fitKey() { return document.fullscreenElement ? 'fit.full' : 'fit'; }
  function chooseFit() {
    fitting = recall(fitKey(), document.fullscreenElement ? '1' : '0') === '1';
    fitBox.checked = fitting;
  }
  function relayout() {
    fit();
    relaid = true;  // the game draws the fit anew at the next show
    wake(kByInput);
  }
  window.addEventListener('resize', relayout);
  // The bar's height changes with its text and the window's width: the picture follows its space.
  if (window.ResizeObserver) new ResizeObserver(relayout).observe(view);
  document.addEventListener('fullscreenchange', function () { chooseFit(); relayout(); });
  let pointerUsed = false;  // the last control was worked by a pointer: the picture takes the focus back
  document.addEventListener('pointerdown', function () { pointerUsed = true; }, true);
  document.addEventListener('keydown', function () { pointerUsed = false; }, true);
  function backToPicture() { if (pointerUsed && running) canvas.focus(); }
  fitBox.addEventListener('change', function () {
    fitting = fitBox.checked;
    remember(fitKey(), fitting ? 1 : 0);
    relayout();
    backToPicture();
  });
  const fullButton = document.getElementById('full');
  fullButton.addEventListener('click', function () { toggleFullScreen(); backToPicture(); });
  function toggleFullScreen() {
    // The game with its bar: the page's controls stay at hand in full screen.
    const game = document.getElementById('game');
    if (document.fullscreenElement) document.exitFullscreen();
    else if (game.requestFullscreen) game.requestFullscreen().catch(function () {});
  }
  chooseFit();
  fit();

  // ---- Mute and volume, the page's own, on top of the game's volume ----
  const muteBox = document.getElementById('mute'), volumeSlider = document.getElementById('volume');
  let gameGain = 1;
  muteBox.checked = recall('mute', '0') === '1';
  volumeSlider.value = String(Math.max(0, Math.min(100, Number(recall('volume', '100')) || 0)));
  function applyGain() {
    if (master) master.gain.value = muteBox.checked ? 0 : gameGain * Number(volumeSlider.value) / 100;
  }
  muteBox.addEventListener('change', function () { remember('mute', muteBox.checked ? 1 : 0); applyGain(); backToPicture(); });
  volumeSlider.addEventListener('input', function () { remember('volume', volumeSlider.value); applyGain(); });
  volumeSlider.addEventListener('change', backToPicture);
  applyGain();

  // The end page's button: a new game.
  document.getElementById('again').addEventListener('click', function () { location.reload(); });

  // ---- The game's sleeps: a timer, ended early by input or by the box's closing ----
  const kByInput = 1, kByBox = 2;  // what may end a sleep early (0: nothing)
  let waking = null, wakingBy = 0;  // ends the sleep under way, and what may
  function wake(by) { if (waking && wakingBy === by) waking(); }
  // A timer set from a timer's callback is held to at least 4 ms once they nest; one set from a
  // message is not: each sleep begins with a message to the page itself. (The message is also a
  // turn of the page's own: a sleep never ends without giving the page one.)
  const hop = new MessageChannel();
  let afterHop = null;
  hop.port1.onmessage = function () {
    const f = afterHop;
    afterHop = null;
    if (f) f();
  };
  // Under ?clock=step the game's clock moves only when a test steps it (MW.step): the game's timed
  // sleep waits for the step, and a run is the same, frame for frame, however fast the page is.
  let stepTimer = null;  // the timed sleep under way on the stepped clock: { at, fire }
  let idleWaiters = [];  // resolved when the game next waits on the stepped clock with no input queued
  function settle() {
    if (MW.end !== null || (stepTimer !== null && inputs.length === 0)) {
      const w = idleWaiters;
      idleWaiters = [];
      for (const f of w) f();
    }
  }
  function untilSettled() {
    return new Promise(function (resolve) { idleWaiters.push(resolve); settle(); });
  }
  function sleep(ms, by) {
    MW.sleeps++;
    return new Promise(function (resolve) {
      let timer = 0, done = false;
      // A sleep that ends while the page is away ends when it is back.
      const finish = function () {
        if (done) return;
        if (away) { heldWhileAway.push(finish); return; }
        done = true;
        resolve();
      };
      waking = function () {
        waking = null;
        afterHop = null;
        if (timer) clearTimeout(timer);
        stepTimer = null;
        finish();
      };
      wakingBy = by;
      afterHop = function () {
        if (!waking) return;
        // Timers run a little late (a few tenths of a millisecond here) and count whole ms: the
        // sleep's last fraction of a millisecond is turns of the page's own, one message each.
        if (ms < 1 || (by === kByInput && inputs.length > 0)) waking();
        else if (stepped) { stepTimer = { at: stepNow + Math.floor(ms), fire: waking }; settle(); }
        else timer = setTimeout(waking, Math.floor(ms));
      };
      hop.port2.postMessage(0);
    });
  }

  // ---- The message box ----
  const box = { open: false, el: document.getElementById('box') };
  function closeBox() {
    box.open = false;
    box.el.hidden = true;
    canvas.focus();
    wake(kByBox);
  }
  document.getElementById('box-ok').addEventListener('keydown', function (e) { e.stopPropagation(); });
  document.getElementById('box-ok').addEventListener('click', closeBox);

  // ---- Sounds: one AudioBuffer per unlocked sound buffer, one source per play ----
  const sounds = new Map();
  let nextSound = 1;
  function stopSource(s) {
    if (s.source) { try { s.source.stop(); } catch (e) {} s.source.disconnect(); s.source = null; }
  }

  // ---- The tune, rendered at build time ----
  const tune = { buffer: null, loading: false, refused: false, pending: false, length: 0, level: 1, gain: null,
                 source: null, startAt: 0, lastEnd: -1, ringing: [] };
  function tuneBegin() {
    const now = audio.currentTime;
    // Right after the last play's end: start where it ended, so the loop has no gap.
    let offset = 0;
    if (tune.lastEnd >= 0 && now >= tune.lastEnd && now - tune.lastEnd < 0.03) offset = now - tune.lastEnd;
    const src = audio.createBufferSource();
    src.buffer = tune.buffer;
    if (!tune.gain) { tune.gain = audio.createGain(); tune.gain.connect(master); }
    tune.gain.gain.value = tune.level;  // the tune's level in the mix
    src.connect(tune.gain);
    src.start(now, offset);
    tune.source = src;
    tune.startAt = now - offset;
    MW.tuneLog.push({ at: now, lastEnd: tune.lastEnd, offset: offset });
  }

  // Adds a time to one of the figures' lists, which keep the last 10000 to 20000.
  function keepTime(list, t) {
    if (list.length >= 20000) list.splice(0, 10000);
    list.push(t);
  }

  return {
    shots: {}, soundLog: [], boxes: [], end: null,
    sleeps: 0,     // the game's sleeps so far: the turns it gave the page
    frames: [],    // performance.now() of each picture the game presented (the last 20000)
    starts: [],    // the page's clock at the end of each timed wait (in play: each frame's start)
    tuneLog: [],   // each start of the tune: its audio time, where it ended before, and the offset

    param: function (name) {
      if (!params.has(name)) return '';
      return params.get(name) || '1';
    },
    // Puts the rectangle x, y, rw x rh of the w x h RGBA picture at `rgba` in the heap onto the
    // canvas, which is made w x h first if it is not (`fit`: at the page's own pixels).
    put: function (rgba, w, h, x, y, rw, rh, atPagePixels) {
      if (canvas.width !== w || canvas.height !== h || atPagePixels !== fitted) {
        canvas.width = w;
        canvas.height = h;
        fitted = atPagePixels;
        fit();
      }
      if (image === null || image.data.buffer !== HEAPU8.buffer || image.width !== w || image.height !== h ||
          image.data.byteOffset !== rgba)
        image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, w * h * 4), w, h);
      ctx2d.putImageData(image, 0, 0, x, y, rw, rh);
    },
    // Each picture shown: its RGBA (the 640x480 picture), and the time, for the figures.
    shown: function (rgba, w, h) {
      picture = [rgba, w, h];
      keepTime(MW.frames, performance.now());
    },
    // The area the fit fills, in the page's own pixels, into out[0..1]; 0 when the fit is off.
    fitArea: function (out) {
      if (!fitting) return 0;
      const ratio = window.devicePixelRatio || 1;
      HEAP32[out >> 2] = Math.floor(view.clientWidth * ratio);
      HEAP32[(out >> 2) + 1] = Math.floor(view.clientHeight * ratio);
      return 1;
    },
    // Whether the page's layout changed since the last call (the game then shows the picture anew).
    relaid: function () {
      const was = relaid;
      relaid = false;
      return was;
    },
    // Keeps the picture the canvas shows (as the canvas holds it; in the fit, as the game had it).
    capture: function (name) {
      if (canvas.width === 640 && canvas.height === 480)
        MW.shots[name] = ctx2d.getImageData(0, 0, 640, 480).data;
      else if (picture)
        MW.shots[name] = HEAPU8.slice(picture[0], picture[0] + picture[1] * picture[2] * 4);
    },
    wait: sleep,
    now: now,
    // The game's mode changed; the first time, the game has started.
    mode: function (m) {
      if (!running) { running = true; canvas.focus(); }
      mode = m;
      showKeys();
    },
    // Steps the stepped clock by `ms`, letting the game run each sleep that ends meanwhile; resolves
    // when the game waits again (tests only: ?clock=step).
    step: async function (ms) {
      const target = stepNow + ms;
      for (;;) {
        await untilSettled();
        if (MW.end !== null || stepTimer === null || stepTimer.at > target) break;
        stepNow = Math.max(stepNow, stepTimer.at);
        stepTimer.fire();
      }
      stepNow = target;
    },
    settled: untilSettled,
    pollPads: pollPads,
    away: function () { return away; },
    awayFrom: function () { return [awayFrom, awayTotal]; },
    masterGain: function () { return master ? master.gain.value : -1; },
    waitEnded: function (at) { keepTime(MW.starts, at); },
    takeInput: function (out) {
      if (inputs.length === 0) return 0;
      HEAP32.set(inputs.shift(), out >> 2);
      if (inputs.length === 0) settle();
      return 1;
    },
    toggleFullScreen: toggleFullScreen,

    openBox: function (title, text) {
      MW.boxes.push({ title: title, text: text });
      document.getElementById('box-title').textContent = title;
      document.getElementById('box-text').textContent = text;
      box.el.hidden = false;
      box.open = true;
      queue([kBlur, 0, 0, 0]);  // the box takes the keyboard: held keys let go, as on the desktop
      document.getElementById('box-ok').focus();
    },
    boxIsOpen: function () { return box.open; },

    ended: function (status, how) {
      MW.end = { status: status, how: how };
      running = false;
      settle();
      if (audio) audio.suspend();
      document.getElementById('end-how').textContent = how;
      document.getElementById('game').hidden = true;
      document.getElementById('end').hidden = false;
      document.getElementById('again').focus();
    },

    audioReady: function () { return audio !== null; },
    audioState: function () { return audio ? audio.state : 'none'; },
    setVolume: function (gain) { gameGain = gain; applyGain(); },
    soundMake: function (samples, channels, frames, rate) {
      const buf = audio.createBuffer(channels, frames, rate);
      for (let c = 0; c < channels; ++c)
        buf.copyToChannel(HEAPF32.subarray((samples >> 2) + c * frames, (samples >> 2) + (c + 1) * frames), c);
      const id = nextSound++;
      sounds.set(id, { buffer: buf, source: null, startAt: 0, looping: false });
      return id;
    },
    soundPlay: function (id, looping) {
      const s = sounds.get(id);
      stopSource(s);
      const src = audio.createBufferSource();
      src.buffer = s.buffer;
      src.loop = looping;
      src.connect(master);
      src.start();
      s.source = src; s.startAt = audio.currentTime; s.looping = looping;
      MW.soundLog.push({ id: id, frames: s.buffer.length, rate: s.buffer.sampleRate, looping: looping,
                         at: performance.now() });
    },
    soundStop: function (id) { stopSource(sounds.get(id)); },
    soundPlaying: function (id) {
      const s = sounds.get(id);
      if (!s || !s.source) return false;
      return s.looping || audio.currentTime < s.startAt + s.buffer.duration;
    },
    soundFree: function (id) {
      const s = sounds.get(id);
      if (s) stopSource(s);
      sounds.delete(id);
    },

    tuneLoad: function (path) {
      if (tune.buffer || tune.loading) return true;
      let bytes;
      try { bytes = FS.readFile(path); } catch (e) { return false; }
      tune.loading = true;
      audio.decodeAudioData(bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength))
        .then(function (b) {
          tune.buffer = b;
          tune.loading = false;
          if (tune.pending) { tune.pending = false; tuneBegin(); }
        }, function () { tune.loading = false; tune.refused = true; });
      return true;
    },
    tuneStart: function (lengthSeconds, level) {
      tune.length = lengthSeconds;
      tune.level = level;
      if (tune.buffer) tuneBegin(); else tune.pending = true;
    },
    tuneEnded: function () {
      if (tune.refused) return tune.pending;
      if (!tune.source) return false;
      return audio.currentTime >= tune.startAt + tune.length;
    },
    tuneRefused: function () { return tune.refused; },
    // Until the playing tune's end on the audio clock, in ms (a second when it has not started).
    tuneMsToEnd: function () {
      if (tune.refused) return 0;
      if (!tune.source) return 1000;
      return Math.max(0, Math.ceil((tune.startAt + tune.length - audio.currentTime) * 1000));
    },
    tuneRelease: function () {
      tune.pending = false;
      const src = tune.source;
      if (!src) return;
      tune.source = null;
      const end = tune.startAt + tune.length;
      if (audio.currentTime >= end) {
        tune.lastEnd = end;  // played to its end: its tail rings on under the next play
        return;
      }
      // Closed while playing: its notes fade out.
      const fade = audio.createGain();
      src.disconnect();
      src.connect(fade);
      fade.connect(tune.gain);
      fade.gain.setValueAtTime(1, audio.currentTime);
      fade.gain.linearRampToValueAtTime(0, audio.currentTime + 0.3);
      src.stop(audio.currentTime + 0.3);
    },
  };
})();
