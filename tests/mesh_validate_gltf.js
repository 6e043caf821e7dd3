// Validates one .glb or .gltf file with the Khronos glTF validator and prints
// its report as JSON on standard output. Usage:
//   node mesh_validate_gltf.js VALIDATOR_DIR FILE
// VALIDATOR_DIR is the node_modules folder holding gltf-validator. Exits 0
// when the report could be made, whatever it says; 2 when it could not.
'use strict';
const fs = require('fs');
const path = require('path');

const [validatorDir, file] = process.argv.slice(2);
const validator = require(path.resolve(validatorDir, 'gltf-validator'));
const bytes = new Uint8Array(fs.readFileSync(file));
validator
  .validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,  // report every issue
    // Treat degenerate triangles as errors: the mesh must have none.
    severityOverrides: {ACCESSOR_INDEX_TRIANGLE_DEGENERATE: 0},
    externalResourceFunction: (uri) =>
      fs.promises.readFile(path.resolve(path.dirname(file), decodeURIComponent(uri))),
  })
  .then((report) => console.log(JSON.stringify(report, null, 1)))
  .catch((error) => {
    console.error(String(error));
    process.exit(2);
  });
