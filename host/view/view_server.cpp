#include "view/view_server.h"

#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <cstring>
#include <iostream>
#include <unicode/unistr.h>

#include "core/host_error.h"
#include "ini_locale.h"
#include "view/view_routes.h"
#include "view/view_safety.h"

extern char** environ;

namespace {

constexpr std::size_t ServerThreads = 32;

std::string LocaleDecimalSeparator() {
  const std::u16string separator = ini::ReadLocaleDecimalSeparator();
  std::string utf8;
  icu::UnicodeString(false, separator.data(), static_cast<int32_t>(separator.size())).toUTF8String(utf8);
  return utf8;
}

// Hands the address to the desktop's opener; says so when there is none.
void OpenInBrowser(const std::string& address, std::ostream& out) {
  const char* const argv[] = {"xdg-open", address.c_str(), nullptr};
  pid_t opener = 0;
  if (posix_spawnp(&opener, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
    out << "(no xdg-open here: open the address in a browser)\n";
    return;
  }
  int status = 0;
  waitpid(opener, &status, 0);
}

}  // namespace

ViewServer::ViewServer(const ViewOptions& options) : Library(LoadPluginLibrary(options.LibraryPath)) {
  Source.Library = &Library;
  Source.SettingsPath = options.Settings;
  Source.DecimalSeparator = LocaleDecimalSeparator();
  Source.Printing = options.Printing;
  Source.State = &State;
  Access.Token = MakeViewToken();
  if (options.Settings) Watch = std::make_unique<FileWatch>(*options.Settings);
  RefreshView(Source);

  // An idle page's connection is let go soon, so that stopping waits little.
  Server.set_keep_alive_timeout(1);
  // Headers and body go out in separate writes: without this the body of a
  // small answer waits for the browser's delayed acknowledgement.
  Server.set_tcp_nodelay(true);
  // Each open page holds a thread with its event stream: room for a good
  // many pages (and their other requests) beside the pool's default of 8.
  Server.new_task_queue = [] { return new httplib::ThreadPool(ServerThreads); };
  Access.Port = options.Port == 0 ? Server.bind_to_any_port("127.0.0.1")
                                  : (Server.bind_to_port("127.0.0.1", options.Port) ? options.Port : -1);
  if (Access.Port < 0) {
    throw HostError("cannot listen on 127.0.0.1:" + std::to_string(options.Port) + ": " + std::strerror(errno));
  }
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
  Server.stop();
  if (Listening.joinable()) Listening.join();
  if (Watching.joinable()) Watching.join();
}

std::string ViewServer::PageAddress() const { return ViewOrigin(Access.Port) + "/?token=" + Access.Token; }

void RunView(const ViewOptions& options, std::ostream& out) {
  // The signals are taken by sigwait below: blocked here, before any thread
  // starts, so that no other thread is interrupted by them. A shell starts a
  // background job with SIGINT ignored, and an ignored signal is dropped
  // before sigwait could take it: back to the default first.
  std::signal(SIGINT, SIG_DFL);
  std::signal(SIGTERM, SIG_DFL);
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  ViewServer server(options);
  out << "view at " << server.PageAddress() << "  (Ctrl-C stops it)" << std::endl;
  if (options.OpenBrowser) OpenInBrowser(server.PageAddress(), out);
  int signal = 0;
  sigwait(&stop_signals, &signal);
  out << "stopping" << std::endl;
}
