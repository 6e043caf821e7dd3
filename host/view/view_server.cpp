#include "view/view_server.h"

#include <pthread.h>

#include <csignal>
#include <filesystem>
#include <iostream>
#include <optional>
#include <unicode/unistr.h>

#include "core/host_error.h"
#include "ini_locale.h"
#include "formats/mesh_export.h"
#include "view/view_opener.h"
#include "view/view_routes.h"
#include "view/view_safety.h"

namespace {

std::string LocaleDecimalSeparator() {
  const std::u16string separator = ini::ReadLocaleDecimalSeparator();
  std::string utf8;
  icu::UnicodeString(false, separator.data(), static_cast<int32_t>(separator.size())).toUTF8String(utf8);
  return utf8;
}

// The view writes into the file it shows: a folder cannot be one, and a
// mesh file would be spoilt by the first edit. A name that does not exist
// yet is a new settings file.
void CheckIsSettingsFile(const std::string& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    throw HostError("cannot view " + path + ": it is a folder, not a settings file");
  }
  if (MeshFormatFor(path)) {
    throw HostError("cannot view " + path + ": it is a mesh file (" +
                    std::filesystem::path(path).extension().string() +
                    "), not a settings file; the view writes every edit into the file it shows");
  }
}

}  // namespace

ViewServer::ViewServer(const ViewOptions& options) : Library(LoadPluginLibrary(options.LibraryPath)) {
  if (options.Settings) CheckIsSettingsFile(*options.Settings);
  Source.Library = &Library;
  Source.SettingsPath = options.Settings;
  Source.DecimalSeparator = LocaleDecimalSeparator();
  Source.Printing = options.Printing;
  Source.Smooth = options.Smooth.value_or(1);
  Source.State = &State;
  Access.Token = MakeViewToken();
  if (options.Settings) Watch = std::make_unique<FileWatch>(*options.Settings);
  RefreshView(Source);

  Access.Port = Server.Listen(options.Port);
  AddViewRoutes(Server, Source, Access);
  Listening = std::thread([this] { Server.listen_after_bind(); });
  if (Watch) {
    Watching = std::thread([this] {
      try {
        while (Watch->WaitForChange()) RefreshView(Source);
      } catch (const std::exception& error) {
        const ViewSnapshot now = State.Current();
        State.PublishError(std::string("watching stopped: ") + error.what(), now.Fingerprint, now.FileExists);
      }
    });
  }
}

ViewServer::~ViewServer() { Stop(); }

void ViewServer::Stop() {
  State.Stop();  // ends the event streams
  if (Watch) Watch->Stop();
  Server.StopAll();
  if (Listening.joinable()) Listening.join();
  if (Watching.joinable()) Watching.join();
}

std::string ViewServer::PageAddress() const { return ViewOrigin(Access.Port) + "/?token=" + Access.Token; }

void RunView(const ViewOptions& options, std::ostream& out) {
  // The signals are taken by sigwait below: blocked here, before any thread
  // starts, so that no other thread is interrupted by them. A shell starts a
  // background job with SIGINT ignored, and an ignored signal is dropped
  // before sigwait could take it: back to the default then. (Otherwise the
  // handler stays: it removes the temporary files when a second signal ends
  // the process.)
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  for (const int signal_number : {SIGINT, SIGTERM}) {
    struct sigaction now {};
    sigaction(signal_number, nullptr, &now);
    if (now.sa_handler == SIG_IGN) std::signal(signal_number, SIG_DFL);
    sigaddset(&stop_signals, signal_number);
  }
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  ViewServer server(options);
  out << "view at " << server.PageAddress() << "  (Ctrl-C stops it)" << std::endl;
  std::optional<BrowserOpener> opener;
  if (options.OpenBrowser) {
    try {
      opener.emplace(server.PageAddress(), out);
    } catch (const HostError& error) {  // the view serves on: the address is printed above
      out << "(" << error.what() << ": open the address in a browser)" << std::endl;
    }
  }
  int signal = 0;
  sigwait(&stop_signals, &signal);
  // The server's threads keep them blocked: a second signal comes to this
  // thread and ends the process, should stopping take long.
  pthread_sigmask(SIG_UNBLOCK, &stop_signals, nullptr);
  out << "stopping" << std::endl;
}
