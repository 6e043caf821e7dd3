// The live view's page: the shape in 3-D, the settings as inputs that edit
// the settings file (the server judges each value with the file's own
// reader, and keeps the edits for undo), the summary, the findings and the
// downloads, kept current by the server's event stream. three.js comes from the server's fixed copy of
// Debian's libjs-three (r111).
import * as THREE from '/three/build/three.module.js';
import { OrbitControls } from '/three/examples/jsm/controls/OrbitControls.js';
import { GLTFLoader } from '/three/examples/jsm/loaders/GLTFLoader.js';

// The eight settings as the key table has them: how each is entered, and
// what it means.
const SETTINGS = [
  { key: 'Type', input: 'integer',
    meaning: 'knot family: the ring turns Type + 1 times about the vertical axis (1 gives a trefoil)' },
  { key: 'Aspect rate', input: 'choice', meaning: 'the grid',
    choices: [[0, '0: 33 rows × 33 columns'], [1, '1: 65 × 17'], [2, '2: 129 × 9']] },
  { key: 'Count', input: 'integer', meaning: 'windings of the centre line around its small circle' },
  { key: 'R1', input: 'number', meaning: 'radius of that small circle, in 1/128 units' },
  { key: 'R2', input: 'number', meaning: 'radius of the tube, in 1/128 units' },
  { key: 'Columns', input: 'choice', meaning: 'cross-section',
    choices: [[0, '0: round'], [3, '3 sides'], [4, '4 sides'], [5, '5 sides'], [6, '6 sides'], [7, '7 sides'],
              [8, '8 sides']] },
  { key: 'Twsit', input: 'integer',
    meaning: 'whole turns of the polygon along the ring (the key is spelled this way)' },
  { key: 'Crystallized', input: 'flag',
    meaning: 'on: each polygon side collapses onto its first corner; off: straight sides' },
];
const DOWNLOADS = [
  ['glb', 'glTF binary'], ['gltf', 'glTF'], ['bin', 'its buffer'], ['obj', 'OBJ'], ['mtl', 'its material'],
  ['stl', 'STL'], ['ply', 'PLY'], ['3mf', '3MF'], ['txt', 'exact points'], ['png', 'preview'],
  ['ini', 'settings file'],
];
// The preview's camera (host/picture): turned 25° about the vertical axis,
// looking down from 38°; its lights in view coordinates (right, up, towards
// the viewer): a key light from the upper left, a weak fill from the right.
const AZIMUTH = THREE.Math.degToRad(25);
const ELEVATION = THREE.Math.degToRad(38);
const BACKGROUND = 0xf6f5f2;
const GRID_LINE_COLOUR = 0x291c0d;

// Every request carries the page's token: as a header where the page can
// set one, as a parameter where the browser asks by itself.
const token = new URLSearchParams(location.search).get('token') || '';
const withToken = (path) => path + '?token=' + encodeURIComponent(token);
const element = (id) => document.getElementById(id);

// What tests and people can read from the console.
const view = {
  state: null,                                // the last state the server sent
  drawn: { shapeVersion: 0, at: 0, vertices: 0 },  // the shape on screen, and when its frame was shown
  received: { shapeVersion: 0, at: 0 },            // the newest shape announced, and when
  hits: (points) => points.map(([x, y]) => hitAt(x, y)),
  camera: () => ({ position: camera.position.toArray(), target: controls.target.toArray() }),
  pending: 0,                                 // changes sent and not yet answered
};
window.merovaneView = view;

// ---- The scene -------------------------------------------------------------

