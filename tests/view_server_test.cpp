// The live view's server: whom it answers (its Host, its token on every
// address but the page, the page's origin for an edit), what an edit does to
// the settings file (one value; one of two edits made from the same file),
// what it keeps for its own page against other clients (bodies, headers,
// slow clients, event streams), its downloads and its event stream; and,
// through the built program, how it opens the browser, how it stops and
// that its port is its own. Every test runs server threads, so all of them
// run under ThreadSanitizer too (their suite's name holds "Thread").
#include "view/view_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <latch>
#include <limits>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ini_locale.h"
#include "formats/printing_export.h"
#include "formats/text_points.h"
#include "generation/surface.h"
#include "support/plugin_fixture.h"
#include "view/view_shape.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing_support::TempDir;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

double SecondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A comment, a [Setup] section and a second section, CRLF line endings.
constexpr const char* Ring =
    "; the ring\r\n[Setup]\r\nType=0\r\nColumns=0\r\nR1=20\r\n\r\n[Notes]\r\nColumns=7\r\n";

// A connection of our own, for requests cpp-httplib's client would not send.
class Socket {
 public:
  explicit Socket(int port) : Fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(Fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      ::close(Fd);
      Fd = -1;
    }
  }
  Socket(Socket&& other) noexcept : Fd(std::exchange(other.Fd, -1)) {}
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket() {
    if (Fd >= 0) ::close(Fd);
  }

  bool Connected() const { return Fd >= 0; }

  // False once the server has closed the connection.
  bool Send(std::string_view bytes) const {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent < 0 && errno == EINTR) continue;
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Whether the server has sent something, or closed the connection.
  bool Answered() const {
    pollfd watched{Fd, POLLIN, 0};
    return ::poll(&watched, 1, 0) > 0;
  }

  // Whether the connection is open with nothing come back yet.
  bool Waiting() const {
    char byte = 0;
    return ::recv(Fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
  }

  // What comes until the server closes the connection, `until` returns true
  // for what came so far, or `limit` passes.
  template <typename Until>
  std::string Read(std::chrono::milliseconds limit, Until until) const {
    std::string answer;
    const auto end = Clock::now() + limit;
    char buffer[65536];
    while (!until(answer)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd watched{Fd, POLLIN, 0};
      if (left <= 0 || ::poll(&watched, 1, static_cast<int>(left)) <= 0) break;
      const ssize_t got = ::recv(Fd, buffer, sizeof buffer, 0);
      if (got <= 0) break;  // the end, or the connection reset after the answer
      answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer;
  }
  std::string ReadAll(std::chrono::milliseconds limit) const {
    return Read(limit, [](const std::string&) { return false; });
  }
  std::string ReadHead(std::chrono::milliseconds limit) const {
    return Read(limit, [](const std::string& so_far) { return so_far.find("\r\n\r\n") != std::string::npos; });
  }

 private:
  int Fd;
};

// How many connections the kernel queues for the server listening on
// `port` in this process before it accepts them (TCP_INFO of a listening
// socket gives its backlog in tcpi_sacked); -1 when none is found.
int ListenBacklog(int port) {
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    const int fd = std::atoi(entry.path().filename().c_str());
    int listening = 0;
    socklen_t length = sizeof listening;
    sockaddr_in address{};
    socklen_t address_length = sizeof address;
    if (::getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) != 0 || !listening) continue;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &address_length) != 0 ||
        address.sin_family != AF_INET || ntohs(address.sin_port) != port) {
      continue;
    }
    tcp_info info{};
    length = sizeof info;
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0) return static_cast<int>(info.tcpi_sacked);
  }
  return -1;
}

int StatusOf(const std::string& answer) {
  return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : 0;
}

// A view of the ring in this process, as the page and other clients reach it.
struct ServedRing {
  TempDir Folder;
  std::string Settings = Folder.Write("ring.ini", Ring);
  ViewServer Server{ViewOptions{Settings, 0, false, MEROVANE_LIBRARY_PATH, nullptr, std::nullopt}};
  std::string Host = "127.0.0.1:" + std::to_string(Server.Port());
  std::string Token = Server.PageAddress().substr(Server.PageAddress().find("token=") + 6);

  // A client as the page is: its requests carry the token.
  httplib::Client Client() const {
    httplib::Client client = Bare();
    client.set_default_headers({{"X-View-Token", Token}});
    return client;
  }
  // A client without the token.
  httplib::Client Bare() const {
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
    return Bare().Post("/api/setting", headers, body.dump(), "application/json");
  }
  httplib::Headers FromPage() const { return {{"Origin", "http://" + Host}, {"X-View-Token", Token}}; }
  // The state once `done` holds for it (the watcher has seen a save), or the last one after 30 s.
  template <typename Done>
  json StateOnce(Done done) const {
    json state = State();
    for (const auto end = Clock::now() + 30s; !done(state) && Clock::now() < end; state = State()) {
      std::this_thread::sleep_for(20ms);
    }
    return state;
  }
};

// `merovane view …` run as a user runs it, in its own process.
class ViewProgram {
 public:
  ViewProgram(const std::vector<std::string>& arguments, const fs::path& folder,
              const std::vector<std::pair<std::string, std::string>>& environment = {}) {
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    const std::string errors = (ErrorFolder.Path / "stderr").string();
    Pid = ::fork();
    if (Pid == 0) {
      if (::chdir(folder.c_str()) != 0) _exit(126);
      for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
      ::dup2(::open("/dev/null", O_RDONLY), STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
      std::vector<std::string> argv{MEROVANE_HOST_PATH};
      argv.insert(argv.end(), arguments.begin(), arguments.end());
      std::vector<char*> pointers;
      for (std::string& argument : argv) pointers.push_back(argument.data());
      pointers.push_back(nullptr);
      ::execv(pointers[0], pointers.data());
      _exit(127);
    }
    ::close(out[1]);
    Out = out[0];
  }
  ~ViewProgram() {
    if (Pid > 0 && !Status) {
      ::kill(Pid, SIGKILL);
      ::waitpid(Pid, nullptr, 0);
    }
    ::close(Out);
  }
  ViewProgram(const ViewProgram&) = delete;
  ViewProgram& operator=(const ViewProgram&) = delete;

  // Reads the printed address: false when the program printed none within a minute.
  bool Started() {
    static const std::regex Address(R"(view at http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+))");
    const auto end = Clock::now() + 60s;
    std::smatch found;
    while (!std::regex_search(Printed, found, Address)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      pollfd watched{Out, POLLIN, 0};
      if (left <= 0 || ::poll(&watched, 1, static_cast<int>(left)) <= 0) return false;
      char buffer[4096];
      const ssize_t got = ::read(Out, buffer, sizeof buffer);
      if (got <= 0) return false;
      Printed.append(buffer, static_cast<std::size_t>(got));
    }
    Port = std::stoi(found[1]);
    Token = found[2];
    return true;
  }

  // Its wait status once it has ended, or nothing when it runs on past `limit`.
  std::optional<int> Ended(std::chrono::milliseconds limit) {
    for (const auto end = Clock::now() + limit; !Status; std::this_thread::sleep_for(5ms)) {
      int status = 0;
      if (::waitpid(Pid, &status, WNOHANG) == Pid) {
        Status = status;
      } else if (Clock::now() > end) {
        break;
      }
    }
    return Status;
  }

  // The peak of its resident memory so far (VmHWM), in bytes.
  long long PeakMemory() const {
    std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmHWM:", 0) == 0) return std::stoll(line.substr(6)) * 1024;
    }
    return -1;
  }

