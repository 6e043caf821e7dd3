#include "view/view_connections.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "core/host_error.h"

namespace {

using Clock = std::chrono::steady_clock;

// Which of its limits a request ran into.
enum class LimitHit { None, HeaderBytes, BodyBytes, Time };

// One connection as cpp-httplib reads and writes it. Bytes are handed to the
// library only within the request's budgets and before its deadline; every
// wait also watches the server's stop.
class LimitedStream final : public httplib::Stream {
 public:
  LimitedStream(int sock, int wake, const ConnectionLimits& limits) : Sock(sock), Wake(wake), Limits(limits) {}

  // Waits for the next request's first byte: false when the connection
  // stays idle past IdleTime, fails or the server stops.
  bool WaitForRequest() const {
    return Start < End || WaitFor(POLLIN, Clock::now() + Limits.IdleTime) == Waited::Ready;
  }

  // A new request begins: its budgets and its deadline.
  void StartRequest() {
    InHeaders = true;
    HeaderEndMatched = 0;
    HeaderRead = 0;
    BodyRead = 0;
    Deadline = Clock::now() + Limits.RequestTime;
    Hit = LimitHit::None;
  }

  LimitHit Hit = LimitHit::None;
  bool CloseAfter = false;  // the answer refused something: this connection ends with it

  bool is_readable() const override { return Start < End || WaitFor(POLLIN, Deadline) == Waited::Ready; }

  bool is_writable() const override {
    return WaitFor(POLLOUT, Clock::now() + Limits.WriteStall) == Waited::Ready;
  }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (Start == End) {
      switch (WaitFor(POLLIN, Deadline)) {
        case Waited::Ready: break;
        case Waited::TimedOut: Hit = LimitHit::Time; return -1;
        case Waited::Stopped:
        case Waited::Failed: return -1;
      }
      ssize_t got = 0;
      do {
        got = ::recv(Sock, Buffer.data(), Buffer.size(), MSG_DONTWAIT);
      } while (got < 0 && errno == EINTR);
      if (got <= 0) return got;  // 0: the peer closed the connection
      Start = 0;
      End = static_cast<std::size_t>(got);
    }
    // Slack over the body's limit for a chunked body's framing; the library
    // checks the body's own size (set_payload_max_length).
    const std::size_t budget = InHeaders ? Limits.HeaderBytes : Limits.BodyBytes + 4096;
    const std::size_t used = InHeaders ? HeaderRead : BodyRead;
    if (used >= budget) {
      Hit = InHeaders ? LimitHit::HeaderBytes : LimitHit::BodyBytes;
      return -1;
    }
    std::size_t count = std::min({size, End - Start, budget - used});
    if (InHeaders) {
      // The headers end with the first empty line; what follows is the body.
      static constexpr char HeaderEnd[] = "\r\n\r\n";
      for (std::size_t k = 0; k < count; ++k) {
        const char c = Buffer[Start + k];
        HeaderEndMatched = c == HeaderEnd[HeaderEndMatched] ? HeaderEndMatched + 1 : (c == '\r' ? 1 : 0);
        if (HeaderEndMatched == 4) {
          count = k + 1;
          InHeaders = false;
          break;
        }
      }
      HeaderRead += count;
    } else {
      BodyRead += count;
    }
    std::memcpy(ptr, Buffer.data() + Start, count);
    Start += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (WaitFor(POLLOUT, Clock::now() + Limits.WriteStall) != Waited::Ready) return -1;
    ssize_t sent = 0;
    do {
      sent = ::send(Sock, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;  // the library writes on
    return sent;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Address(::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Address(::getsockname, ip, port); }
  socket_t socket() const override { return Sock; }

 private:
  enum class Waited { Ready, TimedOut, Stopped, Failed };

  Waited WaitFor(short events, Clock::time_point until) const {
    for (;;) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
      if (left.count() <= 0) return Waited::TimedOut;
      std::array<pollfd, 2> watched{{{Sock, events, 0}, {Wake, POLLIN, 0}}};
      const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(std::min<long long>(left.count(), 60'000)));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return Waited::Failed;
      if (watched[1].revents != 0) return Waited::Stopped;
      if (watched[0].revents != 0) return Waited::Ready;  // an error or hang-up too: the next call says which
    }
  }

  template <typename Lookup>
  void Address(Lookup lookup, std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ip.clear();
    port = 0;
    if (lookup(Sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) return;
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
      const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
      ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      port = ntohs(v4->sin_port);
    } else if (address.ss_family == AF_INET6) {
      const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
      ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      port = ntohs(v6->sin6_port);
    }
    ip = text;
  }

  int Sock;
  int Wake;
  const ConnectionLimits& Limits;
  std::array<char, 4096> Buffer{};
  std::size_t Start = 0, End = 0;  // the bytes received and not yet handed on
  bool InHeaders = true;
  int HeaderEndMatched = 0;  // how much of "\r\n\r\n" the last bytes handed on were
  std::size_t HeaderRead = 0, BodyRead = 0;
  Clock::time_point Deadline = Clock::now();
};

// The connection this thread serves, for the handlers that see only the
// request and its answer.
thread_local LimitedStream* Serving = nullptr;

std::string KiB(std::size_t bytes) { return std::to_string(bytes / 1024) + " KiB"; }

// Ends a connection whose peer may still be sending (a body refused unread,
// a request cut off by its deadline): after our end is sent, what comes is
// read and dropped for a moment, so that closing with bytes unread does not
// reset the connection before the peer has read the answer.
void CloseGently(int sock, int wake) {
  ::shutdown(sock, SHUT_WR);
  const auto end = Clock::now() + std::chrono::milliseconds(200);
  std::size_t dropped = 0;
  char buffer[16384];
  while (dropped < (1 << 20)) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    std::array<pollfd, 2> watched{{{sock, POLLIN, 0}, {wake, POLLIN, 0}}};
    if (left <= 0 || ::poll(watched.data(), watched.size(), static_cast<int>(left)) <= 0) break;
    if (watched[1].revents != 0) break;  // stopping: no waiting
    const ssize_t got = ::recv(sock, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got <= 0 && !(got < 0 && errno == EINTR)) break;  // the peer's end, or an error
    if (got > 0) dropped += static_cast<std::size_t>(got);
  }
  ::close(sock);
}

}  // namespace

LimitedServer::LimitedServer(const ConnectionLimits& limits) : Bounds(limits) {
  WakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (WakeFd < 0) throw HostError(std::string("cannot make the view's stop signal: ") + std::strerror(errno));
  set_socket_options([](socket_t sock) {
    const int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // Headers and body go out in separate writes: without this the body of a
  // small answer waits for the peer's delayed acknowledgement.
  set_tcp_nodelay(true);
  set_payload_max_length(Bounds.BodyBytes);
  // What the Keep-Alive header tells the client.
  set_keep_alive_max_count(static_cast<std::size_t>(Bounds.RequestsPerConnection));
  set_keep_alive_timeout(std::chrono::ceil<std::chrono::seconds>(Bounds.IdleTime).count());
  const std::size_t threads = Bounds.Threads;
  new_task_queue = [threads] { return new httplib::ThreadPool(threads); };

  // An error the library found itself (or ran into a limit) gets a message
  // as the handlers' refusals have one.
  set_error_handler(HandlerWithResponse([limits = Bounds](const httplib::Request&, httplib::Response& response) {
    if (!response.body.empty() || response.content_provider_) return HandlerResponse::Unhandled;
    std::string message;
    switch (Serving != nullptr ? Serving->Hit : LimitHit::None) {
      case LimitHit::HeaderBytes:
        response.status = 431;
        message = "the request's line and headers are over " + KiB(limits.HeaderBytes);
        break;
      case LimitHit::BodyBytes:
        response.status = 413;
        message = "the request's body is over " + KiB(limits.BodyBytes);
        break;
      case LimitHit::Time:
        response.status = 408;
        message = "the request did not arrive whole within " +
                  std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limits.RequestTime).count()) +
                  " s";
        break;
      case LimitHit::None:
        message = response.status == 404   ? "no such address"
                  : response.status == 413  ? "the request's body is over " + KiB(limits.BodyBytes)
                                            : "the request could not be read";
        break;
    }
    response.set_content(nlohmann::json{{"error", message}}.dump(), "application/json");
    return HandlerResponse::Handled;
  }));
  // After a refusal the rest of the request (a body not read) would be
  // taken for the next one: the connection ends instead.
  set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
    if (response.status < 400 || Serving == nullptr) return;
    Serving->CloseAfter = true;
    response.headers.erase("Keep-Alive");
    if (!response.has_header("Connection")) response.set_header("Connection", "close");
  });
}

