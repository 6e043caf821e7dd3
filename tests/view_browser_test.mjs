// The live view in a real browser: `merovane view` on a copy of a settings
// file, its page in headless chromium. Checks that the tube is drawn where
// the shape is, that a save on disk (in place or by rename) brings the new
// shape, that an edit in the page changes only that value's text in the
// file, that a locked save shows the message and keeps the last shape, and
// that the server refuses a wrong Host, a request without the token (or
// with a token one character too long or too short), a cross-origin write
// and a path out of its table, and that every answer says nosniff.
//
//   node tests/view_browser_test.mjs BUILD_DIR
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { launchBrowser, loadPuppeteer, openPage, startView, waitForNewShape } from './support/view_session.mjs';

const buildDir = process.argv[2];
if (!buildDir) throw new Error('usage: node tests/view_browser_test.mjs BUILD_DIR');
const here = path.dirname(fileURLToPath(import.meta.url));
const fixture = path.join(here, 'fixtures', 'view', 'ring.ini');

// The preview's background and the tube's brass, as the screenshot has them.
const isBackground = ([r, g, b]) => Math.abs(r - 246) <= 8 && Math.abs(g - 245) <= 8 && Math.abs(b - 242) <= 8;
const isTube = ([r, g, b]) => r > g && g > b && r - b >= 50;

// Samples the canvas on a grid. Where the page's own ray cast says the
// shape covers a point and its four neighbours, the screenshot must show the
// tube's colour; where it covers none of them, the background. Returns how
// many points of each kind were checked.
// The page's own controls and message over the canvas are left out.
async function checkDrawnWhereTheShapeIs(page) {
  const box = await (await page.$('#scene')).boundingBox();
  const covers = [];
  for (const over of ['#tools', '#banner']) {
    const cover = await (await page.$(over)).boundingBox();  // null while hidden
    if (cover) covers.push(cover);
  }
  const covered = (x, y) => covers.some((c) => x >= c.x - 8 && x <= c.x + c.width + 8 && y >= c.y - 8 &&
                                               y <= c.y + c.height + 8);
  const step = 4, points = [];
  for (let y = 20; y < box.height - 20; y += box.height / 30) {
    for (let x = 20; x < box.width - 20; x += box.width / 40) {
      if (covered(box.x + x, box.y + y)) continue;
      points.push([x, y], [x - step, y], [x + step, y], [x, y - step], [x, y + step]);
    }
  }
  const hits = await page.evaluate((all) => window.merovaneView.hits(all), points);
  const shot = await page.screenshot({ clip: box, encoding: 'base64' });
  // The browser decodes its own screenshot: the pixels at the points.
  const pixels = await page.evaluate(async (png, all) => {
    const image = await createImageBitmap(await (await fetch('data:image/png;base64,' + png)).blob());
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    return all.map(([x, y]) => Array.from(context.getImageData(Math.round(x), Math.round(y), 1, 1).data));
  }, shot, points);
  let tube = 0, background = 0;
  const wrong = [];
  for (let at = 0; at < points.length; at += 5) {
    const group = hits.slice(at, at + 5);
    const pixel = pixels[at];
    if (group.every(Boolean)) {
      tube++;
      if (!isTube(pixel)) wrong.push(`shape at ${points[at]} drawn as ${pixel}`);
    } else if (!group.some(Boolean)) {
      background++;
      if (!isBackground(pixel)) wrong.push(`nothing at ${points[at]} but drawn as ${pixel}`);
    }
  }
  assert.deepEqual(wrong.slice(0, 10), [],
                   `the canvas shows the shape where it is and only there (${wrong.length} wrong)`);
  assert.ok(tube >= 30 && background >= 30, `enough of both checked (${tube} on the tube, ${background} off it)`);
  return { tube, background };
}

// A save as an editor makes it: a new file beside it, renamed over it.
function saveByRename(file, text) {
  const temporary = file + '.saving~';
  fs.writeFileSync(temporary, text);
  fs.renameSync(temporary, file);
}