  std::string Errors() const { return ReadFile(ErrorFolder.Path / "stderr"); }
  // All it printed, once it has ended.
  std::string Output() {
    char buffer[4096];
    for (ssize_t got; (got = ::read(Out, buffer, sizeof buffer)) > 0;) Printed.append(buffer, static_cast<std::size_t>(got));
    return Printed;
  }
  void Signal(int number) const { ::kill(Pid, number); }

  std::string Printed;
  int Port = 0;
  std::string Token;

 private:
  TempDir ErrorFolder;
  pid_t Pid = -1;
  int Out = -1;
  std::optional<int> Status;
};

std::string Describe(const std::optional<int>& status) {
  if (!status) return "still running";
  if (WIFEXITED(*status)) return "exited " + std::to_string(WEXITSTATUS(*status));
  if (WIFSIGNALED(*status)) return std::string("ended by ") + strsignal(WTERMSIG(*status));
  return "?";
}

TEST(ViewServerThreads, AnswersOnlyItsOwnHostAndEveryAddressButThePageOnlyWithItsToken) {
  ServedRing view;
  const std::string page_origin = "http://" + view.Host;
  // The right token and one character more, or one less, is another token.
  const std::vector<std::pair<const char*, std::optional<std::string>>> wrong_tokens = {
      {"no token", std::nullopt},
      {"the token and one character more", view.Token + "0"},
      {"the token less its last character", view.Token.substr(0, view.Token.size() - 1)},
      {"another token", std::string(view.Token.size(), '0')},
      {"an empty token", ""},
  };

  struct Refusal {
    std::string Name;
    httplib::Headers Headers;
    int Status;
  };
  std::vector<Refusal> refusals = {
      {"another Host (a rebinding page)", {{"Host", "rebound.example:" + std::to_string(view.Server.Port())},
                                          {"Origin", page_origin}, {"X-View-Token", view.Token}}, 421},
      {"localhost is another name", {{"Host", "localhost:" + std::to_string(view.Server.Port())},
                                     {"Origin", page_origin}, {"X-View-Token", view.Token}}, 421},
      {"cross-origin", {{"Origin", "http://evil.example"}, {"X-View-Token", view.Token}}, 403},
      {"no Origin", {{"X-View-Token", view.Token}}, 403},
  };
  for (const auto& [name, token] : wrong_tokens) {
    httplib::Headers headers{{"Origin", page_origin}};
    if (token) headers.emplace("X-View-Token", *token);
    refusals.push_back({std::string("an edit with ") + name, headers, 403});
  }
  for (const Refusal& refusal : refusals) {
    const auto answer = view.Edit(refusal.Headers, "Columns", "5");
    ASSERT_TRUE(answer) << refusal.Name;
    EXPECT_EQ(answer->status, refusal.Status) << refusal.Name;
    EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff") << refusal.Name;
  }

  // Every address but the page itself, with the token as a header or as a
  // parameter of the address. (Raw requests, whose answer's head is read:
  // an event stream let through would never end.)
  for (const char* path : {"/api/state", "/api/events", "/api/shape.glb", "/download/ini", "/download/png",
                           "/download/glb", "/page/view.js", "/page/view.css", "/three/build/three.module.js",
                           "/favicon.ico", "/no/such/address"}) {
    for (const auto& [name, token] : wrong_tokens) {
      const std::string header = token ? "X-View-Token: " + *token + "\r\n" : "";
      for (const std::string& target : {std::string(path), std::string(path) + "?token=" + token.value_or("")}) {
        Socket client(view.Server.Port());
        client.Send("GET " + target + " HTTP/1.1\r\nHost: " + view.Host + "\r\n" + header + "\r\n");
        const std::string head = client.ReadHead(30s);
        EXPECT_EQ(StatusOf(head), 403) << target << ", " << name;
        EXPECT_NE(head.find("\r\nX-Content-Type-Options: nosniff\r\n"), std::string::npos) << target;
      }
    }
  }
  // The page itself needs no token; with it, the rest is answered.
  EXPECT_EQ(view.Bare().Get("/")->status, 200);
  EXPECT_EQ(view.Bare().Get(("/api/state?token=" + view.Token).c_str())->status, 200);
  EXPECT_EQ(view.Client().Get("/page/view.js")->status, 200);
  const auto page = view.Bare().Get(("/?token=" + view.Token).c_str());
  EXPECT_EQ(page->status, 200);
  EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");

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

// The locale's decimal separator ("." or "," in the locales the tests run in).
std::string LocaleSeparator() {
  const std::u16string separator = ini::ReadLocaleDecimalSeparator();
  EXPECT_TRUE(separator.size() == 1 && separator[0] < 0x80);
  return std::string(1, static_cast<char>(separator[0]));
}

// `text` with its "." spelled as the locale's decimal separator.
std::string Local(std::string text) {
  if (const std::size_t point = text.find('.'); point != std::string::npos) text.replace(point, 1, LocaleSeparator());
  return text;
}

// The settings file's reader judges every value before anything is written:
// what it takes (in the locale's own spelling) goes into the file as typed,
// and what it does not is refused with its reason and leaves the file as it
// was: the other locale's separator is never read as grouping.
TEST(ViewServerThreads, AnEditIsJudgedByTheSettingsReaderAndRefusedOverAChangedFile) {
  ServedRing view;
  const std::string other = LocaleSeparator() == "." ? "," : ".";
  struct Taken {
    std::string Key, Value;
    double Read;  // what the shape's settings then hold
  };
  std::string expected = Ring;
  for (const Taken& taken : std::vector<Taken>{{"R1", Local("12.5"), 12.5},
                                               {"R1", "1e1", 10},
                                               {"Columns", "$4", 4},
                                               {"Type", "-0x1", -1},
                                               {"R1", Local("22.5"), 22.5}}) {
    const auto written = view.Edit(view.FromPage(), taken.Key, taken.Value);
    ASSERT_EQ(written->status, 200) << taken.Key << " = " << taken.Value << ": " << written->body;
    EXPECT_EQ(json::parse(written->body)["state"]["shape"]["settings"][taken.Key], taken.Read) << taken.Value;
  }
  expected.replace(expected.find("Type=0"), 6, "Type=-0x1");
  expected.replace(expected.find("Columns=0"), 9, "Columns=$4");
  expected.replace(expected.find("R1=20"), 5, "R1=" + Local("22.5"));
  EXPECT_EQ(ReadFile(view.Settings), expected);

  struct Bad {
    std::string Key;
    std::string Value;
    std::string Message;  // a part of the message
  };
  for (const Bad& bad : std::vector<Bad>{
           {"R1", "22" + other + "5", "decimal separator of this locale is \"" + LocaleSeparator() + "\""},
           {"R2", "1" + other + "000" + LocaleSeparator() + "5", "R2: \"1"},
           {"Columns", Local("4.5"), "Columns: \"" + Local("4.5") + "\" is not a whole number"},
           {"Columns", "", "the value is empty"},
           {"R2", "ten", "not a number"},
           {"R2", "1e400", "beyond the range of a double"},
           {"Type", "99999999999", "outside the 32-bit range"},
           {"R1", "12 ", "blanks at its ends"},
           {"Twist", "1", "\"Twist\" is not one of the eight settings"},
           // A control character is shown, not passed on: U+0000 would cut the message.
           {std::string("Col\0umns", 8), "5", "\"Col\\x00umns\" is not one of the eight settings"},
           {"Columns", "4\x1b[2J", "\"4\\x1B[2J\""},
       }) {
    const auto answer = view.Edit(view.FromPage(), bad.Key, bad.Value);
    EXPECT_EQ(answer->status, 400) << bad.Key << " = " << bad.Value << ": " << answer->body;
    EXPECT_NE(json::parse(answer->body)["error"].get<std::string>().find(bad.Message), std::string::npos)
        << answer->body;
  }
  EXPECT_EQ(ReadFile(view.Settings), expected);

  // A page that read the file before another program saved it.
  const json stale{{"key", "Type"}, {"value", "1"}, {"fingerprint", view.State()["fingerprint"]}};
  TempDir elsewhere;
  fs::rename(elsewhere.Write("saved.ini", "[Setup]\nType=3\n"), view.Settings);
  const auto refused = view.Bare().Post("/api/setting", view.FromPage(), stale.dump(), "application/json");
  EXPECT_EQ(refused->status, 409);
  EXPECT_EQ(ReadFile(view.Settings), "[Setup]\nType=3\n");
}

// Undo puts back the file's bytes as they were before the edit (a key the
// edit added goes again), redo makes the edit again; each is a checked
// write like an edit. After another program's save, undo takes back only
// the edit's value and keeps that save.
TEST(ViewServerThreads, UndoAndRedoWriteTheEarlierBytesBackThroughTheCheckedWrite) {
  ServedRing view;
  const auto replay = [&](const char* which, std::optional<std::string> fingerprint = std::nullopt) {
    const json body{{"fingerprint", fingerprint ? *fingerprint : view.State()["fingerprint"].get<std::string>()}};
    return view.Bare().Post(std::string("/api/") + which, view.FromPage(), body.dump(), "application/json");
  };
  EXPECT_EQ(replay("undo")->status, 400) << "nothing to undo yet";
  EXPECT_TRUE(view.State()["undo"].is_null());

  ASSERT_EQ(view.Edit(view.FromPage(), "R2", Local("7.5"))->status, 200);  // R2 is not in the file: added
  const std::string after_first = ReadFile(view.Settings);
  // A long value is cut short on the button.
  ASSERT_EQ(view.Edit(view.FromPage(), "R1", "3" + std::string(45, '0') + "e-45")->status, 200);
  EXPECT_EQ(view.State()["undo"], "R1 = 3" + std::string(39, '0') + "…");
  ASSERT_EQ(view.Edit(view.FromPage(), "R1", "30")->status, 200);
  const std::string after_second = ReadFile(view.Settings);
  EXPECT_EQ(view.State()["undo"], "R1 = 30");

  auto answer = replay("undo");
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(json::parse(answer->body)["state"]["redo"], "R1 = 30");
  ASSERT_EQ(replay("undo")->status, 200);
  EXPECT_EQ(ReadFile(view.Settings), after_first);
  ASSERT_EQ(replay("undo")->status, 200);
  EXPECT_EQ(ReadFile(view.Settings), Ring) << "the added key goes again";
  EXPECT_EQ(view.State()["shape"]["settings"]["R2"], 10.0);
  for (int redo = 0; redo < 3; ++redo) ASSERT_EQ(replay("redo")->status, 200);
  EXPECT_EQ(ReadFile(view.Settings), after_second);
  EXPECT_EQ(replay("redo")->status, 400) << "nothing left to redo";

  // A stale page's undo is refused like its edit.
  EXPECT_EQ(replay("undo", std::string(64, '0'))->status, 409);
  EXPECT_EQ(ReadFile(view.Settings), after_second);

  // Another program's save after the edit: it stays, and R1 goes back to
  // the value before the edit (3, spelled as the reader reads it back).
  std::string saved = after_second;
  saved.replace(saved.find("Type=0"), 6, "Type=2");
  TempDir elsewhere;
  fs::rename(elsewhere.Write("saved.ini", saved), view.Settings);
  view.StateOnce([&](const json& state) { return state["shape"]["settings"]["Type"] == 2; });
  ASSERT_EQ(replay("undo")->status, 200);
  std::string expected = saved;
  expected.replace(expected.find("R1=30"), 5, "R1=3");
  EXPECT_EQ(ReadFile(view.Settings), expected);

  // A new edit drops what was undone: undo then takes back the new edit,
  // and next the ones before the undone one (R1 back to 20, R2 to its
  // default's value in the saved file).
  ASSERT_EQ(view.Edit(view.FromPage(), "Type", "1")->status, 200);
  EXPECT_TRUE(view.State()["redo"].is_null());
  ASSERT_EQ(replay("undo")->status, 200);
  EXPECT_EQ(ReadFile(view.Settings), expected);
  ASSERT_EQ(replay("undo")->status, 200);
  EXPECT_EQ(view.State()["shape"]["settings"]["R1"], 20.0);
  ASSERT_EQ(replay("undo")->status, 200);
  EXPECT_EQ(view.State()["shape"]["settings"]["R2"], 10.0);
  EXPECT_EQ(replay("undo")->status, 400) << "nothing more to undo";
}

// Starting from an example writes its eight values into the file (the
// file's comment and other section stay) as one edit that undo takes back.
TEST(ViewServerThreads, StartingFromAnExampleWritesItsValuesAsOneEdit) {
  ServedRing view;
  const json examples = json::parse(view.Client().Get("/api/examples")->body);
  ASSERT_TRUE(examples.is_array());
  const auto trefoil = std::find_if(examples.begin(), examples.end(),
                                    [](const json& example) { return example["name"] == "trefoil.ini"; });
  ASSERT_NE(trefoil, examples.end()) << examples.dump();
  EXPECT_EQ((*trefoil)["values"]["R1"], "24");

  const auto ask = [&](const std::string& name) {
    const json body{{"name", name}, {"fingerprint", view.State()["fingerprint"]}};
    return view.Bare().Post("/api/example", view.FromPage(), body.dump(), "application/json");
  };
  for (const char* name : {"../../etc/passwd", "../examples/trefoil.ini", "trefoil", "TREFOIL.INI"}) {
    EXPECT_EQ(ask(name)->status, 400) << name;
  }
  EXPECT_EQ(ReadFile(view.Settings), Ring);
  const auto answer = ask("trefoil.ini");
  ASSERT_EQ(answer->status, 200) << answer->body;
  const std::string written = ReadFile(view.Settings);
  EXPECT_EQ(written.substr(0, 21), "; the ring\r\n[Setup]\r\n") << written;
  EXPECT_NE(written.find("[Notes]\r\nColumns=7\r\n"), std::string::npos) << written;
  const json settings = json::parse(answer->body)["state"]["shape"]["settings"];
  EXPECT_EQ(settings["Type"], 1);
  EXPECT_EQ(settings["R1"], 24.0);
  EXPECT_EQ(settings["R2"], 8.0);
  EXPECT_EQ(json::parse(answer->body)["state"]["undo"], "the values of trefoil.ini");
  const json body{{"fingerprint", view.State()["fingerprint"]}};
  ASSERT_EQ(view.Bare().Post("/api/undo", view.FromPage(), body.dump(), "application/json")->status, 200);
  EXPECT_EQ(ReadFile(view.Settings), Ring);
}

// Two pages (or two tabs) send an edit at the same moment, both made from
// the file as it was: one is written, the others are told the file changed.
TEST(ViewServerThreads, OfEditsSentTogetherFromTheSameFileOneIsWrittenTheOthersRefused) {
  ServedRing view;
  constexpr int Rounds = 40, Pages = 4;
  int rounds_with_more_than_one_written = 0;
  for (int round = 0; round < Rounds; ++round) {
    const std::string fingerprint = view.State()["fingerprint"];
    std::latch start(Pages);
    std::vector<int> statuses(Pages);
    std::vector<std::thread> pages;
    for (int page = 0; page < Pages; ++page) {
      pages.emplace_back([&, page] {
        httplib::Client client = view.Bare();
        // Every value new to the file, so that no edit leaves it as it was.
        const json edit{{"key", "R1"}, {"value", std::to_string(1000 + round * Pages + page)},
                        {"fingerprint", fingerprint}};
        start.arrive_and_wait();
        const auto answer = client.Post("/api/setting", view.FromPage(), edit.dump(), "application/json");
        statuses[page] = answer ? answer->status : 0;
      });
    }
    for (std::thread& page : pages) page.join();
    int written = 0, refused = 0, winner = -1;
    for (int page = 0; page < Pages; ++page) {
      if (statuses[page] == 200) ++written, winner = page;
      if (statuses[page] == 409) ++refused;
    }
    if (written > 1) ++rounds_with_more_than_one_written;
    ASSERT_EQ(written + refused, Pages) << "round " << round << ": every edit is answered written or refused";
    if (written == 1) {
      EXPECT_NE(ReadFile(view.Settings).find("R1=" + std::to_string(1000 + round * Pages + winner)),
                std::string::npos);
    }
  }
  EXPECT_EQ(rounds_with_more_than_one_written, 0) << "rounds in which an edit was answered written and lost, of "
                                                  << Rounds;
}

// Absurd settings (R1 = 1e305) give points beyond a mesh file's floats:
// the page is told why, over the last good shape, and the downloads stay
// those of that shape, never files with infinities in them.
TEST(ViewServerThreads, AShapeThatCannotBeMadeIsTheMessageOverTheLastGoodShape) {
  ServedRing view;
  const json good = view.State();
  const std::string good_glb = view.Client().Get("/download/glb")->body;

  testing_support::TempDir elsewhere;
  fs::rename(elsewhere.Write("saved.ini", "[Setup]\nR1=1e305\n"), view.Settings);  // an editor's save
  json state = view.StateOnce([](const json& now) { return now["error"] != ""; });
  EXPECT_NE(state["error"].get<std::string>().find("cannot show this shape"), std::string::npos) << state["error"];
  EXPECT_EQ(state["shapeVersion"], good["shapeVersion"]) << "the last good shape stays";
  EXPECT_EQ(state["shape"]["settings"]["R1"], 20.0);
  for (const char* kind : {"glb", "gltf", "bin"}) {
    const auto download = view.Client().Get((std::string("/download/") + kind).c_str());
    EXPECT_EQ(download->status, 200) << kind;
  }
  EXPECT_EQ(view.Client().Get("/download/glb")->body, good_glb);

  // The same value sent by the page (as digits, the way the page sends
  // numbers) is written, and the answer tells the page why nothing changed.
  fs::rename(elsewhere.Write("saved.ini", Ring), view.Settings);
  view.StateOnce([](const json& now) { return now["error"] == ""; });
  const auto edit = view.Edit(view.FromPage(), "R1", "1" + std::string(305, '0'));
  ASSERT_EQ(edit->status, 200) << edit->body;
  state = json::parse(edit->body)["state"];
  EXPECT_NE(state["error"].get<std::string>().find("cannot show this shape"), std::string::npos) << state["error"];
  EXPECT_EQ(state["shape"]["settings"]["R1"], 20.0);
}

TEST(ViewServerThreads, DownloadsEveryFormatAsAnAttachmentNamedAfterTheSettingsFile) {
  testing_support::TempDir folder;
  const std::string settings = folder.Write("my knot.ini", "[Setup]\nType=1\n");
  ViewServer server{ViewOptions{settings, 0, false, MEROVANE_LIBRARY_PATH, &PrintingMeshFiles, std::nullopt}};
  httplib::Client client("127.0.0.1", server.Port());
  client.set_read_timeout(60, 0);  // generous: the sanitizer builds on a busy machine
  client.set_default_headers({{"X-View-Token", server.PageAddress().substr(server.PageAddress().find("=") + 1)}});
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
    // A companion has the name its file refers to it by, which needs no escaping.
    const std::string kind = download.Kind;
    const std::string name = kind == "bin" || kind == "mtl" ? "my_knot." + kind : "my knot." + kind;
    EXPECT_EQ(answer->get_header_value("Content-Disposition"),
              "attachment; filename=\"my_knot." + kind + "\"; filename*=UTF-8''" + name)
        << kind;
    EXPECT_EQ(answer->get_header_value("X-Content-Type-Options"), "nosniff") << download.Kind;
  }
  EXPECT_EQ(client.Get("/download/exe")->status, 404);
}

