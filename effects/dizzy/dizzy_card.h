#pragma once
// The Dizzy effect's card and the kernels' half of it.

namespace zk {
struct EffectCard;
struct EffectKernels;
namespace cards {
const EffectCard& dizzy();
}
namespace kernels {
const EffectKernels& dizzy();
}
}  // namespace zk
