// A static web server for the browser build: serves one folder on 127.0.0.1 only, on the port
// given (0: any free port), and prints the address. Nothing outside the folder is served.
//   node serve.js FOLDER [PORT]
'use strict';
const http = require('http');
const fs = require('fs');
const path = require('path');

const kTypes = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.css': 'text/css',
};

function serve(folder, port, onReady) {
  const root = path.resolve(folder);
  const server = http.createServer(function (req, res) {
    let name = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    if (name.endsWith('/')) name += 'index.html';
    const file = path.resolve(root, '.' + name);
    if (file !== root && !file.startsWith(root + path.sep)) { res.writeHead(403); res.end(); return; }
    fs.readFile(file, function (err, body) {
      if (err) { res.writeHead(404); res.end('not found'); return; }
      res.writeHead(200, { 'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-cache' });
      res.end(body);
    });
  });
  server.listen(port, '127.0.0.1', function () { onReady(server, 'http://127.0.0.1:' + server.address().port + '/'); });
  return server;
}

module.exports = { serve };

if (require.main === module) {
  const folder = process.argv[2];
  if (!folder || !fs.existsSync(path.join(folder, 'index.html'))) {
    console.error('usage: node serve.js FOLDER [PORT] (FOLDER holding index.html)');
    process.exit(2);
  }
  serve(folder, Number(process.argv[3] || 8000), function (_, url) { console.log('Moss Warden: ' + url); });
}
