#pragma once
// The Maze effect's card and the kernels' half of it.

namespace zk {
struct EffectCard;
struct EffectKernels;
namespace cards {
const EffectCard& maze();
}
namespace kernels {
const EffectKernels& maze();
}
}  // namespace zk