// A view started smoothed shows, sums up and hands out the smoothed shape,
// its files recording how many times over.
TEST(ViewServerThreads, ShowsTheShapeSmoothedAsAsked) {
  TempDir folder;
  const std::string settings = folder.Write("knot.ini", "[Setup]\nType=1\n");
  ViewServer server{ViewOptions{settings, 0, false, MEROVANE_LIBRARY_PATH, nullptr, 3}};
  httplib::Client client("127.0.0.1", server.Port());
  client.set_read_timeout(60, 0);  // generous: the sanitizer builds on a busy machine
  client.set_default_headers({{"X-View-Token", server.PageAddress().substr(server.PageAddress().find("=") + 1)}});
  const json summary = json::parse(client.Get("/api/state")->body)["shape"]["summary"];
  EXPECT_EQ(summary["smooth"], 3);
  EXPECT_EQ(summary["rows"], 97);
  EXPECT_NE(summary["text"].get<std::string>().find("smoothed  x3 along the ring and around the tube"),
            std::string::npos)
      << summary["text"];
  const auto glb = client.Get("/download/glb");
  ASSERT_TRUE(glb);
  EXPECT_NE(glb->body.find("\"smooth\":3"), std::string::npos);
}

// The largest extent of a binary STL's points.
float StlLargestExtent(const std::string& stl) {
  std::uint32_t triangles = 0;
  std::memcpy(&triangles, stl.data() + 80, 4);
  EXPECT_EQ(stl.size(), 84u + 50u * triangles);
  float low[3] = {1e30f, 1e30f, 1e30f}, high[3] = {-1e30f, -1e30f, -1e30f};
  for (std::uint32_t t = 0; t < triangles; ++t) {
    for (int corner = 0; corner < 3; ++corner) {
      for (int axis = 0; axis < 3; ++axis) {
        float value = 0;
        std::memcpy(&value, stl.data() + 84 + 50 * t + 12 + 12 * corner + 4 * axis, 4);
        low[axis] = std::min(low[axis], value);
        high[axis] = std::max(high[axis], value);
      }
    }
  }
  return std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
}

