#include "hosts/cli/signals.h"

#include <unistd.h>

#include <csignal>

#include "hosts/cli/errors.h"

namespace zk::cli {

std::atomic<bool> gInterrupted{false};

namespace {

// How long a signalled command may take to stop on its own.
constexpr unsigned kGraceSeconds = 1;

std::atomic<int> gShieldDepth{0};
std::atomic<int> gFirstSignal{0};
std::atomic<bool> gEndPending{false};  // a forced end waits for the shield

[[noreturn]] void endNow() {
    static constexpr char kMessage[] = "zkefx: interrupted\n";
    // Only async-signal-safe calls from here on.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    ::_exit(failureStatus());
}

void endUnlessShielded() {
    if (gShieldDepth.load() > 0) {
        gEndPending.store(true);
        return;
    }
    endNow();
}

void onInterrupt(int number) {
    int none = 0;
    gFirstSignal.compare_exchange_strong(none, number);
    if (gInterrupted.exchange(true)) {
        endUnlessShielded();  // a second signal: no more waiting
        return;
    }
    ::alarm(kGraceSeconds);
}

void onGraceOver(int) {
    endUnlessShielded();
}

void install(int signal, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a blocked call returns and looks at the flag
    sigaction(signal, &action, nullptr);
}

}  // namespace

int failureStatus() {
    return gFirstSignal.load() == SIGINT ? kExitInterrupted : kExitFailure;
}

void installSignalHandlers() {
    install(SIGINT, onInterrupt);
    install(SIGTERM, onInterrupt);
    install(SIGALRM, onGraceOver);
}

SignalShield::SignalShield() {
    gShieldDepth.fetch_add(1);
}

SignalShield::~SignalShield() {
    if (gShieldDepth.fetch_sub(1) == 1 && gEndPending.load()) endNow();
}

}  // namespace zk::cli
