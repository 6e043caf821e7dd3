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

const PHONE = { width: 390, height: 844 }, DESKTOP = { width: 1280, height: 800 };

// The page at `size`: the 3-D view at least 300 × 250 and drawn, no part of
// the page wider than the screen, the camera's buttons clear of the title;
// on a desktop the findings and the downloads in sight without scrolling.
async function checkLayout(page, size, drawnBefore) {
  await page.setViewport(size);
  await page.waitForFunction(([width, height]) => {
    const box = document.getElementById('scene').getBoundingClientRect();
    return Math.round(box.width) > 0 && window.innerWidth === width && window.innerHeight === height;
  }, { timeout: 10000 }, [size.width, size.height]);
  // Two frames: the canvas takes its new size on the next one.
  await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
  const facts = await page.evaluate(() => {
    const box = (id) => document.getElementById(id).getBoundingClientRect().toJSON();
    const widest = Math.max(...[...document.querySelectorAll('body *')]
      .filter((node) => node.getClientRects().length > 0)
      .map((node) => node.getBoundingClientRect().right));
    return { scene: box('scene'), tools: box('tools'), reset: box('reset-camera'), title: box('title'),
             findings: box('findings'), downloads: box('downloads'), size: box('size'),
             pageWidth: document.documentElement.scrollWidth, widest, scrolled: window.scrollY };
  });
  const where = `at ${size.width}×${size.height}`;
  assert.ok(facts.scene.width >= 300 && facts.scene.height >= 250,
            `the 3-D view ${where} is at least 300 × 250 (${facts.scene.width} × ${facts.scene.height})`);
  assert.ok(facts.pageWidth <= size.width, `no page wider than the screen ${where} (${facts.pageWidth})`);
  assert.ok(facts.widest <= size.width + 0.5, `nothing cut off at the right ${where} (${facts.widest})`);
  const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
  assert.ok(!overlap(facts.reset, facts.title), `"Reset camera" clear of the title ${where}`);
  if (size === DESKTOP) {
    for (const part of ['findings', 'downloads', 'size']) {
      assert.ok(facts[part].top >= 0 && facts[part].top + 20 <= size.height,
                `${part} in sight without scrolling ${where} (top ${facts[part].top})`);
    }
  }
  const drawn = await checkDrawnWhereTheShapeIs(page);
  return { ...drawn, scene: `${facts.scene.width}×${facts.scene.height}`, drawnBefore };
}

// The text input of a setting.
const field = (key) => '#setting-' + key.replace(/ /g, '-');

// Replaces what `key`'s field holds by typing `text` (the field keeps focus).
async function typeInto(page, key, text) {
  await page.click(field(key), { clickCount: 3 });
  await page.keyboard.press('End');
  await page.evaluate((selector) => document.querySelector(selector).select(), field(key));
  await page.keyboard.type(text);
}

// Resolves once the page has no change in flight and `test` holds.
async function settled(page, test, ...args) {
  await page.waitForFunction((source, more) => window.merovaneView.pending === 0 &&
                                               new Function('return ' + source)()(...more),
                             { timeout: 15000 }, test.toString(), args);
}