// A size on a download scales it as --size does; a size --size would refuse
// is refused with its reason; each size is its own file.
TEST(ViewServerThreads, DownloadsTakeASizeAsTheCommandLineDoes) {
  TempDir folder;
  const std::string settings = folder.Write("knot.ini", "[Setup]\nType=1\n");
  ViewServer server{ViewOptions{settings, 0, false, MEROVANE_LIBRARY_PATH, &PrintingMeshFiles, std::nullopt}};
  httplib::Client client("127.0.0.1", server.Port());
  client.set_read_timeout(60, 0);
  client.set_default_headers({{"X-View-Token", server.PageAddress().substr(server.PageAddress().find("=") + 1)}});
  const auto sixty = client.Get("/download/stl?size=60mm");
  ASSERT_EQ(sixty->status, 200) << sixty->body;
  EXPECT_NEAR(StlLargestExtent(sixty->body), 60.0f, 1e-3f);
  const auto inch = client.Get("/download/stl?size=1in");
  ASSERT_EQ(inch->status, 200);
  EXPECT_NEAR(StlLargestExtent(inch->body), 25.4f, 1e-3f);
  EXPECT_EQ(client.Get("/download/stl?size=60mm")->body, sixty->body);
  EXPECT_EQ(json::parse(client.Get("/api/size?size=2.5cm")->body)["millimetres"], 25.0);
  for (const char* bad : {"60", "0mm", "-5mm", "60%20mm", "1e3mm", "22,5mm", ""}) {
    for (const std::string& address : {std::string("/download/stl?size=") + bad, std::string("/api/size?size=") + bad}) {
      const auto answer = client.Get(address);
      EXPECT_EQ(answer->status, 400) << address;
      EXPECT_NE(answer->body.find("such as 60mm"), std::string::npos) << answer->body;
    }
  }
}

