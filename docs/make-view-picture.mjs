// The pictures of the live view: `merovane view examples/trefoil.ini` in
// headless chromium, grid lines on: docs/view.png (the whole page), and the
// page as a desktop (docs/view-desktop.png, 1280 × 800) and a phone
// (docs/view-phone.png, 390 × 844) show it.
//
//   node docs/make-view-picture.mjs BUILD_DIR   (puppeteer-core from scripts/install-test-tools.sh)
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, loadPuppeteer, openPage, startView } from '../tests/support/view_session.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = path.resolve(process.argv[2] || path.join(root, 'build'));
const view = await startView(buildDir, 'examples/trefoil.ini', { cwd: root, env: { LC_ALL: 'C.UTF-8' } });
const browser = await launchBrowser(loadPuppeteer(buildDir));
try {
  const { page } = await openPage(browser, view);
  await page.click('#grid-lines');
  for (const [name, width, height] of [['view.png', 1280, 1100], ['view-desktop.png', 1280, 800],
                                       ['view-phone.png', 390, 844]]) {
    await page.setViewport({ width, height });
    await page.waitForFunction((w) => window.innerWidth === w, {}, width);
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
    await page.screenshot({ path: path.join(root, 'docs', name) });
  }
} finally {
  await browser.close();
  await view.stop();
}
