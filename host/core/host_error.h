// The one error type of the host stand-in: a message for the user.
#pragma once

#include <stdexcept>

struct HostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};
