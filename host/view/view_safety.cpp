#include "view/view_safety.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "core/host_error.h"

std::string MakeViewToken() {
  std::array<unsigned char, 16> random{};
  std::size_t filled = 0;
  while (filled < random.size()) {
    const ssize_t got = getrandom(random.data() + filled, random.size() - filled, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw HostError(std::string("cannot make the view's token: ") + std::strerror(errno));
    filled += static_cast<std::size_t>(got);
  }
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

bool HostIsServer(std::string_view host_header, std::string_view authority) { return host_header == authority; }

namespace {

bool SameSecret(std::string_view given, std::string_view secret) {
  if (given.size() != secret.size()) return false;
  unsigned char differ = 0;
  for (std::size_t at = 0; at < secret.size(); ++at) {
    differ |= static_cast<unsigned char>(given[at] ^ secret[at]);
  }
  return differ == 0;
}

}  // namespace

WriteRefusal CheckWrite(std::string_view origin_header, std::string_view origin, std::string_view token_given,
                        std::string_view token) {
  if (origin_header != origin) return WriteRefusal::CrossOrigin;
  if (token.empty() || !SameSecret(token_given, token)) return WriteRefusal::WrongToken;
  return WriteRefusal::None;
}