const canvas = element('scene');
const renderer = new THREE.WebGLRenderer({ canvas, antialias: true });
renderer.gammaOutput = true;  // the glTF colour is linear; the screen is sRGB
renderer.gammaFactor = 2.2;
renderer.setClearColor(BACKGROUND);
renderer.setPixelRatio(window.devicePixelRatio);
const scene = new THREE.Scene();
const camera = new THREE.PerspectiveCamera(30, 1, 0.01, 100);
scene.add(camera);
scene.add(new THREE.AmbientLight(0xffffff, 0.25));
for (const [x, y, z, intensity] of [[-0.45, 0.65, 0.62, 0.75], [0.7, -0.1, 0.35, 0.2]]) {
  const light = new THREE.DirectionalLight(0xffffff, intensity);
  light.position.set(x, y, z);
  camera.add(light);  // lit in view coordinates, like the preview, whichever way the view turns
  camera.add(light.target);
}
const controls = new OrbitControls(camera, canvas);
controls.addEventListener('change', () => requestDraw());
let cameraMoved = false;  // by the user: until then the view keeps the whole shape in sight
controls.addEventListener('start', () => { cameraMoved = true; });

let surface = null;    // the tube's mesh
let gridLines = null;  // its rows and columns, made when first asked for
let frameAsked = false;
let shownShape = 0;    // shape version of the frame asked for

function requestDraw() {
  if (frameAsked) return;
  frameAsked = true;
  requestAnimationFrame(() => {
    frameAsked = false;
    resizeToCanvas();
    renderer.render(scene, camera);
    if (shownShape !== view.drawn.shapeVersion) {
      const version = shownShape;
      // The next frame begins once this one is on screen.
      requestAnimationFrame(() => {
        view.drawn = { shapeVersion: version, at: performance.timeOrigin + performance.now(),
                       vertices: surface ? surface.geometry.attributes.position.count : 0 };
      });
    }
  });
}

function resizeToCanvas() {
  const width = canvas.clientWidth, height = canvas.clientHeight;
  const size = renderer.getSize(new THREE.Vector2());
  if (size.x === width && size.y === height) return;
  renderer.setSize(width, height, false);
  camera.aspect = width / Math.max(1, height);
  camera.updateProjectionMatrix();
  if (!cameraMoved) fitCamera();
}
new ResizeObserver(() => requestDraw()).observe(canvas);

// The preview's view of the whole shape. glTF is y-up: the grid's (x, y, z)
// is (x, z, -y) here.
function resetCamera() {
  cameraMoved = false;
  fitCamera();
  requestDraw();
}

function fitCamera() {
  if (!surface) return;
  const sphere = surface.geometry.boundingSphere;
  const towardsViewer = new THREE.Vector3(-Math.cos(ELEVATION) * Math.sin(AZIMUTH), Math.sin(ELEVATION),
                                          Math.cos(ELEVATION) * Math.cos(AZIMUTH));
  const up = new THREE.Vector3(Math.sin(ELEVATION) * Math.sin(AZIMUTH), Math.cos(ELEVATION),
                               -Math.sin(ELEVATION) * Math.cos(AZIMUTH));
  // The narrower of the two directions decides how far back the whole shape fits.
  const halfHeight = THREE.Math.degToRad(camera.fov / 2);
  const halfAngle = Math.min(halfHeight, Math.atan(Math.tan(halfHeight) * camera.aspect));
  const distance = 1.1 * sphere.radius / Math.sin(halfAngle);
  camera.up.copy(up);
  camera.position.copy(sphere.center).addScaledVector(towardsViewer, distance);
  camera.near = distance / 100;
  camera.far = distance * 100;
  camera.updateProjectionMatrix();
  controls.target.copy(sphere.center);
  controls.update();
}
element('reset-camera').addEventListener('click', resetCamera);

