// A static web server for the page: serves the page's files (the regular files at the top of one
// folder, with plain names) on 127.0.0.1 only, on the port given (0: any free port), under a path
// prefix if asked (as a site serves the page from /games/mosswarden/), with the page's strict
// Content-Security-Policy. Every request gets an answer (400 for one it cannot read, 404 for
// anything that is not one of the page's files, 405 for a method other than GET or HEAD) and the
// server goes on.
//   node serve.js FOLDER [PORT] [--prefix /PATH/]
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.css': 'text/css; charset=utf-8',
  '.webmanifest': 'application/manifest+json',
};
const kPolicy = "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'";
// A page file's name: letters, digits, '-', '_' and '.', not starting with a dot.
const kPlainName = /^[A-Za-z0-9_-][A-Za-z0-9._-]*$/;

// The page file a request's path names under `prefix`, or an HTTP status: 400 for a path that is not
// well formed (bad percent-encoding, control characters, a NUL), 404 for any other path.
function fileOf(rawPath, prefix) {
  if (!rawPath.startsWith(prefix)) return 404;
  let name;
  try {
    name = decodeURIComponent(rawPath.slice(prefix.length));
  } catch (e) {
    return 400;
  }
  if (/[\u0000-\u001f\u007f]/.test(name)) return 400;
  if (name === '') name = 'index.html';
  return kPlainName.test(name) ? name : 404;
}

function serve(folder, port, onReady, options = {}) {
  const root = path.resolve(folder);
  let prefix = options.prefix || '/';
  if (!prefix.startsWith('/')) prefix = '/' + prefix;
  if (!prefix.endsWith('/')) prefix += '/';
  const delayMs = options.delayMs || 0;
  const answer = function (res, status, text, head = {}) {
    res.writeHead(status, Object.assign({ 'Content-Type': 'text/plain; charset=utf-8',
                                          'Content-Security-Policy': kPolicy }, head));
    res.end(text + '\n');
  };
  const server = http.createServer(function (req, res) {
    try {
      res.on('error', function () { /* the client went away */ });
      if (req.method !== 'GET' && req.method !== 'HEAD') {
        answer(res, 405, 'only GET and HEAD', { Allow: 'GET, HEAD' });
        return;
      }
      const raw = (req.url || '').split(/[?#]/)[0];
      if (raw + '/' === prefix) {  // the folder without its slash: the page's relative names need it
        answer(res, 301, 'moved', { Location: prefix });
        return;
      }
      const name = fileOf(raw, prefix);
      if (typeof name === 'number') {
        answer(res, name, name === 400 ? 'bad request' : 'not found');
        return;
      }
      if (options.refuse && options.refuse.includes(name)) {
        answer(res, 404, 'not found');
        return;
      }
      const file = path.join(root, name);
      fs.lstat(file, function (err, st) {
        if (err || !st.isFile()) { answer(res, 404, 'not found'); return; }
        fs.readFile(file, function (err2, body) {
          if (err2) { answer(res, 404, 'not found'); return; }
          const send = function () {
            res.writeHead(200, { 'Content-Type': kTypes[path.extname(name)] || 'application/octet-stream',
                                 'Content-Length': body.length, 'Cache-Control': 'no-cache',
                                 'X-Content-Type-Options': 'nosniff', 'Content-Security-Policy': kPolicy });
            res.end(req.method === 'HEAD' ? undefined : body);
          };
          if (delayMs) setTimeout(send, delayMs); else send();
        });
      });
    } catch (e) {
      try { answer(res, 500, 'the server failed'); } catch (e2) { res.destroy(); }
    }
  });
  // A request the HTTP parser cannot read gets its 400 (or just the end, when nothing can be written).
  server.on('clientError', function (err, socket) {
    if (socket.writable && !socket.destroyed)
      socket.end('HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
    else socket.destroy();
  });
  server.listen(port, '127.0.0.1', function () {
    onReady(server, 'http://127.0.0.1:' + server.address().port + prefix);
  });
  return server;
}

module.exports = { serve, fileOf, kPolicy };

if (require.main === module) {
  const args = process.argv.slice(2);
  const options = {};
  const p = args.indexOf('--prefix');
  if (p >= 0) { options.prefix = args[p + 1]; args.splice(p, 2); }
  const folder = args[0];
  const port = Number(args[1] || 8000);
  if (!folder || !fs.existsSync(path.join(folder, 'index.html')) || !Number.isInteger(port) || port < 0 || port > 65535) {
    console.error('usage: node serve.js FOLDER [PORT] [--prefix /PATH/] (FOLDER holding index.html)');
    process.exit(2);
  }
  serve(folder, port, function (_, url) { console.log('Moss Warden: ' + url); }, options);
}
