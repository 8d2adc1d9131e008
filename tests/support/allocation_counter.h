#pragma once
// Counts the operator new calls of the calling thread. Linked only into the
// programs that check the per-frame path allocates nothing: it replaces the
// global operator new. Worker threads of a pool are not counted, since the
// thread library may allocate once for its own use when a worker first joins;
// the frame's own thread runs the executor and slices of its own.

namespace zk::test {

long allocationCount();

}  // namespace zk::test