// The keyboard on the 3-D view: arrows turn the shape about the view's own
// axes, + and − move the camera closer and further, R shows it whole again.
const ORBIT_STEP = THREE.Math.degToRad(10);
const ZOOM_STEP = 0.85;
controls.enableKeys = false;  // its arrows pan; ours orbit
function orbit(axis, angle) {
  const turn = new THREE.Quaternion().setFromAxisAngle(axis.normalize(), angle);
  const offset = camera.position.clone().sub(controls.target).applyQuaternion(turn);
  camera.up.applyQuaternion(turn);
  camera.position.copy(controls.target).add(offset);
}
function zoom(factor) {
  const offset = camera.position.clone().sub(controls.target).multiplyScalar(factor);
  camera.position.copy(controls.target).add(offset);
}
canvas.addEventListener('keydown', (event) => {
  if (event.ctrlKey || event.metaKey || event.altKey) return;
  const towardsCamera = camera.position.clone().sub(controls.target);
  const right = new THREE.Vector3().crossVectors(camera.up, towardsCamera);
  switch (event.key) {
    case 'ArrowLeft': orbit(camera.up.clone(), -ORBIT_STEP); break;
    case 'ArrowRight': orbit(camera.up.clone(), ORBIT_STEP); break;
    case 'ArrowUp': orbit(right, -ORBIT_STEP); break;
    case 'ArrowDown': orbit(right, ORBIT_STEP); break;
    case '+': case '=': zoom(ZOOM_STEP); break;
    case '-': case '_': case '\u2212': zoom(1 / ZOOM_STEP); break;
    case 'r': case 'R': resetCamera(); event.preventDefault(); return;
    default: return;
  }
  event.preventDefault();  // no scrolling of the page
  cameraMoved = true;
  camera.lookAt(controls.target);
  controls.update();
  requestDraw();
});

// The grid's rows and columns: the triangle edges along which one texture
// coordinate (row or column parameter) stays the same; diagonals change both.
function makeGridLines(geometry) {
  const position = geometry.attributes.position, uv = geometry.attributes.uv, index = geometry.index;
  const points = [], seen = new Set();
  const edge = (a, b) => {
    if (uv.getX(a) !== uv.getX(b) && uv.getY(a) !== uv.getY(b)) return;
    const name = a < b ? a + ' ' + b : b + ' ' + a;
    if (seen.has(name)) return;
    seen.add(name);
    points.push(position.getX(a), position.getY(a), position.getZ(a), position.getX(b), position.getY(b),
                position.getZ(b));
  };
  for (let t = 0; t < index.count; t += 3) {
    const a = index.getX(t), b = index.getX(t + 1), c = index.getX(t + 2);
    edge(a, b); edge(b, c); edge(c, a);
  }
  const lines = new THREE.BufferGeometry();
  lines.setAttribute('position', new THREE.Float32BufferAttribute(points, 3));
  return new THREE.LineSegments(lines, new THREE.LineBasicMaterial({ color: GRID_LINE_COLOUR, transparent: true,
                                                                     opacity: 0.6 }));
}

function showGridLines() {
  const wanted = element('grid-lines').checked && surface;
  if (wanted && !gridLines) {
    gridLines = makeGridLines(surface.geometry);
    scene.add(gridLines);
  }
  if (gridLines) gridLines.visible = !!wanted;
  requestDraw();
}
element('grid-lines').addEventListener('change', showGridLines);

// The preview's shading (host/picture): diffuse light with a highlight of
// exponent 40, which is Blinn-Phong's; one material for every shape, in the
// glTF file's colour.
const tubeMaterial = new THREE.MeshPhongMaterial({ specular: 0x202020, shininess: 40, polygonOffset: true,
                                                   polygonOffsetFactor: 1, polygonOffsetUnits: 1 });
// (polygonOffset: the grid lines lie on the surface, which steps back a little.)

function replaceSurface(mesh, shapeVersion) {
  for (const old of [surface, gridLines]) {
    if (!old) continue;
    scene.remove(old);
    old.geometry.dispose();
  }
  if (gridLines) gridLines.material.dispose();
  gridLines = null;
  tubeMaterial.color.copy(mesh.material.color);
  tubeMaterial.flatShading = false;
  mesh.material.dispose();
  mesh.material = tubeMaterial;
  surface = mesh;
  mesh.geometry.computeBoundingSphere();
  scene.add(mesh);
  shownShape = shapeVersion;
  if (!cameraMoved) fitCamera();  // a new shape is shown whole until the user takes the camera
  showGridLines();
}

