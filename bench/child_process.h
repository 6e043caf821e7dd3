// Runs a helper program of the benchmarks in a process of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

// Runs `program` with `arguments` and returns what it wrote to standard
// output, or nothing when it could not start or did not exit with 0.
std::optional<std::string> RunProgram(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace bench
