#pragma once
// What the fuzz targets share: the process is kept away from the user's stored
// settings, and inputs are read piece by piece.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace zk::fuzz {

// Points the registry at a hive in a fresh folder of its own, so that filters
// made by a target neither read nor change the user's settings. Call once.
void isolateRegistry();

// A file of this process's own for targets that read files; rewritten per input.
const std::string& scratchFile(const char* name);
void writeScratch(const std::string& path, const uint8_t* data, size_t size);
std::string readScratch(const std::string& path);

// Takes values off the front of an input; past its end every value is zero.
class Input {
  public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    template <typename T>
    T take() {
        T value{};
        const size_t n = std::min(sizeof value, size_);
        std::memcpy(&value, data_, n);
        data_ += n;
        size_ -= n;
        return value;
    }
    std::string takeText(size_t most) {
        const size_t n = std::min(most, size_);
        std::string text(reinterpret_cast<const char*>(data_), n);
        data_ += n;
        size_ -= n;
        return text;
    }
    // Up to (not including) the next `separator`, which is consumed.
    std::string takeUntil(char separator) {
        const void* at = std::memchr(data_, separator, size_);
        const size_t n = at ? static_cast<size_t>(static_cast<const uint8_t*>(at) - data_) : size_;
        std::string text(reinterpret_cast<const char*>(data_), n);
        const size_t used = at ? n + 1 : n;
        data_ += used;
        size_ -= used;
        return text;
    }
    const uint8_t* rest() const { return data_; }
    size_t restSize() const { return size_; }
    bool empty() const { return size_ == 0; }

  private:
    const uint8_t* data_;
    size_t size_;
};

// Stops the run with a message: libFuzzer reports it as a crash with the input.
[[noreturn]] void fail(const char* what);

}  // namespace zk::fuzz
