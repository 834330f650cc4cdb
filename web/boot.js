// The page's start: says so plainly when the browser cannot run the game; otherwise loads the
// game's code and data with a progress bar and starts it (mosswarden.js), and registers the
// service worker that keeps the page's files for play offline. Every failure to load the page's own
// files is said on the page.
(function () {
  'use strict';
  const notice = document.getElementById('notice');
  const loading = document.getElementById('loading');
  const progress = document.getElementById('progress');
  const loaded = document.getElementById('loaded');
  let failed = false;
  function fail(text) {
    if (failed) return;
    failed = true;
    document.getElementById('game').hidden = true;
    loading.hidden = true;
    notice.textContent = text;
    notice.hidden = false;
  }
  // Touch devices get the on-screen controls.
  if (navigator.maxTouchPoints > 0 || (window.matchMedia && window.matchMedia('(pointer: coarse)').matches))
    document.documentElement.classList.add('touchscreen');

  const missing = typeof WebAssembly !== 'object' ? 'WebAssembly'
    : !(window.AudioContext || window.webkitAudioContext) ? 'Web Audio' : '';
  if (missing) {
    fail('Moss Warden needs a browser with ' + missing + '; this one has none.');
    return;
  }
  notice.hidden = true;
  loading.hidden = false;

  // The game's code and data, fetched here so that the bar shows their progress.
  const names = ['mosswarden.wasm', 'mosswarden.data'];
  const got = [0, 0], sizes = [0, 0];
  function show() {
    const total = sizes[0] + sizes[1], have = got[0] + got[1];
    if (total > 0) progress.value = Math.min(1, have / total);
    loaded.textContent = Math.round(have / 1024) + ' of ' + (total > 0 ? Math.round(total / 1024) : '?') + ' KB';
  }
  function cannotLoad(name, why) {
    return new Error('Moss Warden cannot start: the page could not load ' + name + ' (' + why + ').');
  }
  async function load(i) {
    const name = names[i];
    let r;
    try {
      r = await fetch(name);
    } catch (e) {
      throw cannotLoad(name, 'the connection failed');
    }
    if (!r.ok) throw cannotLoad(name, 'the server answered ' + r.status + (r.statusText ? ' ' + r.statusText : ''));
    sizes[i] = Number(r.headers.get('Content-Length')) || 0;
    const parts = [];
    try {
      if (!r.body) {
        parts.push(new Uint8Array(await r.arrayBuffer()));
        got[i] = parts[0].length;
      } else {
        const reader = r.body.getReader();
        for (;;) {
          const part = await reader.read();
          if (part.done) break;
          parts.push(part.value);
          got[i] += part.value.length;
          if (got[i] > sizes[i]) sizes[i] = got[i];  // a compressed answer counts its packed size
          show();
        }
      }
    } catch (e) {
      throw cannotLoad(name, 'the connection broke off');
    }
    const bytes = new Uint8Array(got[i]);
    let at = 0;
    for (const p of parts) { bytes.set(p, at); at += p.length; }
    show();
    return bytes.buffer;
  }
  show();
  Promise.all([load(0), load(1)]).then(function (files) {
    window.Module = {
      canvas: document.getElementById('screen'),
      wasmBinary: files[0],
      // The packed files, as the code expects them: anything else is another build's, or no data.
      getPreloadedPackage: function (name, size) {
        if (files[1].byteLength !== size) {
          const text = 'Moss Warden cannot start: mosswarden.data is not this page\'s (' + files[1].byteLength +
            ' bytes, where this build packed ' + size + ').';
          fail(text);
          throw new Error(text);
        }
        return files[1];
      },
      print: function (t) { console.log(t); },
      printErr: function (t) { console.warn(t); },
      onAbort: function (what) { fail('Moss Warden stopped: ' + what); },
    };
    loading.hidden = true;
    document.getElementById('game').hidden = false;
    const s = document.createElement('script');
    s.src = 'mosswarden.js';
    s.onerror = function () { fail('Moss Warden cannot start: the page could not load mosswarden.js.'); };
    document.body.appendChild(s);
  }, function (e) { fail(e.message); });

  // Kept for play offline after one visit (not where the browser keeps no workers, as on file://).
  if ('serviceWorker' in navigator && window.isSecureContext && !new URLSearchParams(location.search).has('nosw'))
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).then(function (r) {
      // Looks for a new build at every visit (the worker then replaces the kept files).
      return r.update().catch(function () { /* offline: the kept build plays */ });
    }).catch(function (e) {
      console.warn('Moss Warden: no play offline: ' + e.message);
    });
})();
