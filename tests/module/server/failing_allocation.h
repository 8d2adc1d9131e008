#pragma once
// While one lives, the calling thread's operator new fails from its `from`th
// allocation on (0: the first), with std::bad_alloc or null for nothrow.

namespace zk::test {

class FailAllocations {
  public:
    explicit FailAllocations(long from);
    ~FailAllocations();
    FailAllocations(const FailAllocations&) = delete;
    FailAllocations& operator=(const FailAllocations&) = delete;
    // Allocations asked for so far (failed ones included).
    long made() const;
};

}  // namespace zk::test
