// The page's side of the browser build (joined to the front of mosswarden.js): the canvas and its
// scaling, the keyboard and mouse queued for the game's pump, WebAudio for the eight sound slots
// and the tune, the in-page message box, the end-of-game page, and hooks that tests read
// (MW.shots, MW.soundLog, MW.boxes, MW.end).
var MW = (function () {
  'use strict';
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  // Desynchronized: the canvas's changes go to the screen without waiting on the page's own
  // drawing, which costs the browser less at 33 changes a second.
  const ctx2d = canvas.getContext('2d', { alpha: false, desynchronized: true });
  let image = null;  // the game's picture in the wasm heap, as the canvas takes it
  let picture = null;  // the 640x480 picture's RGBA in the heap: [address, width, height]

  // ---- Input: queued here, taken by the game's pump, which it wakes ----
  const inputs = [];
  function queue(entry) {
    inputs.push(entry);
    wake(kByInput);
  }
  const kKeyDown = 1, kKeyUp = 2, kMouseUp = 3, kBlur = 4;
  // The keys the game knows, by the page's key codes (the same numbers as the desktop's).
  function gameKey(code) {
    return (code >= 65 && code <= 90) || (code >= 48 && code <= 57) || (code >= 37 && code <= 40) ||
      code === 27 || code === 13 || code === 32 || (code >= 112 && code <= 123);
  }
  function shiftOf(e) { return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0); }
  // Keys the browser keeps: reload, full screen, its tools, and shortcuts with Ctrl or Meta.
  function browsersKey(e) {
    return e.keyCode === 116 || e.keyCode === 122 || e.keyCode === 123 || e.ctrlKey || e.metaKey;
  }

  let audio = null, master = null;
  const AudioContextClass = window.AudioContext || window.webkitAudioContext;
  if (AudioContextClass) {
    audio = new AudioContextClass();
    master = audio.createGain();
    master.connect(audio.destination);
  }
  // Browsers start audio only after a gesture: the first click or key resumes it.
  function unlockAudio() {
    if (audio && audio.state === 'suspended') audio.resume();
  }

  document.addEventListener('keydown', function (e) {
    unlockAudio();
    if (box.open) {
      if (e.key === 'Enter' || e.key === 'Escape' || e.key === ' ') { closeBox(); e.preventDefault(); }
      return;
    }
    if (browsersKey(e)) return;
    e.preventDefault();  // arrows and space never scroll the page
    if (gameKey(e.keyCode))
      queue([kKeyDown, e.keyCode | (shiftOf(e) << 16) | (e.repeat ? 1 << 20 : 0), 0, 0]);
  });
  document.addEventListener('keyup', function (e) {
    if (box.open || browsersKey(e)) return;
    e.preventDefault();
    if (gameKey(e.keyCode)) queue([kKeyUp, e.keyCode | (shiftOf(e) << 16), 0, 0]);
  });
  window.addEventListener('blur', function () { queue([kBlur, 0, 0, 0]); });
  canvas.addEventListener('pointerdown', unlockAudio);
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  canvas.addEventListener('mouseup', function (e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * 640 / r.width);  // in the game's picture
    const y = Math.floor((e.clientY - r.top) * 480 / r.height);
    const button = e.button === 0 ? 1 : e.button === 2 ? 2 : e.button === 1 ? 4 : 0;
    if (button && !box.open) queue([kMouseUp, button | (shiftOf(e) << 16), x, y]);
  });

  // ---- The screen: a whole-number scale by default, or the desktop's fit ----
  // In the fit the game draws the canvas at the page's own pixels; otherwise the canvas holds the
  // 640x480 picture and is scaled up here by the largest whole number that fits (sharp).
  let fitting = false, fitted = false, relaid = false;
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    let w = canvas.width / ratio, h = canvas.height / ratio;
    if (!fitted) {
      const s = Math.max(1, Math.floor(Math.min(stage.clientWidth / canvas.width, stage.clientHeight / canvas.height)));
      w = canvas.width * s;
      h = canvas.height * s;
    }
    canvas.style.width = w + 'px';
    canvas.style.height = h + 'px';
  }
  function relayout() {
    fit();
    relaid = true;  // the game draws the fit anew at the next show
    wake(kByInput);
  }
  window.addEventListener('resize', relayout);
  document.addEventListener('fullscreenchange', relayout);
  const fitBox = document.getElementById('fit');
  if (fitBox) fitBox.addEventListener('change', function () { fitting = fitBox.checked; relayout(); canvas.focus(); });
  const fullButton = document.getElementById('full');
  if (fullButton) fullButton.addEventListener('click', function () { toggleFullScreen(); });
  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(function () {});
  }
  fit();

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
  function sleep(ms, by) {
    return new Promise(function (resolve) {
      let timer = 0;
      waking = function () {
        waking = null;
        afterHop = null;
        if (timer) clearTimeout(timer);
        resolve();
      };
      wakingBy = by;
      afterHop = function () {
        if (!waking) return;
        // Timers run a little late (a few tenths of a millisecond here) and count whole ms: the
        // sleep's last fraction of a millisecond is turns of the page's own, one message each.
        if (ms < 1 || (by === kByInput && inputs.length > 0)) waking();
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

  const params = new URLSearchParams(window.location.search);
  // Adds a time to one of the figures' lists, which keep the last 10000 to 20000.
  function keepTime(list, t) {
    if (list.length >= 20000) list.splice(0, 10000);
    list.push(t);
  }

  return {
    shots: {}, soundLog: [], boxes: [], end: null,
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
      HEAP32[out >> 2] = Math.floor(stage.clientWidth * ratio);
      HEAP32[(out >> 2) + 1] = Math.floor(stage.clientHeight * ratio);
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
    waitEnded: function (at) { keepTime(MW.starts, at); },
    takeInput: function (out) {
      if (inputs.length === 0) return 0;
      HEAP32.set(inputs.shift(), out >> 2);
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
      if (audio) audio.suspend();
      document.getElementById('end-how').textContent = how;
      document.getElementById('game').hidden = true;
      document.getElementById('end').hidden = false;
      document.getElementById('again').focus();
    },

    audioReady: function () { return audio !== null; },
    audioState: function () { return audio ? audio.state : 'none'; },
    setVolume: function (gain) { if (master) master.gain.value = gain; },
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
