// The view's addresses, on a cpp-httplib server:
//
//   GET  /                     the page (its address carries ?token=…)
//   GET  /page/NAME            the page's script and style (compiled in)
//   GET  /three/…              the three modules the page imports (fixed install paths)
//   GET  /api/state            the state as JSON: version, error, fingerprint, settings, summary, findings
//   GET  /api/events           the same, pushed on every change (Server-Sent Events)
//   GET  /api/shape.glb        the last good shape
//   GET  /download/KIND        the shape in a format (glb, gltf, bin, obj, mtl, stl, ply, 3mf, txt), or the
//                              settings file's text (ini)
//   POST /api/setting          one value written to the settings file: JSON {key, value, fingerprint}
//
// No part of a request's path reaches the file system: every address is
// matched whole against a fixed table. Every request must be addressed to
// the server's own Host; the POST must come from the page's origin and carry
// the token (header X-View-Token). See view_safety.h.
#pragma once

#include <httplib.h>

#include <string>

#include "view/view_source.h"

struct ViewAccess {
  int Port = 0;
  std::string Token;
};

// The state as the page reads it (one JSON object).
std::string StateJson(const ViewSnapshot& snapshot, const ViewSource& source);

// Registers every address, and the Host check in front of them all.
void AddViewRoutes(httplib::Server& server, ViewSource& source, const ViewAccess& access);
