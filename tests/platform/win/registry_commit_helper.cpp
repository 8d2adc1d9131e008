// Commits one registry key over and over, for the tests that run several
// committing processes at once. Arguments: hive file, key path, number of commits
// (0: until killed). Starts when its standard input reaches its end, so that a
// test can start several helpers at the same moment.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/win/registry.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s HIVE KEY COUNT\n", argv[0]);
        return 2;
    }
    using namespace zk::win;
    setHiveFile(RegistryRoot::CurrentUser, argv[1]);
    const std::string key = argv[2];
    const long count = std::strtol(argv[3], nullptr, 10);

    char ignored[64];
    while (::read(0, ignored, sizeof ignored) > 0) {
    }

    for (uint32_t i = 1; count == 0 || i <= static_cast<uint32_t>(count); ++i) {
        RegistryKey handle;
        if (handle.create(RegistryRoot::CurrentUser, key) != ERROR_SUCCESS) return 1;
        // Both values go in one commit: a reader must never see them disagree.
        handle.setDword("Value", i);
        handle.setDword("Check", ~i);
        if (handle.close() != ERROR_SUCCESS) return 1;
    }
    return 0;
}
