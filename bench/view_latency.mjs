// How long a save of the settings file takes to show in the live view's
// page: from just before the save (an editor's rename over the file) until
// the frame with the new shape is on screen, in headless chromium, over 50
// saves; also split at the moment the page hears of the new shape. Prints
// the median and 95th percentile (a benchmark figure: nothing is asserted).
//
//   node bench/view_latency.mjs BUILD_DIR [SAVES]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { launchBrowser, loadPuppeteer, openPage, startView, waitForNewShape } from '../tests/support/view_session.mjs';

const buildDir = process.argv[2];
const saves = Number(process.argv[3] || 50);
if (!buildDir) throw new Error('usage: node bench/view_latency.mjs BUILD_DIR [SAVES]');

const now = () => performance.timeOrigin + performance.now();  // the page's clock is the same wall clock
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil(q * sorted.length) - 1)];
};

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'merovane-latency-'));
const settings = path.join(folder, 'knot.ini');
// Each save differs from the one before, so that each is a new shape.
const text = (save) => `; save ${save}\n[Setup]\nType=${save % 4}\nCount=${2 + (save % 3)}\n`;
fs.writeFileSync(settings, text(0));
const view = await startView(buildDir, settings);
const browser = await launchBrowser(loadPuppeteer(buildDir));
try {
  const { page } = await openPage(browser, view);
  const total = [], heard = [];
  for (let save = 1; save <= saves + 3; save++) {
    const before = await page.evaluate(() => window.merovaneView.drawn.shapeVersion);
    fs.writeFileSync(settings + '~', text(save));
    const started = now();
    fs.renameSync(settings + '~', settings);
    const drawn = await waitForNewShape(page, before);
    const received = await page.evaluate(() => window.merovaneView.received);
    if (save <= 3) continue;  // the first few warm the page's code paths up
    total.push(drawn.at - started);
    heard.push(received.at - started);
  }
  const figure = (values) =>
    `median ${quantile(values, 0.5).toFixed(1)} ms, p95 ${quantile(values, 0.95).toFixed(1)} ms`;
  console.log(`view latency over ${saves} saves (rename over the file -> new shape on screen): ${figure(total)}`);
  console.log(`  of which save -> page told of the new shape: ${figure(heard)}`);
} finally {
  await browser.close();
  await view.stop();
  fs.rmSync(folder, { recursive: true, force: true });
}