// A download is made on its first request and kept with its shape: the
// preview (a second or more to draw) is not drawn again for every request.
TEST(ViewServerThreads, EachDownloadIsMadeOncePerShape) {
  TempDir folder;
  const std::string settings = folder.Write("knot.ini", "[Setup]\nType=1\n");
  const ViewShape shape = MakeViewShape(GenerateSurface(testing_support::LoadedPlugin(), settings));
  for (const char* kind : {"png", "stl", "ini"}) {
    const std::shared_ptr<const FileContents> first = ShapeDownload(shape, kind, &PrintingMeshFiles);
    if (std::string_view(kind) == "ini") {
      EXPECT_EQ(first, nullptr) << "the settings file is not the shape's";
      continue;
    }
    ASSERT_NE(first, nullptr) << kind;
    EXPECT_EQ(first->Path, std::string("knot.") + kind);
    const char* const bytes = first->Bytes.data();
    const std::shared_ptr<const FileContents> again = ShapeDownload(shape, kind, &PrintingMeshFiles);
    EXPECT_TRUE(again == first && again->Bytes.data() == bytes) << kind << " made again";
  }
}

// The page's mesh downloads come at the default printing size, as generate
// writes them without --size, and its summary says so; its .txt keeps the
// grid's units.
TEST(ViewServerThreads, MeshDownloadsComeAtTheDefaultPrintingSize) {
  TempDir folder;
  const std::string settings = folder.Write("knot.ini", "[Setup]\nType=1\n");
  const ViewShape shape = MakeViewShape(GenerateSurface(testing_support::LoadedPlugin(), settings));
  const std::shared_ptr<const FileContents> stl = ShapeDownload(shape, "stl", &PrintingMeshFiles);
  ASSERT_NE(stl, nullptr);
  ASSERT_GT(stl->Bytes.size(), 84u);
  EXPECT_NE(stl->Bytes.substr(0, 80).find(" size 60mm "), std::string::npos) << "the record's size";
  std::array<float, 3> low{}, high{};
  low.fill(std::numeric_limits<float>::max());
  high.fill(std::numeric_limits<float>::lowest());
  for (std::size_t at = 84 + 12; at + 38 <= stl->Bytes.size(); at += 50) {  // past each facet's normal
    for (int corner = 0; corner < 9; ++corner) {
      float value = 0;
      std::memcpy(&value, stl->Bytes.data() + at + 4 * corner, 4);
      low[corner % 3] = std::min(low[corner % 3], value);
      high[corner % 3] = std::max(high[corner % 3], value);
    }
  }
  const float largest = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
  EXPECT_NEAR(largest, 60.0, 60.0 * 1e-6);
  const std::string summary = json::parse(shape.InfoJson)["summary"]["text"];
  const std::regex size_line("\nsize +60 mm largest extent \\(.*\\), the default printing size\n");
  EXPECT_TRUE(std::regex_search(summary, size_line)) << summary;
  const std::shared_ptr<const FileContents> txt = ShapeDownload(shape, "txt", &PrintingMeshFiles);
  ASSERT_NE(txt, nullptr);
  EXPECT_EQ(txt->Bytes, PointsText(shape.Generated.Grid));
}