LimitedServer::~LimitedServer() {
  StopAll();
  ::close(WakeFd);
}

int LimitedServer::Listen(int port) {
  errno = 0;
  const int bound =
      port == 0 ? bind_to_any_port("127.0.0.1") : (bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    const int error = errno;
    throw HostError("cannot listen on 127.0.0.1:" + std::to_string(port) + ": " +
                    (error == EADDRINUSE ? std::string("the port is taken (by another program, or another view)")
                     : error != 0        ? std::string(std::strerror(error))
                                         : std::string("refused")));
  }
  // cpp-httplib listens with a backlog of 5: a page's burst of connections
  // (or a few other clients') would have the next ones wait a second for the
  // kernel to ask again. Listening again sets a longer one.
  ::listen(svr_sock_, SOMAXCONN);
  return bound;
}

void LimitedServer::StopAll() {
  Stopping = true;
  const std::uint64_t one = 1;
  (void)!::write(WakeFd, &one, sizeof one);
  // Closing the listening socket ends the accept loop (also one that has
  // not begun yet, which httplib's own stop() would miss).
  const socket_t listening = svr_sock_.exchange(INVALID_SOCKET);
  if (listening != INVALID_SOCKET) {
    ::shutdown(listening, SHUT_RDWR);
    ::close(listening);
  }
}

bool LimitedServer::process_and_close_socket(socket_t sock) {
  {
    LimitedStream stream(sock, WakeFd, Bounds);
    Serving = &stream;
    for (int served = 0; served < Bounds.RequestsPerConnection && !Stopping; ++served) {
      if (!stream.WaitForRequest()) break;
      stream.StartRequest();
      bool closed = false;
      const bool last = served + 1 == Bounds.RequestsPerConnection;
      if (!process_request(stream, last, closed, nullptr) || closed || stream.CloseAfter) break;
    }
    Serving = nullptr;
  }
  CloseGently(sock, WakeFd);
  return true;
}
