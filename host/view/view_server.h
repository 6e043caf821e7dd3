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
  // library cannot be loaded, the file cannot be watched or the port cannot
  // be had.
  explicit ViewServer(const ViewOptions& options);
  // Stops serving and watching, and waits for both.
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
  httplib::Server Server;
  std::thread Listening;
  std::thread Watching;
};

// `merovane view`: serves until SIGINT or SIGTERM, then stops cleanly.
// Prints the page's address on `out` (and opens it in a browser when asked).
void RunView(const ViewOptions& options, std::ostream& out);