TEST(ViewServerThreads, ANewFileStartsFromTheDefaultsAndIsMadeByTheFirstEdit) {
  testing_support::TempDir folder;
  const fs::path settings = folder.Path / "new.ini";
  ViewServer server{ViewOptions{settings.string(), 0, false, MEROVANE_LIBRARY_PATH, nullptr, std::nullopt}};
  const std::string token = server.PageAddress().substr(server.PageAddress().find("token=") + 6);
  httplib::Client client("127.0.0.1", server.Port());
  client.set_read_timeout(60, 0);  // generous: the sanitizer builds on a busy machine
  const json before = json::parse(client.Get("/api/state", {{"X-View-Token", token}})->body);
  EXPECT_FALSE(before["fileExists"]);
  EXPECT_EQ(before["shape"]["settings"]["Type"], 0);
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port());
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
  ViewServer server{ViewOptions{std::nullopt, 0, false, MEROVANE_LIBRARY_PATH, nullptr, std::nullopt}};
  const std::string token = server.PageAddress().substr(server.PageAddress().find("token=") + 6);
  httplib::Client client("127.0.0.1", server.Port());
  client.set_read_timeout(60, 0);  // generous: the sanitizer builds on a busy machine
  client.set_default_headers({{"X-View-Token", token}});
  const json state = json::parse(client.Get("/api/state")->body);
  EXPECT_EQ(state["shape"]["summary"]["triangles"], 2048);
  const std::string origin = "http://127.0.0.1:" + std::to_string(server.Port());
  const json edit{{"key", "Type"}, {"value", "1"}, {"fingerprint", ""}};
  const auto answer = client.Post("/api/setting", {{"Origin", origin}}, edit.dump(), "application/json");
  EXPECT_EQ(answer->status, 400);
  // The defaults as a settings file, for the user to save: read back, they are the defaults.
  const auto download = client.Get("/download/ini");
  ASSERT_EQ(download->status, 200);
  const std::string saved = folder.Write("saved.ini", download->body);
  ViewServer reread{ViewOptions{saved, 0, false, MEROVANE_LIBRARY_PATH, nullptr, std::nullopt}};
  httplib::Client reread_client("127.0.0.1", reread.Port());
  reread_client.set_read_timeout(60, 0);
  const std::string reread_token = reread.PageAddress().substr(reread.PageAddress().find("token=") + 6);
  const json read_back = json::parse(reread_client.Get("/api/state", {{"X-View-Token", reread_token}})->body);
  EXPECT_EQ(read_back["shape"]["settings"], state["shape"]["settings"]);
  EXPECT_EQ(read_back["shape"]["explanation"]["findings"], json::array()) << read_back["shape"]["explanation"].dump();
}

