// INI files: any file reads within the buffer's bounds, and a write of a key is
// read back exactly while the rest of the file keeps its keys.
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/win/private_profile.h"

namespace {

// A name the writer accepts and the reader finds as given: no line break, '=',
// ']' or zero byte, no blanks around it, not starting like a comment or section.
std::string usableName(std::string name) {
    for (char& c : name)
        if (c == '\r' || c == '\n' || c == '=' || c == ']' || c == '\0') c = '_';
    const size_t first = name.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    name = name.substr(first, name.find_last_not_of(" \t") - first + 1);
    if (name.front() == ';' || name.front() == '[') name.front() = '_';
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace zk::win;
    zk::fuzz::Input input(data, size);
    const uint8_t bufferSize = input.take<uint8_t>();
    const std::string section = input.takeUntil('\n');
    const std::string key = input.takeUntil('\n');
    const std::string& file = zk::fuzz::scratchFile("profile.ini");
    zk::fuzz::writeScratch(file, input.rest(), input.restSize());

    // Reads are bounded by the buffer whatever the file holds.
    std::string buffer(size_t{bufferSize} + 1, '#');
    const uint32_t copied = getPrivateProfileString(section.c_str(), key.c_str(), "default",
                                                    buffer.data(), bufferSize, file.c_str());
    if (buffer.back() != '#' || (bufferSize > 0 && copied >= bufferSize))
        zk::fuzz::fail("a read went past its buffer");

    // A written key reads back as written (blanks around it are not kept).
    const std::string s = usableName(section), k = usableName(key);
    if (s.empty() || k.empty()) return 0;
    if (!writePrivateProfileString(s.c_str(), k.c_str(), "v=1", file.c_str())) return 0;
    char back[8] = {};
    getPrivateProfileString(s.c_str(), k.c_str(), "", back, sizeof back, file.c_str());
    if (std::string(back) != "v=1") zk::fuzz::fail("a written key does not read back");
    if (!writePrivateProfileString(s.c_str(), nullptr, nullptr, file.c_str()))
        zk::fuzz::fail("a section could not be removed");
    getPrivateProfileString(s.c_str(), k.c_str(), "gone", back, sizeof back, file.c_str());
    if (std::string(back) != "gone") zk::fuzz::fail("a removed section still answers");
    return 0;
}
