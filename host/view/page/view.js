// The live view's page: the shape in 3-D, the settings as inputs that edit
// the settings file, the summary and the findings, kept current by the
// server's event stream. three.js comes from the server's fixed copy of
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

function buildForm() {
  const form = element('settings');
  for (const setting of SETTINGS) {
    const label = document.createElement('label');
    label.textContent = setting.key;
    label.htmlFor = inputId(setting.key);
    let input;
    if (setting.input === 'choice') {
      input = document.createElement('select');
      for (const [value, text] of setting.choices) input.add(new Option(text, String(value)));
    } else {
      input = document.createElement('input');
      input.type = setting.input === 'flag' ? 'checkbox' : 'number';
      if (setting.input === 'integer') input.step = '1';
      if (setting.input === 'number') input.step = 'any';
    }
    input.id = inputId(setting.key);
    input.addEventListener('change', () => sendEdit(setting, input));
    const meaning = document.createElement('div');
    meaning.className = 'meaning';
    meaning.textContent = setting.meaning;
    form.append(label, input, meaning);
  }
}

function showSettings(values, editable) {
  for (const setting of SETTINGS) {
    const input = element(inputId(setting.key));
    const value = values[setting.key];
    input.disabled = !editable;
    if (input === document.activeElement && input.type === 'number') continue;  // being typed in
    if (setting.input === 'flag') {
      input.checked = value !== 0;
    } else if (setting.input === 'choice') {
      // A value the list lacks (Aspect rate 7 draws 33 × 33) is shown as it is.
      if (![...input.options].some((option) => option.value === String(value))) {
        input.add(new Option(String(value), String(value)));
      }
      input.value = String(value);
    } else {
      input.value = String(value);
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

function showDownloads(model) {
  const list = element('downloads');
  list.replaceChildren();
  for (const [kind, title] of DOWNLOADS) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.href = withToken('/download/' + kind);
    link.download = (kind === 'ini' && !view.state.settingsPath ? 'settings' : model) + '.' + kind;
    link.textContent = '.' + kind;
    link.title = title;
    item.append(link);
    list.append(item);
  }
}

let bannerKind = '';
function showBanner(text, kind) {
  const banner = element('banner');
  banner.hidden = !text;
  banner.textContent = text;
  banner.className = kind || '';
  bannerKind = text ? kind : '';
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
    ? 'A change is written to the settings file at once; the file drives the view.'
    : 'Read only: start the view with a settings file to edit (a new name makes it), or download these ' +
      'settings (.ini below).';
  if (state.error) {
    showBanner(state.error + (shape ? '\nShowing the last good shape.' : ''), 'error');
  } else if (bannerKind === 'error') {
    showBanner('');
  }
  if (shape) {
    element('title').textContent = shape.model;
    showSettings(shape.settings, !!state.settingsPath);
    element('summary').textContent = shape.summary.text;
    showFindings(shape.explanation);
    showDownloads(shape.model);
  }
  loadShape();
}

async function sendEdit(setting, input) {
  const value = setting.input === 'flag' ? (input.checked ? '1' : '0') : input.value;
  try {
    const response = await fetch('/api/setting', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-View-Token': token },
      body: JSON.stringify({ key: setting.key, value, fingerprint: view.state ? view.state.fingerprint : '' }),
    });
    const answer = await response.json();
    if (response.status === 409) {
      showBanner('The settings file changed on disk since the page read it, so the change was not written. ' +
                 'The page shows the file as it is now.', 'conflict');
      view.state = null;  // take the file as it is, inputs included
    } else if (!response.ok) {
      showBanner(setting.key + ': ' + answer.error, 'error');
    } else if (bannerKind === 'conflict') {
      showBanner('');
    }
    if (answer.state) {
      applyState(answer.state);
    } else if (view.state && view.state.shape) {
      showSettings(view.state.shape.settings, true);  // back to what the file holds
    }
  } catch (error) {
    showBanner('The change could not be sent: ' + error.message, 'error');
  }
}

buildForm();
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