// The view writes into the file it shows: a mesh file (by its extension, in
// any letter case) or a folder is refused before anything is served, and
// nothing is written. A name that does not exist yet is a new settings
// file (see above).
TEST(ViewServerThreads, OpensSettingsFilesOnly) {
  TempDir folder;
  const std::string gltf = R"({"asset":{"version":"2.0"},"scenes":[]})";
  for (const char* name : {"copy.gltf", "COPY.GLB", "part.3mf", "part.stl", "Part.Ply", "part.OBJ"}) {
    const std::string path = folder.Write(name, gltf);
    try {
      ViewServer server{ViewOptions{path, 0, false, MEROVANE_LIBRARY_PATH, nullptr, std::nullopt}};
      ADD_FAILURE() << name << " is served";
    } catch (const HostError& error) {
      EXPECT_EQ(std::string(error.what()).rfind("cannot view " + path + ": it is a mesh file (", 0), 0)
          << error.what();
    }
    EXPECT_EQ(ReadFile(path), gltf) << name;
  }
  fs::create_directory(folder.Path / "settings.d");
  try {
    ViewServer server{ViewOptions{(folder.Path / "settings.d").string(), 0, false, MEROVANE_LIBRARY_PATH, nullptr, std::nullopt}};
    ADD_FAILURE() << "a folder is served";
  } catch (const HostError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot view " + (folder.Path / "settings.d").string() + ": it is a folder, not a settings file");
  }

  // As the command runs: one line on standard error, a status that is not 0.
  ViewProgram view({"view", "copy.gltf", "--no-browser"}, folder.Path);
  const std::optional<int> status = view.Ended(60s);
  ASSERT_TRUE(status) << "merovane view copy.gltf is serving: " << view.Printed;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << Describe(status);
  EXPECT_EQ(view.Errors(),
            "merovane: cannot view copy.gltf: it is a mesh file (.gltf), not a settings file; the view writes every "
            "edit into the file it shows\n");
  EXPECT_EQ(ReadFile(folder.Path / "copy.gltf"), gltf);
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

// Each open page holds an event stream: a few pages' worth are served, and
// one more is told so at once rather than holding a thread.
TEST(ViewServerThreads, EventStreamsAreCappedAndThePageIsStillAnswered) {
  ServedRing view;
  const std::string request = "GET /api/events?token=" + view.Token + " HTTP/1.1\r\nHost: " + view.Host + "\r\n\r\n";
  std::vector<Socket> streams;
  for (int stream = 0; stream < MaxEventStreams; ++stream) {
    Socket& opened = streams.emplace_back(view.Server.Port());
    ASSERT_TRUE(opened.Send(request));
    EXPECT_EQ(StatusOf(opened.ReadHead(30s)), 200) << "stream " << stream;
  }
  Socket one_more(view.Server.Port());
  ASSERT_TRUE(one_more.Send(request));
  const std::string refused = one_more.ReadAll(30s);
  EXPECT_EQ(StatusOf(refused), 503) << refused;
  EXPECT_EQ(view.Client().Get("/api/state")->status, 200);
}

// 64 clients that send their requests a byte at a time hold connections:
// the page is still answered at once, and each slow client is let go once
// its request's time is up.
TEST(ViewServerThreads, ThePageIsAnsweredWhileSlowClientsHoldConnections) {
  ServedRing view;
  constexpr int SlowClients = 64;
  // A burst of connections waits in the kernel's queue, not a second for it
  // to ask again: cpp-httplib's own queue holds 5.
  EXPECT_GE(ListenBacklog(view.Server.Port()), SlowClients);
  std::vector<Socket> slow;
  for (int client = 0; client < SlowClients; ++client) {
    ASSERT_TRUE(slow.emplace_back(view.Server.Port()).Send("G"));
  }
  std::atomic<bool> trickling = true;
  std::thread trickle([&] {
    const std::string rest = "ET /api/state HTTP/1.1\r\nHost: " + view.Host + "\r\nX-Slow: " + std::string(4000, 'a');
    for (std::size_t at = 0; trickling; at = (at + 1) % rest.size()) {
      for (const Socket& client : slow) client.Send(rest.substr(at, 1));
      std::this_thread::sleep_for(250ms);
    }
  });
  std::this_thread::sleep_for(1s);  // all of them accepted and sending

  httplib::Client page = view.Client();
  page.set_read_timeout(30, 0);
  const auto start = Clock::now();
  const auto answer = page.Get("/api/state");
  const double waited = SecondsSince(start);
  int holding = 0;
  for (const Socket& client : slow) holding += client.Waiting() ? 1 : 0;
  ASSERT_TRUE(answer) << "the page got no answer in " << waited << " s";
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(holding, SlowClients) << "the slow clients held their connections while the page was answered (in "
                                  << waited << " s)";
  std::cout << "the page was answered in " << waited << " s while " << holding << " slow clients held connections\n";

  // Their time is up after 10 s: each is let go (answered 408 once its
  // request line is in, closed without a word before).
  int let_go = 0, answered_otherwise = 0;
  const auto limit = Clock::now() + 60s;
  for (const Socket& client : slow) {
    const std::string end =
        client.ReadAll(std::max(0ms, std::chrono::duration_cast<std::chrono::milliseconds>(limit - Clock::now())));
    let_go += client.Answered() ? 1 : 0;
    answered_otherwise += !end.empty() && StatusOf(end) != 408 ? 1 : 0;
  }
  trickling = false;
  trickle.join();
  EXPECT_EQ(let_go, SlowClients);
  EXPECT_EQ(answered_otherwise, 0);
}

// A request larger than any the page sends is refused before it is read:
// the server's memory stays where it was (the attack came in a 256 MiB body
// or 10 million headers, from the page's origin or from another site).
TEST(ViewServerThreads, AHugeBodyOrEndlessHeadersAreRefusedWithoutTakingMemory) {
  TempDir folder;
  const std::string settings = folder.Write("ring.ini", Ring);
  ViewProgram view({"view", "ring.ini", "--no-browser"}, folder.Path);
  ASSERT_TRUE(view.Started()) << view.Errors();
  const std::string host = "Host: 127.0.0.1:" + std::to_string(view.Port) + "\r\n";
  const std::string page = "Origin: http://127.0.0.1:" + std::to_string(view.Port) + "\r\nX-View-Token: " +
                           view.Token + "\r\n";
  struct Attack {
    const char* Name;
    std::string Head;
    std::string Chunk;   // sent again and again
    std::size_t Chunks;
    int Status;
  };
  const std::size_t MiB = 1 << 20;
  const std::string body_head = "POST /api/setting HTTP/1.1\r\n" + host + "Content-Type: application/json\r\n" +
                                "Content-Length: " + std::to_string(256 * MiB) + "\r\n";
  const std::vector<Attack> attacks = {
      {"a 256 MiB body with the page's token", body_head + page + "\r\n", std::string(MiB, ' '), 256, 413},
      {"a 256 MiB body from another site", body_head + "Origin: http://evil.example\r\n\r\n", std::string(MiB, ' '),
       256, 403},
      {"10 million headers", "GET /api/state?token=" + view.Token + " HTTP/1.1\r\n" + host,
       [] {
         std::string lines;
         for (int k = 0; k < 131072; ++k) lines += "X-A: b\r\n";
         return lines;
       }(),
       77, 431},
      {"a 256 MiB header line", "GET /api/state?token=" + view.Token + " HTTP/1.1\r\n" + host + "X-Long: ",
       std::string(MiB, 'a'), 256, 431},
  };
  // Warmed up: the state and the shape once made.
  httplib::Client client("127.0.0.1", view.Port);
  client.set_read_timeout(60, 0);
  client.set_default_headers({{"X-View-Token", view.Token}});
  ASSERT_EQ(client.Get("/api/state")->status, 200);
  const long long before = view.PeakMemory();
  for (const Attack& attack : attacks) {
    Socket attacker(view.Port);
    ASSERT_TRUE(attacker.Send(attack.Head));
    std::size_t sent = 0;
    while (sent < attack.Chunks && !attacker.Answered() && attacker.Send(attack.Chunk)) ++sent;
    const std::string answer = attacker.ReadAll(60s);
    const long long peak = view.PeakMemory();
    std::cout << attack.Name << ": " << sent << " of " << attack.Chunks << " chunks sent before the answer "
              << StatusOf(answer) << "; the server's peak memory " << before / MiB << " MiB before, " << peak / MiB
              << " MiB after\n";
    EXPECT_EQ(StatusOf(answer), attack.Status) << attack.Name << ": " << answer.substr(0, 300);
    EXPECT_LT(peak - before, 100 * static_cast<long long>(MiB)) << attack.Name;
  }
  EXPECT_EQ(ReadFile(settings), Ring);
  EXPECT_EQ(client.Get("/api/state")->status, 200) << "the page is still answered";
}

// How long a view without clients takes to stop after `signal_number`:
// what stopping costs on this machine as loaded as it is now.
double SecondsToStopAlone(int signal_number) {
  TempDir folder;
  folder.Write("ring.ini", Ring);
  ViewProgram view({"view", "ring.ini", "--no-browser"}, folder.Path);
  if (!view.Started()) return 0;
  const auto start = Clock::now();
  view.Signal(signal_number);
  view.Ended(30s);
  return SecondsSince(start);
}

// Ctrl-C (or SIGTERM) stops the view at once, with open pages and clients
// that send a byte at a time: every connection is ended, none waited for.
// Waiting would take the trickling clients' 10 s request limit, or for ever
// for the pages' event streams; the time is compared with a view's stop
// without clients, so that a loaded machine (a sanitizer build) does not
// count against it.
TEST(ViewServerThreads, ASignalStopsTheViewAtOnceWhateverItsClientsDo) {
  for (const int signal_number : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    const double alone = SecondsToStopAlone(signal_number);
    TempDir folder;
    folder.Write("ring.ini", Ring);
    ViewProgram view({"view", "ring.ini", "--no-browser"}, folder.Path);
    ASSERT_TRUE(view.Started()) << view.Errors();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(view.Port) + "\r\n";
    std::vector<Socket> clients;
    for (int page = 0; page < 3; ++page) {
      Socket& stream = clients.emplace_back(view.Port);
      stream.Send("GET /api/events?token=" + view.Token + " HTTP/1.1\r\n" + host + "\r\n");
      ASSERT_EQ(StatusOf(stream.ReadHead(30s)), 200);
    }
    for (int slow = 0; slow < 16; ++slow) clients.emplace_back(view.Port).Send("GET /api/state HTTP/1.1\r\nX-");
    std::atomic<bool> trickling = true;
    std::thread trickle([&] {
      while (trickling) {
        for (std::size_t client = 3; client < clients.size(); ++client) clients[client].Send("a");
        std::this_thread::sleep_for(200ms);
      }
    });
    std::this_thread::sleep_for(500ms);
    const auto start = Clock::now();
    view.Signal(signal_number);
    const std::optional<int> status = view.Ended(30s);
    const double took = SecondsSince(start);
    trickling = false;
    trickle.join();
    std::cout << strsignal(signal_number) << ": the view " << Describe(status) << " after " << took << " s\n";
    EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Describe(status);
    EXPECT_LT(took, alone + 5.0) << "stopping waited for the clients (alone: " << alone << " s)";
    EXPECT_NE(view.Output().find("stopping"), std::string::npos);
  }
}

// While stopping waits for a handler that is busy (the preview being
// drawn, a second or more), a second Ctrl-C ends the process at once.
TEST(ViewServerThreads, ASecondSignalEndsAViewThatIsStopping) {
  TempDir folder;
  folder.Write("ring.ini", Ring);
  ViewProgram view({"view", "ring.ini", "--no-browser"}, folder.Path);
  ASSERT_TRUE(view.Started()) << view.Errors();
  Socket picture(view.Port);
  picture.Send("GET /download/png?token=" + view.Token + " HTTP/1.1\r\nHost: 127.0.0.1:" +
               std::to_string(view.Port) + "\r\n\r\n");
  std::this_thread::sleep_for(200ms);  // the drawing has begun
  view.Signal(SIGINT);
  std::this_thread::sleep_for(50ms);
  view.Signal(SIGINT);
  const std::optional<int> status = view.Ended(60s);
  EXPECT_TRUE(status && WIFSIGNALED(*status) && WTERMSIG(*status) == SIGINT) << Describe(status);
}

// The page's address holds the token: it goes to the browser in a file only
// this user can read, never in the opener's arguments, which every local
// user can read in /proc. The file goes when the view stops. (The address
// printed on standard output keeps it: that is the user's own terminal.)
TEST(ViewServerThreads, TheTokenIsNeverInACommandsArguments) {
  TempDir folder;
  folder.Write("ring.ini", Ring);
  const fs::path bin = folder.Path / "bin", runtime = folder.Path / "runtime", log = folder.Path / "opened.txt";
  fs::create_directory(bin);
  fs::create_directory(runtime);
  // An opener that writes down what it was given.
  const std::string opener = folder.Write("bin/xdg-open",
                                          "#!/bin/sh\n"
                                          "{ printf '%s\\n' \"$*\"; stat -c %a \"$1\" \"$(dirname \"$1\")\"; "
                                          "cat \"$1\"; } > \"$LOG.part\" && mv \"$LOG.part\" \"$LOG\"\n");
  fs::permissions(opener, fs::perms::owner_all);
  ViewProgram view({"view", "ring.ini"}, folder.Path,
                   {{"PATH", bin.string() + ":" + std::getenv("PATH")},
                    {"XDG_RUNTIME_DIR", runtime.string()},
                    {"LOG", log.string()}});
  ASSERT_TRUE(view.Started()) << view.Errors();
  for (const auto end = Clock::now() + 60s; !fs::exists(log) && Clock::now() < end;) std::this_thread::sleep_for(20ms);
  std::ifstream opened(log);
  std::string arguments, file_mode, folder_mode;
  std::getline(opened, arguments);
  std::getline(opened, file_mode);
  std::getline(opened, folder_mode);
  const std::string page(std::istreambuf_iterator<char>(opened), {});
  EXPECT_EQ(arguments.find(view.Token), std::string::npos) << arguments;
  EXPECT_TRUE(arguments.starts_with(runtime.string() + "/merovane-view-") && arguments.ends_with("/open-view.html"))
      << arguments;
  EXPECT_EQ(file_mode, "600");
  EXPECT_EQ(folder_mode, "700");
  EXPECT_NE(page.find("http://127.0.0.1:" + std::to_string(view.Port) + "/?token=" + view.Token), std::string::npos)
      << page;

  view.Signal(SIGINT);
  const std::optional<int> status = view.Ended(30s);
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Describe(status);
  EXPECT_TRUE(fs::is_empty(runtime)) << "the file and its folder are removed";
}

// A second view on the same port fails with a message (the port is the
// server's alone: with SO_REUSEPORT both would listen, and take every other
// request).
TEST(ViewServerThreads, AnotherViewCannotTakeItsPort) {
  ServedRing view;
  const std::string taken = "cannot listen on 127.0.0.1:" + std::to_string(view.Server.Port()) +
                            ": the port is taken (by another program, or another view)";
  try {
    ViewServer second{ViewOptions{view.Settings, view.Server.Port(), false, MEROVANE_LIBRARY_PATH, nullptr, std::nullopt}};
    ADD_FAILURE() << "two views listen on " << view.Server.Port();
  } catch (const HostError& error) {
    EXPECT_EQ(std::string(error.what()), taken);
  }
  ViewProgram program({"view", "ring.ini", "--no-browser", "--port", std::to_string(view.Server.Port())},
                      view.Folder.Path);
  const std::optional<int> status = program.Ended(60s);
  ASSERT_TRUE(status) << "a second view is serving: " << program.Printed;
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) != 0) << Describe(status);
  EXPECT_EQ(program.Errors(), "merovane: " + taken + "\n");
}

