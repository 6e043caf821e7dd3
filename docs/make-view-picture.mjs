// The README's picture of the live view (docs/view.png): `merovane view
// examples/trefoil.ini` in headless chromium, grid lines on.
//
//   node docs/make-view-picture.mjs BUILD_DIR   (puppeteer-core from scripts/install-test-tools.sh)
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, loadPuppeteer, openPage, startView } from '../tests/support/view_session.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const buildDir = path.resolve(process.argv[2] || path.join(root, 'build'));
const view = await startView(buildDir, 'examples/trefoil.ini', { cwd: root });
const browser = await launchBrowser(loadPuppeteer(buildDir));
try {
  const { page } = await openPage(browser, view);
  await page.setViewport({ width: 1280, height: 1100 });  // tall enough for the summary and the downloads
  await page.click('#grid-lines');
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  await page.screenshot({ path: path.join(root, 'docs', 'view.png') });
} finally {
  await browser.close();
  await view.stop();
}
