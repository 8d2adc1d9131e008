// An INI read holds the file's text once: no copy per line, however many lines.
#include <gtest/gtest.h>

#include <string>

#include "platform/win/private_profile.h"
#include "tests/platform/win/temp_dir.h"
#include "tests/support/allocation_counter.h"

namespace zk::win {
namespace {

TEST(ProfileMemory, ReadingAKeyOfALargeFileAllocatesAFewBlocksOnly) {
    test::TempDir dir;
    const std::string file = dir.file("large.ini");
    std::string text;
    // Two lines per section make 200000 lines, and the wanted section comes last, so the read has
    // to pass all of them.
    for (int i = 0; i < 100000; ++i)
        text += "[S" + std::to_string(i) + "]\nKey=" + std::to_string(i) + "\n";
    text += "[Wanted]\nKey=found\n";
    test::writeFile(file, text);

    char value[16] = {};
    // The counter is read right around the call, which leaves out the building of the text. The
    // result goes to a stack array, so the difference is the read's own allocations.
    const long before = test::allocationCount();
    getPrivateProfileString("Wanted", "Key", "", value, sizeof value, file.c_str());
    const long allocations = test::allocationCount() - before;
    EXPECT_STREQ(value, "found");
    EXPECT_LT(allocations, 16) << "a file of 200 000 lines took " << allocations << " allocations";
}

}  // namespace
}  // namespace zk::win
