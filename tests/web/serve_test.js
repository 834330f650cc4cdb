// The page's server under hostile requests: it runs as `scripts/web --serve` runs it (its own
// process), gets each request below on a raw connection, must answer each with the status named,
// and must still serve the page after them all. Only the page's files are served.
//   node serve_test.js FOLDER
'use strict';
const { spawn } = require('child_process');
const net = require('net');
const path = require('path');

const folder = path.resolve(process.argv[2] || 'build-web');
let failures = 0, passed = 0;
function check(ok, what, detail) {
  console.log((ok ? 'ok - ' : 'not ok - ') + what + (ok || !detail ? '' : ': ' + detail));
  if (ok) passed++; else failures++;
}

// [request line or whole raw request, the status it must get]
const kCases = [
  ['GET /% HTTP/1.1', 400],
  ['GET /%E0%A4%A HTTP/1.1', 400],
  ['GET /%00 HTTP/1.1', 400],
  ['GET /index.html%00.png HTTP/1.1', 400],
  ['GET /%0d%0aSet-Cookie:%20x=1 HTTP/1.1', 400],
  ['GET /%FF HTTP/1.1', 400],
  ['GET /../../etc/passwd HTTP/1.1', 404],
  ['GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1', 404],
  ['GET /..%2f..%2fetc%2fpasswd HTTP/1.1', 404],
  ['GET /.hidden HTTP/1.1', 404],
  ['GET /CMakeCache.txt HTTP/1.1', 404],
  ['GET /no-such-file.js HTTP/1.1', 404],
  ['GET //etc/passwd HTTP/1.1', 404],
  ['GET /index.html/ HTTP/1.1', 404],
  ['GET http://127.0.0.1/ HTTP/1.1', 404],
  ['GET * HTTP/1.1', 404],
  ['POST /index.html HTTP/1.1', 405],
  ['DELETE /mosswarden.data HTTP/1.1', 405],
  ['GET /' + 'a'.repeat(8000) + ' HTTP/1.1', 404],
  ['GET /' + 'a'.repeat(20000) + ' HTTP/1.1', 400],  // past the parser's limit
  ['GARBAGE\r\n\r\n', 400],
  ['GET / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n', 400],
  ['GET /index.html HTTP/1.1', 200],
  ['HEAD /mosswarden.wasm HTTP/1.1', 200],
  ['GET /?seed=7 HTTP/1.1', 200],
];

// Sends `raw` (a request line gets its headers) and gives the status of the answer, or 0 when the
// connection closed without one.
function ask(port, raw) {
  const text = raw.includes('\r\n') ? raw : raw + '\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n';
  return new Promise((resolve) => {
    const socket = net.connect(port, '127.0.0.1');
    let got = '';
    const done = () => { const m = /^HTTP\/1\.[01] (\d{3})/.exec(got); resolve(m ? Number(m[1]) : 0); };
    socket.setTimeout(3000, () => { socket.destroy(); done(); });
    socket.on('data', (d) => { got += d.toString('latin1'); });
    socket.on('error', () => {});
    socket.on('close', done);
    socket.write(text);
  });
}

const server = spawn(process.execPath, [path.join(__dirname, 'serve.js'), folder, '0'], { stdio: ['ignore', 'pipe', 'inherit'] });
let exited = null;
server.on('exit', (code, signal) => { exited = signal || code; });
let out = '';
server.stdout.on('data', async (d) => {
  out += d;
  const m = /127\.0\.0\.1:(\d+)\//.exec(out);
  if (!m || out === null) return;
  out = null;
  const port = Number(m[1]);
  try {
    for (const [raw, want] of kCases) {
      const status = await ask(port, raw);
      check(status === want && exited === null, 'the server answers ' + JSON.stringify(raw.slice(0, 60)) + ' with ' + want,
            'got ' + status + (exited !== null ? ', and it exited (' + exited + ')' : ''));
    }
    check(await ask(port, 'GET / HTTP/1.1') === 200 && exited === null, 'the server still serves the page after them all');
  } finally {
    server.kill();
    console.log(passed + ' passed, ' + failures + ' failed');
    process.exit(failures === 0 ? 0 : 1);
  }
});
setTimeout(() => { console.log('the server did not start'); server.kill(); process.exit(1); }, 10000).unref();