function hitAt(x, y) {
  if (!surface) return false;
  const pointer = new THREE.Vector2(2 * x / canvas.clientWidth - 1, 1 - 2 * y / canvas.clientHeight);
  const ray = new THREE.Raycaster();
  ray.setFromCamera(pointer, camera);
  return ray.intersectObject(surface).length > 0;
}

// ---- The shape -------------------------------------------------------------

const loader = new GLTFLoader();
let loading = false;

// Loads the server's shape when it is newer than the one shown; one load at
// a time, and once more if a newer one came meanwhile.
async function loadShape() {
  if (loading || !view.state || view.state.shapeVersion <= shownShape) return;
  loading = true;
  let loaded = false;
  try {
    const response = await fetch('/api/shape.glb', { cache: 'no-store', headers: { 'X-View-Token': token } });
    if (!response.ok) throw new Error('the shape: ' + response.status);
    const version = Number(response.headers.get('X-Shape-Version'));
    const bytes = await response.arrayBuffer();
    const gltf = await new Promise((resolve, reject) => loader.parse(bytes, '', resolve, reject));
    let mesh = null;
    gltf.scene.traverse((node) => { if (node.isMesh && !mesh) mesh = node; });
    if (mesh && version > shownShape) {
      if (mesh.parent) mesh.parent.remove(mesh);
      replaceSurface(mesh, version);
    }
    loaded = true;
  } catch (error) {
    showBanner('The page could not load the shape: ' + error.message, 'error');
  } finally {
    loading = false;
  }
  if (loaded) loadShape();  // a newer one may have come meanwhile; after a failure, the next event tries again
}

// ---- The panel -------------------------------------------------------------

function inputId(key) { return 'setting-' + key.replace(/ /g, '-'); }

// Each setting's input and the lines below it: its meaning, why it has its
// default (when it has), and what the server said of the last value sent or
// of the file changing meanwhile.
const fields = new Map();  // key -> { setting, input, mark, because, said }

function buildForm() {
  const form = element('settings');
  form.addEventListener('submit', (event) => event.preventDefault());
  for (const setting of SETTINGS) {
    const label = document.createElement('label');
    label.htmlFor = inputId(setting.key);
    label.textContent = setting.key;
    const mark = document.createElement('span');
    mark.className = 'mark';
    mark.textContent = 'default';
    mark.hidden = true;
    label.append(mark);
    let input;
    if (setting.input === 'choice') {
      input = document.createElement('select');
      for (const [value, text] of setting.choices) input.add(new Option(text, String(value)));
    } else if (setting.input === 'flag') {
      input = document.createElement('input');
      input.type = 'checkbox';
    } else {
      // Text, not type=number: the browser would read "22,5" by its own
      // rules; the settings file's reader is the judge, on the server.
      input = document.createElement('input');
      input.type = 'text';
      input.spellcheck = false;
      if (setting.input === 'number') input.inputMode = 'decimal';
    }
    input.id = inputId(setting.key);
    const meaning = document.createElement('div');
    meaning.className = 'below meaning';
    meaning.textContent = setting.meaning;
    const because = document.createElement('div');
    because.className = 'below default';
    because.hidden = true;
    const said = document.createElement('div');
    said.className = 'below';
    said.setAttribute('role', 'status');
    said.hidden = true;
    input.setAttribute('aria-describedby', [meaning, because, said].map((part, at) => {
      part.id = inputId(setting.key) + ['-meaning', '-default', '-said'][at];
      return part.id;
    }).join(' '));
    const field = { setting, input, mark, because, said, fileText: null, sending: null };
    fields.set(setting.key, field);
    input.addEventListener('change', () => sendEdit(field));
    if (input.type === 'text') {
      input.addEventListener('keydown', (event) => {
        if (event.key === 'Enter') sendEdit(field);
        if (event.key === 'Escape' && field.fileText !== null) {  // back to the file's value
          input.value = field.fileText;
          say(field, '');
        }
      });
      input.addEventListener('blur', () => {
        // Left as the file has it: a note about the file changing is done with.
        if (!isEdited(field) && field.said.classList.contains('on-disk')) say(field, '');
      });
    }
    form.append(label, input, meaning, because, said);
  }
}

