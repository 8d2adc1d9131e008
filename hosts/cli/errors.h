#pragma once
// The two kinds of error the command reports: a usage error (exit status 2) is
// the caller's mistake on the command line; a failure (exit status 1) happens
// while reading, processing or writing media. They are the host layer's.

#include "hosts/common/host_graph.h"

namespace zk::cli {

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

using UsageError = host::UsageError;
using Failure = host::HostFailure;

}  // namespace zk::cli
