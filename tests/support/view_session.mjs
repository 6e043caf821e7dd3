// Shared by the live view's browser test, its latency benchmark and the
// README's screenshot: `merovane view` started on a settings file, and the
// page opened in Debian's chromium (headless, WebGL through SwiftShader)
// driven by puppeteer-core from the build folder.
import { spawn } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';

// puppeteer-core as scripts/install-test-tools.sh installs it into BUILD/view-tools.
export function loadPuppeteer(buildDir) {
  const require = createRequire(path.resolve(buildDir, 'view-tools', 'package.json'));
  return require('puppeteer-core');
}

// Starts `merovane view [settings] --no-browser` and resolves once it has
// printed its address: { child, address, port, token, origin, stop() }.
// `env` adds to the environment (LC_ALL for the page's decimal separator).
export function startView(buildDir, settings, { cwd, env } = {}) {
  const program = path.resolve(buildDir, 'bin', 'merovane');
  const args = ['view', ...(settings ? [settings] : []), '--no-browser'];
  const child = spawn(program, args, { cwd, env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
  let out = '', err = '', started = false;
  child.stderr.on('data', (chunk) => { err += chunk; });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('merovane view printed no address: ' + out + err)), 20000);
    child.on('exit', (code) => reject(new Error(`merovane view ended (${code}): ${out}${err}`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const found = /view at (http:\/\/127\.0\.0\.1:(\d+)\/\?token=([0-9a-f]+))/.exec(out);
      if (!found || started) return;
      started = true;
      clearTimeout(timer);
      child.removeAllListeners('exit');
      const exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
      resolve({
        child, address: found[1], port: Number(found[2]), token: found[3],
        origin: `http://127.0.0.1:${found[2]}`,
        output: () => out, errors: () => err,
        // Ctrl-C, as a user stops it: resolves with how it ended.
        stop: () => { child.kill('SIGINT'); return exited; },
      });
    });
  });
}

export async function launchBrowser(puppeteer) {
  return puppeteer.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
           '--window-size=1200,800'],
    defaultViewport: { width: 1200, height: 800 },
  });
}

// Opens the page and waits until its first shape is on screen.
export async function openPage(browser, view) {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(error.message));
  page.on('console', (message) => { if (message.type() === 'error') problems.push(message.text()); });
  await page.goto(view.address, { waitUntil: 'load' });
  await page.waitForFunction(() => window.merovaneView && window.merovaneView.drawn.shapeVersion > 0,
                             { timeout: 20000 });
  return { page, problems };
}

// Waits until the page has drawn a shape published after `shapeVersion`.
export async function waitForNewShape(page, shapeVersion, timeout = 10000) {
  await page.waitForFunction((seen) => window.merovaneView.drawn.shapeVersion > seen, { timeout, polling: 'raf' },
                             shapeVersion);
  return page.evaluate(() => window.merovaneView.drawn);
}
