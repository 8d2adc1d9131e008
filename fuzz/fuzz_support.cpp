#include "fuzz/fuzz_support.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>

#include "platform/win/registry.h"

namespace zk::fuzz {
namespace {

// Kept for the whole run (never destroyed, so the exit handler can still use it).
const std::string& scratchFolder() {
    static const std::string* folder = [] {
        // Memory-backed where there is such a folder: the writers flush every file.
        const bool shm = ::access("/dev/shm", W_OK) == 0;
        std::string pattern =
            ((shm ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path()) /
             "zkefx-fuzz-XXXXXX")
                .string();
        if (!::mkdtemp(pattern.data())) fail("cannot make a scratch folder");
        auto* made = new std::string(pattern);
        // Removed when the fuzzer exits normally; a crash leaves it in the temporary folder.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        return made;
    }();
    return *folder;
}

}  // namespace

void isolateRegistry() {
    win::setHiveFile(win::RegistryRoot::CurrentUser, scratchFolder() + "/registry/user.reg");
    win::setHiveFile(win::RegistryRoot::LocalMachine, scratchFolder() + "/registry/machine.reg");
}

const std::string& scratchFile(const char* name) {
    static auto& files = *new std::map<std::string, std::string>;
    auto [it, added] = files.try_emplace(name);
    if (added) it->second = scratchFolder() + "/" + name;
    return it->second;
}

void writeScratch(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) fail("cannot write a scratch file");
}

std::string readScratch(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

}  // namespace zk::fuzz