// On port 80 a browser sends Host "127.0.0.1" and Origin
// "http://127.0.0.1", without the default port: the printed address is
// answered. In a network namespace of its own, so that port 80 is free.
TEST(ViewServerThreads, OnPort80ThePrintedAddressIsAnswered) {
  TempDir folder;
  const std::string settings = folder.Write("ring.ini", Ring);
  testing_support::LoadedPlugin();
  const int status = testing_support::InChild([&] {
    if (::unshare(CLONE_NEWNET) != 0) return 2;
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    const int control = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (::ioctl(control, SIOCGIFFLAGS, &loopback) != 0) return 2;
    loopback.ifr_flags |= IFF_UP;
    if (::ioctl(control, SIOCSIFFLAGS, &loopback) != 0) return 2;
    ViewServer server{ViewOptions{settings, 80, false, MEROVANE_LIBRARY_PATH, nullptr, std::nullopt}};
    if (server.PageAddress().rfind("http://127.0.0.1:80/?token=", 0) != 0) return 3;
    const std::string token = server.PageAddress().substr(server.PageAddress().find("token=") + 6);
    httplib::Client client("127.0.0.1", 80);  // sends "Host: 127.0.0.1", as a browser does
    client.set_read_timeout(60, 0);
    const auto state = client.Get(("/api/state?token=" + token).c_str());
    if (!state || state->status != 200) return 4;
    const json edit{{"key", "Columns"}, {"value", "5"}, {"fingerprint", json::parse(state->body)["fingerprint"]}};
    const auto written = client.Post("/api/setting", {{"Origin", "http://127.0.0.1"}, {"X-View-Token", token}},
                                     edit.dump(), "application/json");
    return written && written->status == 200 ? 0 : 5;
  });
  if (status == 2) GTEST_SKIP() << "no network namespace of its own here";
  EXPECT_EQ(status, 0) << "3: another address printed, 4: the state not answered, 5: the edit refused";
}

}  // namespace
