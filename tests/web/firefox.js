// Drives Debian's Firefox (headless) through its own remote protocol, Marionette: playwright-core's
// Firefox needs a patched build of its own, which cannot be downloaded here. Enough of the protocol
// for the browser test: a session, a page, and scripts run in it.
//   const ff = await Firefox.launch(); await ff.goto(url); await ff.run('return 1 + 1'); ff.close();
'use strict';
const { spawn } = require('child_process');
const fs = require('fs');
const net = require('net');
const os = require('os');
const path = require('path');

const kPrefs = {
  'marionette.port': 0,  // any free port, written to the profile's MarionetteActivePort
  'browser.shell.checkDefaultBrowser': false, 'browser.startup.homepage_override.mstone': 'ignore',
  'browser.aboutwelcome.enabled': false, 'datareporting.policy.dataSubmissionEnabled': false,
  'toolkit.telemetry.enabled': false, 'app.update.disabledForTesting': true, 'extensions.update.enabled': false,
  'network.captive-portal-service.enabled': false, 'network.connectivity-service.enabled': false,
  'browser.safebrowsing.malware.enabled': false, 'browser.safebrowsing.phishing.enabled': false,
  'browser.newtabpage.enabled': false, 'media.autoplay.default': 0, 'dom.disable_open_during_load': false,
};

class Firefox {
  static async launch(executable = process.env.MW_FIREFOX || '/usr/bin/firefox-esr') {
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'mw-firefox-'));
    fs.writeFileSync(path.join(profile, 'user.js'),
                     Object.entries(kPrefs).map(([k, v]) => 'user_pref(' + JSON.stringify(k) + ', ' + JSON.stringify(v) + ');\n').join(''));
    const child = spawn(executable, ['--headless', '--marionette', '--no-remote', '--profile', profile, 'about:blank'],
                        { stdio: ['ignore', 'ignore', 'pipe'], env: Object.assign({}, process.env, { MOZ_HEADLESS: '1' }) });
    let errors = '';
    child.stderr.on('data', (d) => { errors = (errors + d).slice(-4000); });
    const portFile = path.join(profile, 'MarionetteActivePort');
    const until = Date.now() + 30000;
    while (!fs.existsSync(portFile) || fs.readFileSync(portFile, 'utf8').trim() === '') {
      if (child.exitCode !== null || Date.now() > until) {
        child.kill();
        throw new Error('Firefox did not start its remote protocol: ' + errors);
      }
      await new Promise((r) => setTimeout(r, 100));
    }
    const ff = new Firefox(child, profile);
    await ff.connect(Number(fs.readFileSync(portFile, 'utf8').trim()));
    ff.capabilities = await ff.send('WebDriver:NewSession', { capabilities: { alwaysMatch: { acceptInsecureCerts: false } } });
    return ff;
  }

  constructor(child, profile) {
    this.child = child;
    this.profile = profile;
    this.nextId = 1;
    this.waiting = new Map();
    this.buffer = Buffer.alloc(0);
  }

  connect(port) {
    return new Promise((resolve, reject) => {
      this.socket = net.connect(port, '127.0.0.1');
      let greeted = false;
      this.socket.on('error', reject);
      this.socket.on('data', (d) => {
        this.buffer = Buffer.concat([this.buffer, d]);
        for (;;) {  // messages are "LENGTH:JSON"
          const colon = this.buffer.indexOf(':');
          if (colon < 0) break;
          const length = Number(this.buffer.subarray(0, colon).toString());
          if (this.buffer.length < colon + 1 + length) break;
          const message = JSON.parse(this.buffer.subarray(colon + 1, colon + 1 + length).toString('utf8'));
          this.buffer = this.buffer.subarray(colon + 1 + length);
          if (!greeted) { greeted = true; resolve(); continue; }
          const [, id, error, result] = message;
          const w = this.waiting.get(id);
          this.waiting.delete(id);
          if (w) { if (error) w.reject(new Error(error.error + ': ' + error.message)); else w.resolve(result); }
        }
      });
    });
  }

  send(command, params = {}) {
    const id = this.nextId++;
    const text = JSON.stringify([0, id, command, params]);
    this.socket.write(Buffer.byteLength(text) + ':' + text);
    return new Promise((resolve, reject) => this.waiting.set(id, { resolve, reject }));
  }

  goto(url) { return this.send('WebDriver:Navigate', { url }); }
  // Runs `script` (a function body: `return ...`) in the page; gives its value.
  async run(script, args = []) { return (await this.send('WebDriver:ExecuteScript', { script, args })).value; }
  // Runs `script` until it gives a true value, every `every` ms, for at most `timeout` ms.
  async waitFor(script, timeout = 10000, every = 50) {
    const end = Date.now() + timeout;
    for (;;) {
      const v = await this.run(script).catch(() => null);
      if (v) return v;
      if (Date.now() > end) throw new Error('timed out waiting in Firefox for: ' + script.slice(0, 100));
      await new Promise((r) => setTimeout(r, every));
    }
  }

  async close() {
    try { await Promise.race([this.send('WebDriver:DeleteSession'), new Promise((r) => setTimeout(r, 2000))]); } catch (e) { /* gone */ }
    if (this.socket) this.socket.destroy();
    this.child.kill();
    await new Promise((r) => { if (this.child.exitCode !== null) r(); else this.child.on('exit', r); });
    fs.rmSync(this.profile, { recursive: true, force: true });
  }
}

module.exports = { Firefox };
