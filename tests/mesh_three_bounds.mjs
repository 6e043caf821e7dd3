// Loads a .glb and an .obj with three.js's own loaders, as a web page does
// (default settings), and prints each scene's world bounding box and its
// vertex count as JSON on standard output. Usage:
//   node mesh_three_bounds.mjs NODE_MODULES FILE.glb FILE.obj
// Exits 2 when a file cannot be loaded.
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [modules, glbFile, objFile] = process.argv.slice(2);
const load = (file) => import(pathToFileURL(path.resolve(modules, file)).href);
const THREE = await load('three/build/three.module.js');
const { GLTFLoader } = await load('three/examples/jsm/loaders/GLTFLoader.js');
const { OBJLoader } = await load('three/examples/jsm/loaders/OBJLoader.js');

function summary(object) {
  object.updateMatrixWorld(true);
  const box = new THREE.Box3().setFromObject(object);
  let vertices = 0;
  object.traverse((child) => {
    if (child.isMesh) vertices += child.geometry.attributes.position.count;
  });
  return { min: box.min.toArray(), max: box.max.toArray(), vertices };
}

try {
  const glbBytes = fs.readFileSync(glbFile);
  const glb = await new GLTFLoader().parseAsync(
    glbBytes.buffer.slice(glbBytes.byteOffset, glbBytes.byteOffset + glbBytes.byteLength), '');
  const obj = new OBJLoader().parse(fs.readFileSync(objFile, 'utf8'));
  console.log(JSON.stringify({ glb: summary(glb.scene), obj: summary(obj) }));
} catch (error) {
  console.error(String(error && error.stack ? error.stack : error));
  process.exit(2);
}
