// The live view's server: the page and its shape on 127.0.0.1, regenerated
// whenever the settings file changes on disk (see view_routes.h for what it
// answers, view_safety.h for whom).
#pragma once

#include <httplib.h>

#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "core/plugin_library.h"
#include "view/view_connections.h"
#include "view/view_options.h"
#include "view/view_routes.h"
#include "view/view_source.h"
#include "view/view_state.h"
#include "watch/file_watch.h"

class ViewServer {
 public:
  // Loads the library, generates the first shape (a settings file that
  // cannot be read shows its message on the page), starts watching the
  // settings file and serving. Throws HostError naming the reason when the
  // settings path is not a settings file (a folder, or a mesh file by its
  // extension: the view would write into it), the library cannot be loaded,
  // the file cannot be watched or the port cannot be had (taken by another
  // program or view: the port is this server's alone).
  explicit ViewServer(const ViewOptions& options);
  // Stops serving and watching, ends every connection at once, and waits.
  ~ViewServer();
  ViewServer(const ViewServer&) = delete;
  ViewServer& operator=(const ViewServer&) = delete;

  int Port() const { return Access.Port; }
  // The page's address, token included: http://127.0.0.1:PORT/?token=…
  std::string PageAddress() const;

 private:
  void Stop();

  PluginLibrary Library;
  ViewState State;
  ViewSource Source;
  ViewAccess Access;
  std::unique_ptr<FileWatch> Watch;
  LimitedServer Server;
  std::thread Listening;
  std::thread Watching;
};

// `merovane view`: serves until SIGINT or SIGTERM, then stops at once,
// open pages and slow clients notwithstanding; a second signal while
// stopping ends the process. Prints the page's address on `out` (and opens
// it in a browser when asked, through a private file: see view_opener.h).
void RunView(const ViewOptions& options, std::ostream& out);
