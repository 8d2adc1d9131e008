#pragma once
// The task allocator: memory handed across an interface to a caller, who frees
// it with CoTaskMemFree (page lists, page information, strings).

#include <cstddef>
#include <cstdlib>

inline void* CoTaskMemAlloc(size_t bytes) {
    return std::malloc(bytes == 0 ? 1 : bytes);
}
inline void* CoTaskMemRealloc(void* block, size_t bytes) {
    return std::realloc(block, bytes == 0 ? 1 : bytes);
}
inline void CoTaskMemFree(void* block) {
    std::free(block);
}
