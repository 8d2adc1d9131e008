#pragma once
// The two kinds of error the command reports: a usage error (exit status 2) is
// the caller's mistake on the command line; a failure (exit status 1) happens
// while reading, processing or writing media.

#include <stdexcept>

namespace zk::cli {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace zk::cli
