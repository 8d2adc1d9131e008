#pragma once
// SIGINT and SIGTERM end every command promptly. A render looks at the flag
// between frames and stops cleanly; whatever does not look (a wait on a file, a
// command without frames) is ended one second after the signal, or at once by a
// second signal. Only a shielded section (the publication of a render's outputs,
// which must finish or be undone whole) holds the end back until it is over.

#include <atomic>

namespace zk::cli {

// Set by the first SIGINT or SIGTERM.
extern std::atomic<bool> gInterrupted;

void installSignalHandlers();

class SignalShield {
  public:
    SignalShield();
    ~SignalShield();
    SignalShield(const SignalShield&) = delete;
    SignalShield& operator=(const SignalShield&) = delete;
};

}  // namespace zk::cli