// Holds a POSIX write lock on `file` (as another program saving it would),
// writes `text` into it under the lock and keeps the lock `seconds`.
// Resolves once the lock is held, with { released }: a promise of the
// holder's end.
function saveUnderLock(file, text, seconds) {
  const script = `
    use Fcntl qw(F_SETLKW F_WRLCK SEEK_SET);
    open(my $f, '+<', $ARGV[0]) or die "open: $!";
    my $lock = pack('s s x4 q q l x4', F_WRLCK, SEEK_SET, 0, 0, 0);  # struct flock on x86-64
    fcntl($f, F_SETLKW, $lock) or die "lock: $!";
    truncate($f, 0); seek($f, 0, 0); print $f $ARGV[1]; $f->flush();
    $| = 1; print "locked\\n";
    sleep $ARGV[2];
    close($f);`;
  const holder = spawn('perl', ['-e', script, file, text, String(seconds)], { stdio: ['ignore', 'pipe', 'inherit'] });
  const ended = new Promise((done) => holder.on('exit', done));
  return new Promise((resolve, reject) => {
    holder.stdout.on('data', () => resolve({ released: ended }));
    holder.on('exit', (code) => reject(new Error('the lock holder ended early: ' + code)));
  });
}

// One raw HTTP request: the path exactly as given (no normalising), with
// the headers given and no others but Connection.
function rawRequest(port, lines) {
  return new Promise((resolve, reject) => {
    const request = lines.join('\r\n') + '\r\nConnection: close\r\n\r\n';
    const socket = net.connect(port, '127.0.0.1', () => socket.write(request));
    let answer = '';
    socket.on('data', (chunk) => { answer += chunk; });
    socket.on('end', () => resolve({ status: Number(answer.split(' ')[1]), text: answer }));
    socket.on('error', reject);
  });
}

