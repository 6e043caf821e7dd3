// The live view's server, through cpp-httplib's own client: who it answers,
// what an edit does to the settings file, and its event stream following a
// save on disk. Every test runs server threads, so all of them run under
// ThreadSanitizer too (their suite's name holds "Thread").
#include "view/view_server.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "ini_locale.h"
#include "formats/printing_export.h"
#include "support/plugin_fixture.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A comment, a [Setup] section and a second section, CRLF line endings.
constexpr const char* Ring =
    "; the ring\r\n[Setup]\r\nType=0\r\nColumns=0\r\nR1=20\r\n\r\n[Notes]\r\nColumns=7\r\n";

struct ServedRing {
  testing_support::TempDir Folder;
  std::string Settings = Folder.Write("ring.ini", Ring);
  ViewServer Server{ViewOptions{Settings, 0, false, MEROVANE_LIBRARY_PATH, nullptr}};
  std::string Host = "127.0.0.1:" + std::to_string(Server.Port());
  std::string Token = Server.PageAddress().substr(Server.PageAddress().find("token=") + 6);

  httplib::Client Client() const {
    httplib::Client client("127.0.0.1", Server.Port());
    client.set_read_timeout(60, 0);  // generous: the sanitizer builds on a busy machine
    return client;
  }
  json State() const {
    const auto answer = Client().Get("/api/state");
    return json::parse(answer->body);
  }
  // A POST of one edit, with the headers given.
  httplib::Result Edit(const httplib::Headers& headers, const std::string& key, const std::string& value) const {
    const json body{{"key", key}, {"value", value}, {"fingerprint", State()["fingerprint"]}};
    return Client().Post("/api/setting", headers, body.dump(), "application/json");
  }
  httplib::Headers FromPage() const { return {{"Origin", "http://" + Host}, {"X-View-Token", Token}}; }
};

TEST(ViewServerThreads, AnswersOnlyItsOwnHostAndWritesOnlyFromThePageWithItsToken) {
  ServedRing view;
  struct Refusal {
    const char* Name;
    httplib::Headers Headers;
    int Status;
  };
  const std::vector<Refusal> refusals = {
      {"another Host (a rebinding page)", {{"Host", "rebound.example:" + std::to_string(view.Server.Port())},
                                          {"Origin", "http://" + view.Host}, {"X-View-Token", view.Token}}, 421},
      {"localhost is another name", {{"Host", "localhost:" + std::to_string(view.Server.Port())},
                                     {"Origin", "http://" + view.Host}, {"X-View-Token", view.Token}}, 421},
      {"cross-origin", {{"Origin", "http://evil.example"}, {"X-View-Token", view.Token}}, 403},
      {"no Origin", {{"X-View-Token", view.Token}}, 403},
      {"no token", {{"Origin", "http://" + view.Host}}, 403},
      {"a wrong token", {{"Origin", "http://" + view.Host}, {"X-View-Token", std::string(32, '0')}}, 403},
  };
  for (const Refusal& refusal : refusals) {
    const auto answer = view.Edit(refusal.Headers, "Columns", "5");
    ASSERT_TRUE(answer) << refusal.Name;
    EXPECT_EQ(answer->status, refusal.Status) << refusal.Name;
  }
  for (const char* path : {"/../ring.ini", "/page/../../ring.ini", "/three/../../../../etc/passwd",
                           "/download/..%2fring.ini", "/page/view.js/../../etc/passwd", "/page/view_js",
                           "/api/shape_glb"}) {
    const auto answer = view.Client().Get(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 404) << path;
  }
  EXPECT_EQ(ReadFile(view.Settings), Ring) << "no refused request touched the file";
  const auto taken = view.Edit(view.FromPage(), "Columns", "5");
  EXPECT_EQ(taken->status, 200) << taken->body;
}

