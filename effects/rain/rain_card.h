#pragma once
// The Rain effect's card and the kernels' half of it.

namespace zk {
struct EffectCard;
struct EffectKernels;
namespace cards {
const EffectCard& rain();
}
namespace kernels {
const EffectKernels& rain();
}
}  // namespace zk
