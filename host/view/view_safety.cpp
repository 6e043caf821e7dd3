/*
 * Makes the random token and decides whether a request reaches the routes at all. CheckViewRequest
 * runs its checks in a fixed order and returns the first refusal it finds. RefusalStatus and
 * RefusalMessage then turn that refusal into the HTTP status and text the server sends.
 */
#include "view/view_safety.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "core/host_error.h"

std::string MakeViewToken() {
  std::array<unsigned char, 16> random{};
  std::size_t filled = 0;
  // getrandom may fill fewer bytes than asked for, so the loop continues from where it stopped. A
  // signal interruption is retried, and an error or zero return throws.
  while (filled < random.size()) {
    const ssize_t got = getrandom(random.data() + filled, random.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw HostError(std::string("cannot make the view's token: ") + std::strerror(errno));
    filled += static_cast<std::size_t>(got);
  }
  // Each byte becomes two lowercase digits, high nibble first: 0x3c gives "3c", so 16 bytes give
  // 32 characters.
  static constexpr char digits[] = "0123456789abcdef";
  std::string token;
  for (const unsigned char byte : random) {
    token += digits[byte >> 4];
    token += digits[byte & 15];
  }
  return token;
}

std::string ViewAuthority(int port) { return "127.0.0.1:" + std::to_string(port); }

std::string ViewOrigin(int port) { return "http://" + ViewAuthority(port); }

namespace {

// Whether `given` is `secret`: of the same length, and compared in time
// independent of where they differ.
bool SameSecret(std::string_view given, std::string_view secret) {
  // An empty secret matches nothing.
  if (secret.empty() || given.size() != secret.size()) return false;
  unsigned char differ = 0;
  for (std::size_t at = 0; at < secret.size(); ++at) {
    // Every byte pair is XORed and ORed into one value with no early exit, so the time taken does
    // not show where the first difference lies.
    differ |= static_cast<unsigned char>(given[at] ^ secret[at]);
  }
  return differ == 0;
}

// A browser leaves out the scheme's default port: http://127.0.0.1:80/ is
// sent as Host "127.0.0.1" and Origin "http://127.0.0.1".
bool IsServer(std::string_view authority, int port) {
  return authority == ViewAuthority(port) || (port == 80 && authority == "127.0.0.1");
}

bool IsPage(std::string_view origin, int port) {
  constexpr std::string_view Scheme = "http://";
  return origin.starts_with(Scheme) && IsServer(origin.substr(Scheme.size()), port);
}

}  // namespace

ViewRefusal CheckViewRequest(const ViewRequest& request, int port, std::string_view token, std::size_t max_body) {
  if (!IsServer(request.Host, port)) return ViewRefusal::OtherHost;
  const bool reads = request.Method == "GET" || request.Method == "HEAD";
  // Only a GET or HEAD of "/" is exempt from the token check; a POST to "/" still needs it.
  const bool the_page = reads && request.Path == "/";
  if (!the_page && !(request.Token && SameSecret(*request.Token, token))) return ViewRefusal::WrongToken;
  if (!reads && !IsPage(request.Origin, port)) return ViewRefusal::CrossOrigin;
  // With no Content-Length header the body size is not checked at all.
  if (!request.ContentLength.empty()) {
    std::uint64_t length = 0;
    const char* const end = request.ContentLength.data() + request.ContentLength.size();
    // Following the checks below with max_body 65536: "65537" gives BodyTooLarge, "12abc" stops
    // early and gives BadLength, "-1" is rejected by from_chars and gives BadLength, and thirty
    // nines overflow and give BodyTooLarge.
    const auto [stop, error] = std::from_chars(request.ContentLength.data(), end, length);
    if (error == std::errc::result_out_of_range) return ViewRefusal::BodyTooLarge;
    if (error != std::errc{} || stop != end) return ViewRefusal::BadLength;
    if (length > max_body) return ViewRefusal::BodyTooLarge;
  }
  return ViewRefusal::None;
}

int RefusalStatus(ViewRefusal refusal) {
  switch (refusal) {
    case ViewRefusal::None: return 200;
    case ViewRefusal::OtherHost: return 421;
    case ViewRefusal::WrongToken:
    case ViewRefusal::CrossOrigin: return 403;
    case ViewRefusal::BodyTooLarge: return 413;
    case ViewRefusal::BadLength: return 400;
  }
  // Reached only by a value outside the named enumerators.
  return 400;
}

std::string RefusalMessage(ViewRefusal refusal, int port, std::size_t max_body) {
  switch (refusal) {
    case ViewRefusal::None: return "";
    case ViewRefusal::OtherHost: return "this server answers only to " + ViewAuthority(port);
    case ViewRefusal::WrongToken:
      return "refused: the view's token is missing or wrong (open the address merovane view printed)";
    case ViewRefusal::CrossOrigin: return "refused: not sent by the page (Origin)";
    // The size is shown in whole KiB, rounded down: 64 * 1024 bytes reads "64 KiB".
    case ViewRefusal::BodyTooLarge: return "refused: the request's body is over " + std::to_string(max_body / 1024) + " KiB";
    case ViewRefusal::BadLength: return "refused: the Content-Length is not a number";
  }
  return "refused";
}
