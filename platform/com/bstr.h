#pragma once
// Automation strings: a UTF-16 text with its length in bytes stored in the 32
// bits before the first character and a terminating zero after the last. A null
// BSTR is the empty string. Callers free what they are given with SysFreeString.

#include <string>
#include <string_view>
#include <utility>

#include "platform/win/code_pages.h"
#include "platform/win/scalar_types.h"

using BSTR = OLECHAR*;
using UINT = uint32_t;

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, UINT length);  // null text: `length` zero chars
void SysFreeString(BSTR text);
UINT SysStringLen(BSTR text);      // characters; 0 for null
UINT SysStringByteLen(BSTR text);  // bytes; 0 for null

namespace zk::com {

std::u16string_view bstrView(BSTR text);
using win::utf16FromUtf8;
using win::utf8FromUtf16;
BSTR bstrFromUtf8(std::string_view text);  // null when out of memory
std::string utf8FromBstr(BSTR text);

// Owns one BSTR.
class Bstr {
  public:
    Bstr() = default;
    explicit Bstr(std::string_view utf8) : s_(bstrFromUtf8(utf8)) {}
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
    Bstr(Bstr&& o) noexcept : s_(std::exchange(o.s_, nullptr)) {}
    Bstr& operator=(Bstr&& o) noexcept {
        std::swap(s_, o.s_);
        return *this;
    }
    ~Bstr() { SysFreeString(s_); }

    BSTR get() const { return s_; }
    BSTR* put() {
        SysFreeString(std::exchange(s_, nullptr));
        return &s_;
    }
    BSTR detach() { return std::exchange(s_, nullptr); }
    std::string utf8() const { return utf8FromBstr(s_); }
    std::u16string_view view() const { return bstrView(s_); }

  private:
    BSTR s_ = nullptr;
};

}  // namespace zk::com