function say(field, text, kind) {
  field.said.hidden = !text;
  field.said.textContent = text;
  field.said.className = 'below' + (kind ? ' ' + kind : '');
  field.input.setAttribute('aria-invalid', kind === 'problem' ? 'true' : 'false');
}

// What the input holds, as sent to the server.
function inputText(field) {
  if (field.setting.input === 'flag') return field.input.checked ? '1' : '0';
  return field.input.value;
}

// Typed in and not the file's value (not yet sent, or refused).
function isEdited(field) { return field.fileText !== null && inputText(field) !== field.fileText; }

// The value as the settings file would hold it in this locale.
function fileText(setting, values, keys, separator) {
  const explained = keys && keys.find((key) => key.key === setting.key);
  if (explained) return setting.input === 'flag' ? (explained.value ? '1' : '0') : explained.text;
  const value = values[setting.key];
  if (setting.input === 'number') return String(value).replace('.', separator);
  return String(value);
}

function showSettings(state) {
  const shape = state.shape, editable = !!state.settingsPath;
  const keys = shape.explanation ? shape.explanation.keys : null;
  for (const field of fields.values()) {
    const { setting, input } = field;
    const text = fileText(setting, shape.settings, keys, state.decimalSeparator);
    const explained = keys && keys.find((key) => key.key === setting.key);
    const fallback = explained && explained.source === 'default';
    field.mark.hidden = !fallback;
    field.because.hidden = !fallback;
    field.because.textContent = fallback ? (explained.defaultCause || 'the file does not set it') : '';
    input.disabled = !editable;
    const typing = input === document.activeElement && isEdited(field);
    field.fileText = text;
    if (typing) {
      // What is being typed stays; the person is told that the file moved on.
      say(field, 'The settings file changed on disk meanwhile (' + setting.key + ' there: ' + text +
                 '). Enter writes what you typed; Esc takes the file\'s value.', 'on-disk');
      continue;
    }
    if (field.said.classList.contains('on-disk') || field.said.classList.contains('problem')) say(field, '');
    if (setting.input === 'flag') {
      input.checked = text !== '0';
    } else if (setting.input === 'choice') {
      // A value the list lacks (Aspect rate 7 draws 33 × 33) is shown as it is.
      if (![...input.options].some((option) => option.value === text)) input.add(new Option(text, text));
      input.value = text;
    } else {
      input.value = text;
    }
  }
}

function showFindings(explanation) {
  const list = element('findings');
  list.replaceChildren();
  const findings = explanation ? explanation.findings : [];
  if (findings.length === 0) {
    const item = document.createElement('li');
    item.textContent = explanation ? 'none: the library reads the file as written' : 'none (no settings file)';
    list.append(item);
  }
  findings.forEach((finding, at) => {
    const item = document.createElement('li');
    const place = document.createElement('span');
    place.className = 'place';
    place.textContent = finding.line !== null ? 'line ' + finding.line + ': ' : '';
    item.append(place, finding.message);
    item.title = explanation.places[at] + finding.message;
    list.append(item);
  });
}

// ---- Downloads and their size ---------------------------------------------

let downloadSize = '';     // a size the server took, or '' for none
let sizeRefused = false;   // the size field holds one it did not take

