// The page's side of the browser build (joined to the front of mosswarden.js): the canvas and its
// scaling, the keyboard and mouse queued for the game's pump, WebAudio for the eight sound slots
// and the tune, the in-page message box, the end-of-game page, and hooks that tests read
// (MW.shots, MW.soundLog, MW.boxes, MW.end).
var MW = (function () {
  'use strict';
  const canvas = document.getElementById('screen');
  const stage = document.getElementById('stage');
  const ctx2d = canvas.getContext('2d', { alpha: false });
  let image = ctx2d.createImageData(640, 480);
  let image32 = new Uint32Array(image.data.buffer);
  const colour = new Uint32Array(65536);  // RGB565 to the canvas's RGBA, filled by setColours
  let shown = new Uint16Array(640 * 480);  // the picture the canvas shows
  let shownOnce = false;
  const kBand = 32;  // rows a band of the picture's change tracking

  // ---- Input: queued here, taken by the game's pump ----
  const inputs = [];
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
      inputs.push([kKeyDown, e.keyCode | (shiftOf(e) << 16) | (e.repeat ? 1 << 20 : 0), 0, 0]);
  });
  document.addEventListener('keyup', function (e) {
    if (box.open || browsersKey(e)) return;
    e.preventDefault();
    if (gameKey(e.keyCode)) inputs.push([kKeyUp, e.keyCode | (shiftOf(e) << 16), 0, 0]);
  });
  window.addEventListener('blur', function () { inputs.push([kBlur, 0, 0, 0]); });
  canvas.addEventListener('pointerdown', unlockAudio);
  canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
  canvas.addEventListener('mouseup', function (e) {
    const r = canvas.getBoundingClientRect();
    const x = Math.floor((e.clientX - r.left) * canvas.width / r.width);
    const y = Math.floor((e.clientY - r.top) * canvas.height / r.height);
    const button = e.button === 0 ? 1 : e.button === 2 ? 2 : e.button === 1 ? 4 : 0;
    if (button && !box.open) inputs.push([kMouseUp, button | (shiftOf(e) << 16), x, y]);
  });

  // ---- The screen: whole-number scale by default, or filling the area ----
  let fill = false;
  function fit() {
    const w = stage.clientWidth, h = stage.clientHeight;
    let s = Math.min(w / canvas.width, h / canvas.height);
    if (!fill) s = Math.max(1, Math.floor(s));
    canvas.style.width = Math.floor(canvas.width * s) + 'px';
    canvas.style.height = Math.floor(canvas.height * s) + 'px';
  }
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);
  const fillBox = document.getElementById('fill');
  if (fillBox) fillBox.addEventListener('change', function () { fill = fillBox.checked; fit(); canvas.focus(); });
  const fullButton = document.getElementById('full');
  if (fullButton) fullButton.addEventListener('click', function () { toggleFullScreen(); });
  function toggleFullScreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else if (stage.requestFullscreen) stage.requestFullscreen().catch(function () {});
  }
  fit();

  // ---- The message box ----
  const box = { open: false, el: document.getElementById('box') };
  function closeBox() {
    box.open = false;
    box.el.hidden = true;
    canvas.focus();
  }
  document.getElementById('box-ok').addEventListener('click', closeBox);

  // ---- Sounds: one AudioBuffer per unlocked sound buffer, one source per play ----
  const sounds = new Map();
  let nextSound = 1;
  function stopSource(s) {
    if (s.source) { try { s.source.stop(); } catch (e) {} s.source.disconnect(); s.source = null; }
  }

  // ---- The tune, rendered at build time ----
  const tune = { buffer: null, loading: false, refused: false, pending: false, length: 0,
                 source: null, startAt: 0, lastEnd: -1, ringing: [] };
  function tuneBegin() {
    const now = audio.currentTime;
    // Right after the last play's end: start where it ended, so the loop has no gap.
    let offset = 0;
    if (tune.lastEnd >= 0 && now >= tune.lastEnd && now - tune.lastEnd < 0.03) offset = now - tune.lastEnd;
    const src = audio.createBufferSource();
    src.buffer = tune.buffer;
    src.connect(master);
    src.start(now, offset);
    tune.source = src;
    tune.startAt = now - offset;
    MW.tuneLog.push({ at: now, lastEnd: tune.lastEnd, offset: offset });
  }

  const params = new URLSearchParams(window.location.search);

  return {
    shots: {}, soundLog: [], boxes: [], end: null,
    frames: [],    // performance.now() of each picture the game presented (the last 20000)
    tuneLog: [],   // each start of the tune: its audio time, where it ended before, and the offset

    param: function (name) {
      if (!params.has(name)) return '';
      return params.get(name) || '1';
    },
    setColours: function (e5, e6) {
      for (let v = 0; v < 65536; ++v) {
        const r = HEAPU8[e5 + (v >> 11)], g = HEAPU8[e6 + ((v >> 5) & 63)], b = HEAPU8[e5 + (v & 31)];
        colour[v] = (0xFF000000 | (b << 16) | (g << 8) | r) >>> 0;  // RGBA bytes, little-endian
      }
    },
    // Shows a w x h RGB565 picture from the wasm heap. Only the box of pixels that changed since
    // the last picture is converted and handed to the canvas, so the browser redraws only that.
    show: function (pixels, w, h) {
      if (canvas.width !== w || canvas.height !== h || shown.length !== w * h) {
        canvas.width = w; canvas.height = h;
        image = ctx2d.createImageData(w, h);
        image32 = new Uint32Array(image.data.buffer);
        shown = new Uint16Array(w * h);
        shownOnce = false;
        fit();
      }
      if (MW.frames.length >= 20000) MW.frames.splice(0, 10000);
      MW.frames.push(performance.now());
      const src = HEAPU16.subarray(pixels >> 1, (pixels >> 1) + w * h);
      // Band by band (32 rows), the span of columns that changed, converted and drawn alone.
      for (let band = 0; band < h; band += kBand) {
        const last = Math.min(h, band + kBand);
        let top = -1, bottom = -1, left = w, right = -1;
        for (let y = band; y < last; ++y) {
          const row = y * w;
          let x0 = 0;
          if (shownOnce) {
            while (x0 < w && src[row + x0] === shown[row + x0]) ++x0;
            if (x0 === w) continue;
          }
          let x1 = w - 1;
          if (shownOnce) while (x1 > x0 && src[row + x1] === shown[row + x1]) --x1;
          if (top < 0) top = y;
          bottom = y;
          if (x0 < left) left = x0;
          if (x1 > right) right = x1;
        }
        if (top < 0) continue;
        for (let y = top; y <= bottom; ++y)
          for (let i = y * w + left, end = y * w + right; i <= end; ++i) {
            shown[i] = src[i];
            image32[i] = colour[src[i]];
          }
        ctx2d.putImageData(image, 0, 0, left, top, right - left + 1, bottom - top + 1);
      }
      shownOnce = true;
    },
    capture: function (name) {
      MW.shots[name] = ctx2d.getImageData(0, 0, canvas.width, canvas.height).data;
    },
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
      inputs.push([kBlur, 0, 0, 0]);  // the box takes the keyboard: held keys let go, as on the desktop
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
    tuneStart: function (lengthSeconds) {
      tune.length = lengthSeconds;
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
      fade.connect(master);
      fade.gain.setValueAtTime(1, audio.currentTime);
      fade.gain.linearRampToValueAtTime(0, audio.currentTime + 0.3);
      src.stop(audio.currentTime + 0.3);
    },
  };
})();
