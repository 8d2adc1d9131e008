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

// The exit status of the command ended by the first signal, 130 after SIGINT
// (Ctrl-C) as shells and ffmpeg report it, and of a command that failed: 1.
inline constexpr int kExitInterrupted = 130;

void installSignalHandlers();

// The exit status of a failed command: kExitInterrupted when Ctrl-C ended it.
int failureStatus();

class SignalShield {
  public:
    SignalShield();
    ~SignalShield();
    SignalShield(const SignalShield&) = delete;
    SignalShield& operator=(const SignalShield&) = delete;
};

}  // namespace zk::cli