function showDownloads(model) {
  const list = element('downloads');
  list.replaceChildren();
  list.classList.toggle('off', sizeRefused);
  for (const [kind, title] of DOWNLOADS) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    const sized = downloadSize && kind !== 'ini' && kind !== 'png';
    link.href = withToken('/download/' + kind) + (sized ? '&size=' + encodeURIComponent(downloadSize) : '');
    link.download = (kind === 'ini' && !view.state.settingsPath ? 'settings' : model) + '.' + kind;
    link.textContent = '.' + kind;
    link.title = title + (sized ? ', ' + downloadSize + ' largest extent' : '');
    if (sizeRefused) link.setAttribute('aria-disabled', 'true');
    item.append(link);
    list.append(item);
  }
}

let sizeAsked = null;  // the text last asked about: Enter and leaving the field ask once
async function takeSize() {
  const input = element('size'), note = element('size-note');
  const asked = input.value.trim();
  if (asked === sizeAsked) return;
  sizeAsked = asked;
  let text = 'Mesh files as merovane generate writes them without --size.', refused = false, size = '';
  if (asked) {
    try {
      const response = await fetch('/api/size?size=' + encodeURIComponent(asked),
                                   { headers: { 'X-View-Token': token } });
      const answer = await response.json();
      if (input.value.trim() !== asked) return;  // typed on meanwhile: the next change asks again
      if (response.ok) {
        size = answer.size;
        text = 'Scaled so that the largest extent is ' + answer.millimetres + ' mm (millimetres in STL, 3MF and ' +
               'PLY, metres in glTF and OBJ).';
      } else {
        refused = true;
        text = answer.error + ' The downloads wait for a size they can take.';
      }
    } catch (error) {
      refused = true;
      text = 'The size could not be checked: ' + error.message;
    }
  }
  downloadSize = size;
  sizeRefused = refused;
  input.setAttribute('aria-invalid', refused ? 'true' : 'false');
  note.textContent = text;
  note.classList.toggle('problem', refused);
  if (view.state && view.state.shape) showDownloads(view.state.shape.model);
}
element('size').addEventListener('change', takeSize);
element('size').addEventListener('keydown', (event) => { if (event.key === 'Enter') takeSize(); });

// ---- Messages and the state ------------------------------------------------

let bannerKind = '';
function showBanner(text, kind) {
  const banner = element('banner');
  banner.hidden = !text;
  banner.textContent = text;
  banner.className = kind || '';
  bannerKind = text ? kind : '';
}

function showJournal(state) {
  const editable = !!state.settingsPath;
  for (const [id, label, name] of [['undo', state.undo, 'Undo'], ['redo', state.redo, 'Redo']]) {
    const button = element(id);
    button.disabled = !editable || !label;
    button.title = label ? name + ': ' + label + (id === 'undo' ? ' (Ctrl+Z)' : ' (Ctrl+Shift+Z)') : 'nothing to ' +
                   id;
  }
  element('example').disabled = !editable;
}

function applyState(state) {
  if (view.state && state.version < view.state.version) return;  // an older answer overtaken by an event
  view.state = state;
  if (state.shapeVersion > view.received.shapeVersion) {
    view.received = { shapeVersion: state.shapeVersion, at: performance.timeOrigin + performance.now() };
  }
  const shape = state.shape;
  element('file-name').textContent = state.settingsPath
    ? state.settingsPath + (state.fileExists ? '' : ' (not there yet: the first edit makes it)')
    : 'no settings file: the built-in defaults';
  element('edit-note').textContent = state.settingsPath
    ? 'A change is written to the settings file when you leave the field or press Enter; the file drives the ' +
      'view. Numbers are written as the file takes them here (decimal separator "' + state.decimalSeparator + '").'
    : 'Read only: start the view with a settings file to edit (a new name makes it), or download these ' +
      'settings (.ini).';
  if (state.error) {
    showBanner(state.error + (shape ? '\nShowing the last good shape.' : ''), 'error');
  } else if (bannerKind === 'error') {
    showBanner('');
  }
  showJournal(state);
  if (shape) {
    element('title').textContent = shape.model;
    showSettings(state);
    element('summary').textContent = shape.summary.text;
    showFindings(shape.explanation);
    showDownloads(shape.model);
  }
  loadShape();
}