function post(view, headers, body) {
  return new Promise((resolve, reject) => {
    const request = http.request({ host: '127.0.0.1', port: view.port, method: 'POST', path: '/api/setting',
                                   headers: { 'Content-Type': 'application/json', ...headers } }, (response) => {
      let text = '';
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => resolve({ status: response.statusCode, body: JSON.parse(text) }));
    });
    request.on('error', reject);
    request.end(JSON.stringify(body));
  });
}

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'merovane-view-'));
  const settings = path.join(folder, 'ring.ini');
  fs.copyFileSync(fixture, settings);
  const original = fs.readFileSync(settings, 'latin1');
  const view = await startView(buildDir, settings);
  const browser = await launchBrowser(loadPuppeteer(buildDir));
  try {
    const { page, problems } = await openPage(browser, view);
    const state = () => page.evaluate(() => window.merovaneView.state);
    const drawn = () => page.evaluate(() => window.merovaneView.drawn);

    console.log('the tube is drawn where the ring is:', await checkDrawnWhereTheShapeIs(page));

    // Saves on disk, by rename and in place, bring the new shape.
    let before = await drawn();
    saveByRename(settings, original.replace('Type=0', 'Type=1'));
    let now = await waitForNewShape(page, before.shapeVersion);
    assert.equal((await state()).shape.settings.Type, 1, 'a save by rename shows the trefoil');
    assert.notEqual(now.vertices, 0);
    await checkDrawnWhereTheShapeIs(page);
    before = now;
    fs.writeFileSync(settings, original.replace('R2=10', 'R2=14'));
    now = await waitForNewShape(page, before.shapeVersion);
    assert.equal((await state()).shape.settings.R2, 14, 'a save in place shows the thicker tube');
    console.log('saves on disk (by rename, in place) are drawn');

    // Columns 4 set in the page: the file changes in that value only.
    fs.writeFileSync(settings, original);
    now = await waitForNewShape(page, now.shapeVersion);
    await page.select('#setting-Columns', '4');
    now = await waitForNewShape(page, now.shapeVersion);
    assert.equal(fs.readFileSync(settings, 'latin1'), original.replace('Columns=0', 'Columns=4'),
                 'only the value changed: comment, line endings and the second section stay');
    assert.equal((await state()).shape.settings.Columns, 4);
    await checkDrawnWhereTheShapeIs(page);
    console.log('Columns 4 from the page: one value of the file changed');

    // A save that holds a lock: the message, and the last shape stays.
    const last = await drawn();
    const { released } = await saveUnderLock(settings, original.replace('Type=0', 'Type=2'), 3);
    await page.waitForFunction(() => !document.getElementById('banner').hidden, { timeout: 5000 });
    const banner = await page.$eval('#banner', (element) => element.textContent);
    assert.match(banner, /locked by another process/, 'the reader\'s message is shown');
    assert.match(banner, /ring\.ini/, 'naming the file');
    assert.equal((await drawn()).shapeVersion, last.shapeVersion, 'the last good shape stays');
    await checkDrawnWhereTheShapeIs(page);
    await released;
    now = await waitForNewShape(page, last.shapeVersion);
    assert.equal((await state()).shape.settings.Type, 2, 'once the lock is gone the saved file is shown');
    assert.ok(await page.$eval('#banner', (element) => element.hidden), 'and the message goes');
    console.log('a locked save shows the message and keeps the last shape; watching goes on');

    // Refusals.
    const bytes = fs.readFileSync(settings, 'latin1');
    const fingerprint = (await state()).fingerprint;
    const edit = { key: 'Columns', value: '5', fingerprint };
    let answer = await rawRequest(view.port, ['GET /api/state HTTP/1.1', 'Host: rebound.example:' + view.port]);
    assert.equal(answer.status, 421, 'a request for another Host');
    answer = await post(view, { Origin: 'http://evil.example', 'X-View-Token': view.token }, edit);
    assert.equal(answer.status, 403, 'a cross-origin write');
    answer = await post(view, { 'X-View-Token': view.token }, edit);
    assert.equal(answer.status, 403, 'a write without Origin');
    answer = await post(view, { Origin: view.origin }, edit);
    assert.equal(answer.status, 403, 'a write without the token');
    const host = 'Host: ' + view.origin.slice(7);
    for (const [target, what] of [['/api/state', 'the state'], ['/download/ini', 'the settings file'],
                                  ['/api/events', 'the event stream'], ['/download/png', 'the preview'],
                                  [`/api/state?token=${view.token}0`, 'a token one character longer'],
                                  [`/download/ini?token=${view.token.slice(0, -1)}`, 'a token one shorter']]) {
      answer = await rawRequest(view.port, [`GET ${target} HTTP/1.1`, host]);
      assert.equal(answer.status, 403, `${what} without the right token`);
      assert.match(answer.text, /\r\nX-Content-Type-Options: nosniff\r\n/i, `${what}: nosniff`);
    }
    answer = await rawRequest(view.port, [`GET /download/ini?token=${view.token} HTTP/1.1`, host]);
    assert.equal(answer.status, 200, 'the settings file with the token');
    assert.match(answer.text, /\r\nContent-Disposition: attachment;/i, 'as an attachment');
    assert.match(answer.text, /\r\nX-Content-Type-Options: nosniff\r\n/i, 'nosniff');
    answer = await post(view, { Origin: view.origin, 'X-View-Token': view.token },
                        { ...edit, fingerprint: '0'.repeat(64) });
    assert.equal(answer.status, 409, 'a write over a file changed since it was read');
    for (const target of ['/three/../../../../../etc/passwd', '/page/../../../../etc/passwd', '/../etc/passwd',
                          '/download/..%2f..%2fetc%2fpasswd']) {
      answer = await rawRequest(view.port, [`GET ${target} HTTP/1.1`, 'Host: ' + view.origin.slice(7)]);
      assert.ok(answer.status >= 400 && !answer.text.includes('root:'), `${target} is refused (${answer.status})`);
    }
    assert.equal(fs.readFileSync(settings, 'latin1'), bytes, 'no refused request changed the file');
    answer = await post(view, { Origin: view.origin, 'X-View-Token': view.token }, edit);
    assert.equal(answer.status, 200, 'the same write from the page is taken');
    console.log('wrong Host, no or a wrong token, cross-origin, stale fingerprint and ../ paths are refused');

    assert.deepEqual(problems, [], 'the page logged no error');
  } finally {
    await browser.close();
    const ended = await view.stop();
    fs.rmSync(folder, { recursive: true, force: true });
    assert.deepEqual(ended, { code: 0, signal: null }, 'Ctrl-C stops the server cleanly');
  }
  console.log('view browser test: passed');
}

await main();