TEST(ViewServerThreads, AnEditChangesOnlyItsValueAndIsRefusedOverAChangedFile) {
  ServedRing view;
  // Floats come from the page with a point and go to the file with the
  // locale's separator, which the library reads back.
  const auto written = view.Edit(view.FromPage(), "R1", "12.5");
  ASSERT_EQ(written->status, 200) << written->body;
  const std::u16string separator = ini::ReadLocaleDecimalSeparator();  // "." or "," in the locales run
  ASSERT_TRUE(separator.size() == 1 && separator[0] < 0x80);
  std::string expected = Ring;
  expected.replace(expected.find("R1=20"), 5, "R1=12" + std::string(1, static_cast<char>(separator[0])) + "5");
  EXPECT_EQ(ReadFile(view.Settings), expected);
  EXPECT_EQ(json::parse(written->body)["state"]["shape"]["settings"]["R1"], 12.5);

  // Values the reader would not take as meant are refused; the file stays.
  struct Bad {
    const char* Key;
    const char* Value;
  };
  for (const Bad& bad : std::vector<Bad>{{"Columns", "4.5"}, {"Columns", ""}, {"R2", "ten"}, {"R2", "1e400"},
                                         {"Crystallized", "2"}, {"Twist", "1"}, {"Type", "99999999999"}}) {
    const auto answer = view.Edit(view.FromPage(), bad.Key, bad.Value);
    EXPECT_EQ(answer->status, 400) << bad.Key << " = " << bad.Value << ": " << answer->body;
  }
  EXPECT_EQ(ReadFile(view.Settings), expected);

  // A page that read the file before another program saved it.
  const json stale{{"key", "Type"}, {"value", "1"}, {"fingerprint", view.State()["fingerprint"]}};
  testing_support::TempDir elsewhere;
  fs::rename(elsewhere.Write("saved.ini", "[Setup]\nType=3\n"), view.Settings);
  const auto refused = view.Client().Post("/api/setting", view.FromPage(), stale.dump(), "application/json");
  EXPECT_EQ(refused->status, 409);
  EXPECT_EQ(ReadFile(view.Settings), "[Setup]\nType=3\n");
}

TEST(ViewServerThreads, DownloadsEveryFormatNamedAfterTheSettingsFile) {
  testing_support::TempDir folder;
  const std::string settings = folder.Write("my knot.ini", "[Setup]\nType=1\n");
  ViewServer server{ViewOptions{settings, 0, false, MEROVANE_LIBRARY_PATH, &PrintingMeshFiles}};
  httplib::Client client("127.0.0.1", server.Port());
  client.set_read_timeout(60, 0);  // generous: the sanitizer builds on a busy machine
  struct Download {
    const char* Kind;
    std::string Starts;  // the format's first bytes
  };
  for (const Download& download : std::vector<Download>{{"glb", "glTF"},
                                                       {"gltf", "{"},
                                                       {"bin", ""},
                                                       {"obj", "#"},
                                                       {"mtl", "#"},
                                                       {"stl", ""},
                                                       {"ply", "ply"},
                                                       {"3mf", "PK"},
                                                       {"txt", "0 0 "},
                                                       {"png", "\x89PNG"},
                                                       {"ini", "[Setup]\nType=1\n"}}) {
    const auto answer = client.Get(std::string("/download/") + download.Kind);
    ASSERT_TRUE(answer) << download.Kind;
    ASSERT_EQ(answer->status, 200) << download.Kind << ": " << answer->body;
    EXPECT_GT(answer->body.size(), 0u) << download.Kind;
    EXPECT_EQ(answer->body.substr(0, download.Starts.size()), download.Starts) << download.Kind;
    // (cpp-httplib's client decodes the %20 of filename* as it reads the header.)
    EXPECT_EQ(answer->get_header_value("Content-Disposition"),
              std::string("attachment; filename=\"my_knot.") + download.Kind + "\"; filename*=UTF-8''my knot." +
                  download.Kind)
        << download.Kind;
  }
  EXPECT_EQ(client.Get("/download/exe")->status, 404);
}

