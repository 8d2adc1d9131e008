// Replaces operator new so that a test can make the allocations of the calling
// thread fail from a chosen one on. In its own file so that no call site sees
// the replacement inline.
#include "tests/module/server/failing_allocation.h"

#include <cstdlib>
#include <new>

namespace {
thread_local long tMade = 0;
thread_local long tFailFrom = -1;
}  // namespace

namespace zk::test {

FailAllocations::FailAllocations(long from) {
    tMade = 0;
    tFailFrom = from;
}
FailAllocations::~FailAllocations() {
    tFailFrom = -1;
}
long FailAllocations::made() const {
    return tMade;
}

}  // namespace zk::test

void* operator new(std::size_t bytes) {
    if (tFailFrom >= 0 && tMade++ >= tFailFrom) throw std::bad_alloc();
    if (void* p = std::malloc(bytes == 0 ? 1 : bytes)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
    if (tFailFrom >= 0 && tMade++ >= tFailFrom) return nullptr;
    return std::malloc(bytes == 0 ? 1 : bytes);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
