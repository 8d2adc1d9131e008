/*
 * Turns registry problems, which arrive through a callback, into warnings on standard error or a
 * failure of the command. The handler must be installed before the registry work it is to report
 * on. Commit failures are only recorded there; the code that stored something then calls
 * throwIfCommitFailed to turn the record into an exception.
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

// Guards the two variables below.
std::mutex gMutex;
std::optional<std::string> gCommitFailure;  // the first since the last check
std::set<std::string> gWarned;              // every filter reads the hive: say it once

}  // namespace

void reportRegistryProblems() {
    win::setRegistryProblemHandler([](const win::RegistryProblem& problem) {
        switch (problem.kind) {
            case win::RegistryProblem::Kind::Read: {
                std::lock_guard lock(gMutex);
                // insert() reports true only for a message not yet in the set, so repeats of the
                // same text are dropped while a different one is still printed.
                if (gWarned.insert(problem.message).second)
                    std::fprintf(stderr, "zkefx: warning: %s\n", problem.message.c_str());
                break;
            }
            case win::RegistryProblem::Kind::MovedAside:
                std::fprintf(stderr, "zkefx: %s\n", problem.message.c_str());
                break;
            case win::RegistryProblem::Kind::Commit: {
                std::lock_guard lock(gMutex);
                // Later failures do not overwrite the first one, which stays until
                // throwIfCommitFailed takes it.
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
        // The swap takes the record and leaves it empty, so one failure is thrown once and cannot
        // be blamed on the next operation.
        failure.swap(gCommitFailure);
    }
    if (failure) throw Failure(what + " failed: " + *failure);
}

void warnAboutKeptSettings(std::string_view filter, const std::string& file,
                           const std::vector<std::string>& keptKeys) {
    if (keptKeys.empty()) return;
    std::string names;
    // Two missing keys A and B in x.ini give "x.ini has no A, B for NAME; those settings kept
    // their values"; A alone ends in "that setting kept its value".
    for (const std::string& key : keptKeys) names += (names.empty() ? "" : ", ") + key;
    // The filter's name is a string_view and may lack a terminator, hence the explicit length for
    // %.*s.
    std::fprintf(stderr, "zkefx: warning: %s has no %s for %.*s; %s kept %s value%s\n",
                 file.c_str(), names.c_str(), static_cast<int>(filter.size()), filter.data(),
                 keptKeys.size() == 1 ? "that setting" : "those settings",
                 keptKeys.size() == 1 ? "its" : "their", keptKeys.size() == 1 ? "" : "s");
}

std::string describeRegistryError(int32_t rc) {
    switch (rc) {
        case win::ERROR_FILE_NOT_FOUND:
            return "not found";
        case win::ERROR_ACCESS_DENIED:
            return "access denied";
        case win::ERROR_INVALID_HANDLE:
            return "the key is not open";
        case win::ERROR_WRITE_FAULT:
            return "the hive file cannot be written";
        case win::ERROR_READ_FAULT:
            return "the hive file cannot be read";
        case win::ERROR_INVALID_PARAMETER:
            return "not a valid key or value";
        case win::ERROR_MORE_DATA:
            return "the value is larger than expected";
        default:
            // Codes without a case above keep their number, so 1234 reads "registry error 1234".
            return "registry error " + std::to_string(rc);
    }
}

}  // namespace zk::cli
