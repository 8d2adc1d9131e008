#pragma once
// 32-bit integer arithmetic that wraps like a machine register: sums,
// differences and products are taken modulo 2^32 without undefined behaviour.
// (>> on int32_t is an arithmetic shift in C++20.)

#include <cstdint>

namespace zk::wrapping {

inline int32_t wrap(uint32_t v) {
    return static_cast<int32_t>(v);
}
inline int32_t add(int32_t a, int32_t b) {
    return wrap(uint32_t(a) + uint32_t(b));
}
inline int32_t sub(int32_t a, int32_t b) {
    return wrap(uint32_t(a) - uint32_t(b));
}
inline int32_t mul(int32_t a, int32_t b) {
    return wrap(uint32_t(a) * uint32_t(b));
}

}  // namespace zk::wrapping
