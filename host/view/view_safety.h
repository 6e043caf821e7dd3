// Who may talk to the view's server. It listens on 127.0.0.1 only, but any
// web page the user opens can make the browser send requests there, and a
// page whose own name was made to resolve to 127.0.0.1 (DNS rebinding) could
// even read the answers. So every request must name the server's own address
// in its Host header, and every request that changes something must come
// from the page itself (a same-origin Origin header) and carry the random
// token of the page's address.
#pragma once

#include <string>
#include <string_view>

// 128 random bits (getrandom) as 32 hexadecimal digits. Throws HostError
// when the system gives no random bytes.
std::string MakeViewToken();

// The one address the server answers to: "127.0.0.1:PORT".
std::string ViewAuthority(int port);

// The page's own origin: "http://127.0.0.1:PORT".
std::string ViewOrigin(int port);

// Whether a request's Host header names `authority` (exactly: no other name
// for the same address, since a rebinding page's Host is its own name).
bool HostIsServer(std::string_view host_header, std::string_view authority);

// Why a request that changes something is refused, or None.
enum class WriteRefusal { None, CrossOrigin, WrongToken };

// `origin_header` must be `origin` (a missing one is refused: browsers send
// it with every POST), and `token_given` the server's token (compared in
// time independent of where they differ).
WriteRefusal CheckWrite(std::string_view origin_header, std::string_view origin, std::string_view token_given,
                        std::string_view token);
