// The view's addresses, on a cpp-httplib server:
//
//   GET  /                     the page (its address carries ?token=…, which every other address needs)
//   GET  /page/NAME            the page's script and style (compiled in)
//   GET  /three/…              the three modules the page imports (fixed install paths)
//   GET  /api/state            the state as JSON: version, error, fingerprint, settings, summary, findings
//   GET  /api/events           the same, pushed on every change (Server-Sent Events); at most
//                              MaxEventStreams at a time, a page more is answered 503
//   GET  /api/shape.glb        the last good shape
//   GET  /download/KIND        the shape in a format (glb, gltf, bin, obj, mtl, stl, ply, 3mf, txt), its
//                              preview (png), each made once per shape and size, or the settings file's
//                              text (ini); always as an attachment. ?size=60mm scales the mesh as --size
//                              does (a size --size refuses: 400 with the reason)
//   GET  /api/size?size=…      whether the downloads take a size: {size, millimetres}, or 400 and why
//   GET  /api/examples         the examples to start from: [{name, about, values}]
//   POST /api/setting          one value written to the settings file: JSON {key, value, fingerprint},
//                              the value as the file spells it in this locale (judged by its reader)
//   POST /api/undo, /api/redo  the last edit taken back, or the last undone made again: {fingerprint}
//   POST /api/example          an example's eight values written as one edit: {name, fingerprint}
//
// Each POST answers {outcome, state} with 200 (written) or 409 (the file
// changed since the page read it: nothing written), or {error} with 400.
//
// No part of a request's path reaches the file system: every address is
// matched whole against a fixed table. Before anything of a request is done
// (its body not yet read), it must be addressed to the server's own Host,
// carry the token (all but the page itself), come from the page's origin if
// it changes something, and declare no body over MaxBody. Every answer says
// X-Content-Type-Options: nosniff (so that no other site can run one as a
// script or style) and Referrer-Policy: no-referrer. See view_safety.h.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <string>

#include "view/view_source.h"

struct ViewAccess {
  int Port = 0;
  std::string Token;
  std::size_t MaxBody = 64 * 1024;  // an edit is a few hundred bytes
};

// Event streams open at a time: one per open page.
inline constexpr int MaxEventStreams = 8;

// The state as the page reads it (one JSON object).
std::string StateJson(const ViewSnapshot& snapshot, const ViewSource& source);

// Registers every address, and the checks in front of them all.
void AddViewRoutes(httplib::Server& server, ViewSource& source, const ViewAccess& access);