// The largest extent of a binary STL's points.
function stlLargestExtent(bytes) {
  const data = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const triangles = data.getUint32(80, true);
  assert.equal(bytes.length, 84 + 50 * triangles, 'a binary STL');
  const low = [Infinity, Infinity, Infinity], high = [-Infinity, -Infinity, -Infinity];
  for (let t = 0; t < triangles; t++) {
    for (let corner = 0; corner < 3; corner++) {
      for (let axis = 0; axis < 3; axis++) {
        const value = data.getFloat32(84 + 50 * t + 12 + 12 * corner + 4 * axis, true);
        low[axis] = Math.min(low[axis], value);
        high[axis] = Math.max(high[axis], value);
      }
    }
  }
  return Math.max(...high.map((h, axis) => h - low[axis]));
}

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'merovane-view-'));
  const settings = path.join(folder, 'ring.ini');
  fs.copyFileSync(fixture, settings);
  const original = fs.readFileSync(settings, 'latin1');
  // An English page: its decimal separator is ".".
  const view = await startView(buildDir, settings, { env: { LC_ALL: 'C.UTF-8' } });
  const browser = await launchBrowser(loadPuppeteer(buildDir));
  try {
    const { page, problems } = await openPage(browser, view);
    const state = () => page.evaluate(() => window.merovaneView.state);
    const drawn = () => page.evaluate(() => window.merovaneView.drawn);

    console.log('the tube is drawn where the ring is:', await checkDrawnWhereTheShapeIs(page));
    for (const size of [PHONE, DESKTOP]) {
      console.log(`laid out at ${size.width}×${size.height}:`, await checkLayout(page, size));
    }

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

    // A value that fell back to its default carries a mark and the reason.
    fs.writeFileSync(settings, original);
    now = await waitForNewShape(page, now.shapeVersion);
    const marks = await page.evaluate(() => ['R1', 'R2'].map((key) => {
      const input = document.getElementById('setting-' + key);
      const label = document.querySelector(`label[for="${input.id}"]`);
      return { mark: !label.querySelector('.mark').hidden, reason: document.getElementById(input.id + '-default') };
    }).map(({ mark, reason }) => ({ mark, reason: reason.hidden ? '' : reason.textContent })));
    assert.equal(marks[0].mark, true, 'R1 (not in the file) is marked as its default');
    assert.match(marks[0].reason, /\S/, 'with the reason beside it');
    assert.deepEqual(marks[1], { mark: false, reason: '' }, 'R2 (in the file) is not');
    console.log('a default is marked, with its reason:', marks[0].reason);

    // "22,5" in an English page: refused with the reader's reason, the file as it was.
    await typeInto(page, 'R1', '22,5');
    await page.keyboard.press('Tab');
    await page.waitForFunction(() => !document.getElementById('setting-R1-said').hidden, { timeout: 10000 });
    const said = await page.$eval('#setting-R1-said', (element) => element.textContent);
    assert.match(said, /decimal separator of this locale is "\."/, 'the page says why');
    assert.equal(await page.$eval(field('R1'), (input) => input.getAttribute('aria-invalid')), 'true');
    assert.equal(fs.readFileSync(settings, 'latin1'), original, '22,5 wrote nothing');
    console.log('"22,5" in an English page is refused:', said);

    // An edit, then undo (Ctrl+Z) and redo (the button): the file's bytes each time.
    await typeInto(page, 'R1', '22.5');
    await page.keyboard.press('Enter');
    await settled(page, () => window.merovaneView.state.shape.settings.R1 === 22.5);
    const edited = fs.readFileSync(settings, 'latin1');
    assert.equal(edited, original.replace('R2=10\r\n', 'R2=10\r\nR1=22.5\r\n'), 'R1 added to [Setup]');
    await page.focus('#scene');
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    await settled(page, () => window.merovaneView.state.shape.settings.R1 === 20);
    assert.equal(fs.readFileSync(settings, 'latin1'), original, 'undo gives back the bytes');
    assert.equal(await page.$eval(field('R1'), (input) => input.value), '20', 'and the field its value');
    await page.click('#redo');
    await settled(page, () => window.merovaneView.state.shape.settings.R1 === 22.5);
    assert.equal(fs.readFileSync(settings, 'latin1'), edited, 'redo makes the edit again');
    await page.click('#undo');
    await settled(page, () => window.merovaneView.state.shape.settings.R1 === 20);
    assert.equal(fs.readFileSync(settings, 'latin1'), original);
    console.log('undo and redo (Ctrl+Z, the buttons) give back the file\'s bytes');

    // Typing in R2 when the file changes on disk: R2 keeps what is typed and
    // says so; Type follows the file; Escape takes the file's value.
    await typeInto(page, 'R2', '12');
    saveByRename(settings, original.replace('Type=0', 'Type=1').replace('R2=10', 'R2=14'));
    await settled(page, () => window.merovaneView.state.shape.settings.R2 === 14);
    const fieldsNow = await page.evaluate(() => ({
      type: document.getElementById('setting-Type').value, r2: document.getElementById('setting-R2').value,
      focused: document.activeElement.id, note: document.getElementById('setting-R2-said').textContent }));
    assert.deepEqual({ type: fieldsNow.type, r2: fieldsNow.r2, focused: fieldsNow.focused },
                     { type: '1', r2: '12', focused: 'setting-R2' }, 'the others follow; R2 keeps what is typed');
    assert.match(fieldsNow.note, /changed on disk.*R2 there: 14/, 'and the page says the file changed');
    await page.keyboard.press('Escape');
    assert.equal(await page.$eval(field('R2'), (input) => input.value), '14', 'Escape takes the file\'s value');
    assert.equal(fs.readFileSync(settings, 'latin1'), original.replace('Type=0', 'Type=1').replace('R2=10', 'R2=14'),
                 'nothing written meanwhile');
    // Focused but not typed in, the field follows the file too.
    saveByRename(settings, original.replace('Type=0', 'Type=1').replace('R2=10', 'R2=16'));
    await settled(page, () => window.merovaneView.state.shape.settings.R2 === 16);
    assert.equal(await page.$eval(field('R2'), (input) => input.value), '16', 'a focused field not typed in follows');
    await page.focus('#scene');
    console.log('a field being typed in is kept when the file changes; the others follow it');

    // The downloads at a size: a bad one is refused, 60mm gives a 60 mm STL.
    await page.click('#size', { clickCount: 3 });
    await page.keyboard.type('60');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.getElementById('size').getAttribute('aria-invalid') === 'true');
    assert.match(await page.$eval('#size-note', (element) => element.textContent), /such as 60mm/);
    await page.keyboard.type('mm');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => /size=60mm/.test(document.querySelector('#downloads a[href*="/stl"]').href));
    const stlAddress = await page.$eval('#downloads a[href*="/stl"]', (link) => link.href);
    const stl = Buffer.from(await page.evaluate(async (address) => Array.from(new Uint8Array(
      await (await fetch(address)).arrayBuffer())), stlAddress));
    const extent = stlLargestExtent(stl);
    assert.ok(Math.abs(extent - 60) < 1e-3, `the STL's largest extent is 60 mm (${extent})`);
    console.log('a download with size 60mm is 60 mm across:', extent);

    // The keyboard on the 3-D view: arrows turn it, + zooms, R resets.
    await page.focus('#scene');
    const camera = () => page.evaluate(() => window.merovaneView.camera());
    const start = await camera();
    await page.keyboard.press('ArrowLeft');
    const turned = await camera();
    await page.keyboard.press('+');
    const closer = await camera();
    const distance = ({ position, target }) => Math.hypot(...position.map((c, at) => c - target[at]));
    assert.notDeepEqual(turned.position, start.position, 'an arrow turns the view');
    assert.ok(Math.abs(distance(turned) - distance(start)) < 1e-6 * distance(start), 'about the shape');
    assert.ok(distance(closer) < distance(turned), '+ moves closer');
    await page.keyboard.press('r');
    const reset = await camera();
    assert.ok(reset.position.every((c, at) => Math.abs(c - start.position[at]) < 1e-9), 'R resets the camera');
    console.log('the keyboard turns, zooms and resets the 3-D view');

    // Starting from an example: its values in the file, undone by undo.
    const beforeExample = fs.readFileSync(settings, 'latin1');
    await page.select('#example', 'trefoil.ini');
    await settled(page, () => window.merovaneView.state.shape.settings.R1 === 24);
    const fromExample = fs.readFileSync(settings, 'latin1');
    assert.match(fromExample, /^; the ring/, 'the file\'s comment stays');
    assert.match(fromExample, /Type=1\r\n/);
    await page.click('#undo');
    await settled(page, () => window.merovaneView.state.shape.settings.R1 === 20);
    assert.equal(fs.readFileSync(settings, 'latin1'), beforeExample, 'undo puts the file back');
    console.log('starting from an example writes its values; undo puts the file back');
    now = await drawn();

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

    // The refusals the page asked for (22,5 and a size without its unit)
    // are answers of 400, which the browser logs; anything else is a fault.
    const refusals = problems.filter((problem) => /status of 400/.test(problem));
    assert.equal(refusals.length, 2, 'two refusals asked for: ' + problems.join('; '));
    assert.deepEqual(problems.filter((problem) => !/status of 400/.test(problem)), [], 'the page logged no error');
  } finally {
    await browser.close();
    const ended = await view.stop();
    fs.rmSync(folder, { recursive: true, force: true });
    assert.deepEqual(ended, { code: 0, signal: null }, 'Ctrl-C stops the server cleanly');
  }
  console.log('view browser test: passed');
}

await main();
