// The view's HTTP server: cpp-httplib parses and routes each request, over
// connections whose reading is bounded here before the library sees a byte.
// Any local program, and any web page through the user's browser, can
// connect, so each request gets a byte budget for its request line and
// headers and another for its body, and a time within which it must arrive
// whole; a connection idle between requests is let go; an answer the peer
// takes no byte of is abandoned. Refusals (answers of 400 and above) close
// the connection, since a refused request's body may still be on its way.
//
// The listening socket is the server's alone (SO_REUSEADDR, never
// SO_REUSEPORT, which would let a second server on the same port take
// every other connection), and stopping ends every connection at once:
// reads, writes and waits in progress fail, and no new request starts.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>

struct ConnectionLimits {
  std::size_t HeaderBytes = 64 * 1024;            // a request's line and headers together
  std::size_t BodyBytes = 64 * 1024;              // a request's body (an edit is a few hundred bytes)
  std::chrono::milliseconds RequestTime{10'000};  // from a request's first byte to its last
  std::chrono::milliseconds IdleTime{2'000};      // a connection's wait for its next request
  std::chrono::milliseconds WriteStall{10'000};   // an answer the peer takes no byte of for this long
  std::size_t Threads = 128;                      // connections served at the same time
  int RequestsPerConnection = 100;
};

class LimitedServer : public httplib::Server {
 public:
  explicit LimitedServer(const ConnectionLimits& limits = {});
  ~LimitedServer() override;
  LimitedServer(const LimitedServer&) = delete;
  LimitedServer& operator=(const LimitedServer&) = delete;

  // Listens on 127.0.0.1:`port` (0: a free port the system picks) and
  // returns the port. Throws HostError naming the address and the reason
  // (the port taken, by another view too, or not allowed).
  int Listen(int port);

  // Stops listening and ends every connection at once. listen_after_bind()
  // then returns as soon as the threads serving connections are done: a
  // handler that is busy (drawing a picture) finishes first. Safe to call
  // more than once, and before listen_after_bind() has begun.
  void StopAll();

 private:
  bool process_and_close_socket(socket_t sock) override;

  ConnectionLimits Bounds;
  int WakeFd = -1;  // an eventfd, readable once stopping
  std::atomic<bool> Stopping{false};
};
