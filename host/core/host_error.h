// The one error type of the host stand-in: a message for the user.
#pragma once

#include <stdexcept>

struct HostError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A command line that asks for nothing this program does (an unknown
// command): the message, and the exit status of a usage error.
struct HostUsageError : HostError {
  using HostError::HostError;
};