// Sends one change (an edit, an undo, a redo, an example) made from the file
// as last read; the server answers with the state after it. Resolves with
// the answer's error, if any.
async function sendChange(address, body) {
  view.pending++;
  try {
    const response = await fetch(address, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-View-Token': token },
      body: JSON.stringify({ ...body, fingerprint: view.state ? view.state.fingerprint : '' }),
    });
    const answer = await response.json();
    if (response.status === 409) {
      showBanner('The settings file changed on disk since the page read it, so nothing was written. ' +
                 'The page shows the file as it is now; make the change again if you still want it.', 'conflict');
    } else if (response.ok && (bannerKind === 'conflict' || bannerKind === 'note')) {
      showBanner('');
    }
    if (answer.state) applyState(answer.state);
    return response.ok || response.status === 409 ? null : answer.error;
  } catch (error) {
    return 'the change could not be sent: ' + error.message;
  } finally {
    view.pending--;
  }
}

async function sendEdit(field) {
  // Enter and then leaving the field both ask: one edit is sent.
  if (!isEdited(field) || field.sending === inputText(field)) return;
  const value = inputText(field);
  say(field, '');
  field.sending = value;
  const error = await sendChange('/api/setting', { key: field.setting.key, value });
  field.sending = null;
  if (error) {
    // The value stays in the field, to be mended; the file is as it was.
    say(field, error + ' The file was not changed.', 'problem');
  }
}

async function replay(which) {
  const error = await sendChange('/api/' + which, {});
  if (error) showBanner(error, 'error');
}
element('undo').addEventListener('click', () => replay('undo'));
element('redo').addEventListener('click', () => replay('redo'));
// Ctrl+Z and Ctrl+Shift+Z (or Ctrl+Y) take back and make again the page's
// edits, except in a field being typed in, where they are the field's own.
document.addEventListener('keydown', (event) => {
  if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
  const key = event.key.toLowerCase();
  if (key !== 'z' && key !== 'y') return;
  const typing = [...fields.values()].find((field) => field.input === document.activeElement);
  if ((typing && isEdited(typing)) || document.activeElement === element('size')) return;
  event.preventDefault();
  if (!view.state || !view.state.settingsPath) return;
  replay(key === 'y' || event.shiftKey ? 'redo' : 'undo');
});

async function listExamples() {
  const select = element('example');
  try {
    const response = await fetch('/api/examples', { headers: { 'X-View-Token': token } });
    if (!response.ok) return;
    for (const example of await response.json()) {
      const option = new Option(example.name.replace(/\.ini$/, ''), example.name);
      option.title = example.about + ' (' + Object.entries(example.values).map(([k, v]) => k + '=' + v).join(', ') +
                     ')';
      select.add(option);
    }
  } catch (error) {
    // Without the list the choice stays empty; the rest of the page works.
  }
}
element('example').addEventListener('change', async () => {
  const select = element('example'), name = select.value;
  select.value = '';
  if (!name) return;
  const error = await sendChange('/api/example', { name });
  if (error) {
    showBanner(error, 'error');
  } else if (bannerKind !== 'conflict') {
    showBanner('The values of ' + name + ' are now in your settings file (its comments and other lines stay). ' +
               'Undo puts your values back.', 'note');
  }
});

buildForm();
listExamples();
takeSize();
const events = new EventSource(withToken('/api/events'));
events.onmessage = (message) => {
  if (bannerKind === 'connection') showBanner('');
  applyState(JSON.parse(message.data));
};
// The browser reconnects by itself; until then the page says why nothing
// changes. A stream the server refused (too many pages open) is not tried again.
events.onerror = () => {
  showBanner(events.readyState === EventSource.CLOSED
    ? 'merovane view sends this page no updates (too many pages open on it?): close one and reload.'
    : 'No connection to merovane view (stopped?): trying again…', 'connection');
};
