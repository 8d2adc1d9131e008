/*
 * Sorts registry problems by kind: some are printed at once, while a failed commit is stored until
 * throwIfCommitFailed() turns it into an exception at a point where the command can fail. The
 * mutex guards the state both functions share.
 */
#include "hosts/cli/registry_report.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <set>

#include "hosts/cli/errors.h"
#include "platform/win/registry.h"

namespace zk::cli {
namespace {

std::mutex gMutex;
std::optional<std::string> gCommitFailure;  // the first since the last check
std::set<std::string> gWarned;              // every filter reads the hive: say it once

}  // namespace

void reportRegistryProblems() {
    win::setRegistryProblemHandler([](const win::RegistryProblem& problem) {
        switch (problem.kind) {
            case win::RegistryProblem::Kind::Read: {
                std::lock_guard lock(gMutex);
                // insert() reports whether the message is new, so identical warnings print once.
                if (gWarned.insert(problem.message).second)
                    std::fprintf(stderr, "zkefx: warning: %s\n", problem.message.c_str());
                break;
            }
            case win::RegistryProblem::Kind::MovedAside:
                std::fprintf(stderr, "zkefx: %s\n", problem.message.c_str());
                break;
            case win::RegistryProblem::Kind::Commit: {
                std::lock_guard lock(gMutex);
                // Later failures are dropped until the stored one is taken.
                if (!gCommitFailure) gCommitFailure = problem.message;
                break;
            }
        }
    });
}

void throwIfCommitFailed(const std::string& what) {
    std::optional<std::string> failure;
    {
        std::lock_guard lock(gMutex);
        // Takes the failure and clears it in one step, so the next call reports just newer ones.
        failure.swap(gCommitFailure);
    }
    if (failure) throw Failure(what + " failed: " + *failure);
}

}  // namespace zk::cli
