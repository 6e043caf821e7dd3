// Who may talk to the view's server. It listens on 127.0.0.1 only, but any
// local user's program can connect, and any web page the user opens can make
// the browser send requests there; a page whose own name was made to resolve
// to 127.0.0.1 (DNS rebinding) could even read the answers. So every request
// must name the server's own address in its Host header; every request but
// the page itself ("/", which holds nothing but the page's code) must carry
// the random token of the page's address (an X-View-Token header, or a
// token=… parameter where the browser sets no header: the page's modules,
// its event stream, its downloads); a request that changes something must
// also come from the page's own origin; and a body larger than an edit is
// refused before it is read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// 128 random bits (getrandom) as 32 hexadecimal digits. Throws HostError
// when the system gives no random bytes.
std::string MakeViewToken();

// The address the server prints and answers to: "127.0.0.1:PORT".
std::string ViewAuthority(int port);

// The page's own origin: "http://127.0.0.1:PORT".
std::string ViewOrigin(int port);

// What the checks need of a request.
struct ViewRequest {
  std::string_view Method;
  std::string_view Path;
  std::string_view Host;                  // the Host header
  std::string_view Origin;                // the Origin header ("" when none)
  std::optional<std::string_view> Token;  // X-View-Token, else the token parameter
  std::string_view ContentLength;         // the header as sent ("" when none)
};

// Why a request is refused before anything of it is done, and the status.
enum class ViewRefusal {
  None,
  OtherHost,     // 421: not addressed to 127.0.0.1:PORT (a rebinding page, another name)
  WrongToken,    // 403: no token, or not the server's
  CrossOrigin,   // 403: a change that does not come from the page's origin
  BodyTooLarge,  // 413: a declared body over `max_body` bytes
  BadLength,     // 400: a Content-Length that is no number
};

// Checks, in this order, the Host (exactly `127.0.0.1:PORT`, or for port 80
// also the bare `127.0.0.1` that browsers send for the default port), the
// token (compared in time independent of where they differ, and of equal
// length only: a prefix or an extension is another token), the origin of
// anything but GET and HEAD (a missing Origin is refused: browsers send it
// with every POST), and a declared body's size.
ViewRefusal CheckViewRequest(const ViewRequest& request, int port, std::string_view token, std::size_t max_body);

// The refusal's HTTP status and message for the page.
int RefusalStatus(ViewRefusal refusal);
std::string RefusalMessage(ViewRefusal refusal, int port, std::size_t max_body);
