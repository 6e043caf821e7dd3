// Times three.js building the same 1,024-quad grid as the default ring:
// new TorusKnotGeometry(1, 0.4, 32, 32, 2, 3) (positions, normals, texture
// coordinates, indices). Prints "median NAME NANOSECONDS" like merovane_bench.
// Usage: node peer.mjs PATH/TO/three.module.js [REPETITIONS]
import { pathToFileURL } from 'node:url';

const [modulePath, repetitionsText = '9'] = process.argv.slice(2);
const THREE = await import(pathToFileURL(modulePath).href);
const repetitions = Number(repetitionsText);

function construct() {
  const geometry = new THREE.TorusKnotGeometry(1, 0.4, 32, 32, 2, 3);
  return geometry.attributes.position.count + geometry.index.count;
}

// Warm up until the optimising compiler has settled, then time batches of
// about 0.2 s each.
let sink = 0;
const warmUntil = process.hrtime.bigint() + 1_000_000_000n;
let batch = 0;
while (process.hrtime.bigint() < warmUntil) {
  sink += construct();
  batch += 1;
}
batch = Math.max(1, Math.round(batch / 5));
const perConstruction = [];
for (let r = 0; r < repetitions; r += 1) {
  const start = process.hrtime.bigint();
  for (let i = 0; i < batch; i += 1) sink += construct();
  perConstruction.push(Number(process.hrtime.bigint() - start) / batch);
}
perConstruction.sort((a, b) => a - b);
const median = perConstruction[Math.floor(perConstruction.length / 2)];
if (sink === 0) throw new Error('no geometry was built');
console.log(`three.js ${THREE.REVISION}, node ${process.version}: ${batch} constructions per repetition`);
console.log(`median three/TorusKnotGeometry ${median.toFixed(1)}`);