TEST(ViewServerThreads, ANewFileStartsFromTheDefaultsAndIsMadeByTheFirstEdit) {
  testing_support::TempDir folder;
  const fs::path settings = folder.Path / "new.ini";
  ViewServer server{ViewOptions{settings.string(), 0, false, MEROVANE_LIBRARY_PATH, nullptr}};
  httplib::Client client("127.0.0.1", server.Port());
  client.set_read_timeout(60, 0);  // generous: the sanitizer builds on a busy machine
  const json before = json::parse(client.Get("/api/state")->body);
  EXPECT_FALSE(before["fileExists"]);
  EXPECT_EQ(before["shape"]["settings"]["Type"], 0);
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port());
  const std::string token = server.PageAddress().substr(server.PageAddress().find("token=") + 6);
  const json edit{{"key", "Type"}, {"value", "1"}, {"fingerprint", before["fingerprint"]}};
  const auto answer = client.Post("/api/setting", {{"Origin", origin}, {"X-View-Token", token}}, edit.dump(),
                                  "application/json");
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(ReadFile(settings), "[Setup]\nType=1\n");
  EXPECT_EQ(json::parse(answer->body)["state"]["shape"]["settings"]["Type"], 1);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.Path), fs::directory_iterator()), 1) << "nothing else written";
}

TEST(ViewServerThreads, WithoutASettingsFileTheDefaultsAreShownAndNothingIsWritten) {
  testing_support::TempDir folder;
  ViewServer server{ViewOptions{std::nullopt, 0, false, MEROVANE_LIBRARY_PATH, nullptr}};
  httplib::Client client("127.0.0.1", server.Port());
  client.set_read_timeout(60, 0);  // generous: the sanitizer builds on a busy machine
  const json state = json::parse(client.Get("/api/state")->body);
  EXPECT_EQ(state["shape"]["summary"]["triangles"], 2048);
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port());
  const std::string token = server.PageAddress().substr(server.PageAddress().find("token=") + 6);
  const json edit{{"key", "Type"}, {"value", "1"}, {"fingerprint", ""}};
  const auto answer = client.Post("/api/setting", {{"Origin", origin}, {"X-View-Token", token}}, edit.dump(),
                                  "application/json");
  EXPECT_EQ(answer->status, 400);
  // The defaults as a settings file, for the user to save: read back, they are the defaults.
  const auto download = client.Get("/download/ini");
  ASSERT_EQ(download->status, 200);
  const std::string saved = folder.Write("saved.ini", download->body);
  ViewServer reread{ViewOptions{saved, 0, false, MEROVANE_LIBRARY_PATH, nullptr}};
  httplib::Client reread_client("127.0.0.1", reread.Port());
  reread_client.set_read_timeout(60, 0);
  const json read_back = json::parse(reread_client.Get("/api/state")->body);
  EXPECT_EQ(read_back["shape"]["settings"], state["shape"]["settings"]);
  EXPECT_EQ(read_back["shape"]["explanation"]["findings"], json::array()) << read_back["shape"]["explanation"].dump();
}

TEST(ViewServerThreads, EventStreamFollowsASaveOnDiskAndEndsWhenTheServerStops) {
  auto view = std::make_unique<ServedRing>();
  std::promise<void> first_event;
  std::promise<int> saved_type;
  bool first = true, told = false;
  // The stream is read on its own thread, as a page would hold it open.
  std::thread reader([&, client = view->Client()]() mutable {
    client.Get("/api/events", [&](const char* data, std::size_t length) {
      const std::string chunk(data, length);
      if (chunk.rfind("data: ", 0) != 0) return true;  // a keep-alive comment
      const json state = json::parse(chunk.substr(6));
      if (first) {
        first = false;
        first_event.set_value();
      } else if (!told && state["error"] == "" && state["shape"]["settings"]["Type"] != 0) {
        told = true;
        saved_type.set_value(state["shape"]["settings"]["Type"].get<int>());
      }
      return true;  // read on until the server ends the stream
    });
  });
  ASSERT_EQ(first_event.get_future().wait_for(10s), std::future_status::ready);
  testing_support::TempDir elsewhere;
  fs::rename(elsewhere.Write("saved.ini", "[Setup]\nType=1\n"), view->Settings);  // an editor's save
  auto type = saved_type.get_future();
  ASSERT_EQ(type.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(type.get(), 1);
  view.reset();  // stops the server: the open stream must end, not hold it
  reader.join();
}

}  // namespace
