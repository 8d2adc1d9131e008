#pragma once
// The Lens effect's card and the kernels' half of it.

namespace zk {
struct EffectCard;
struct EffectKernels;
namespace cards {
const EffectCard& lens();
}
namespace kernels {
const EffectKernels& lens();
}
}  // namespace zk
