#pragma once
// The Aging effect's card and the kernels' half of it.

namespace zk {
struct EffectCard;
struct EffectKernels;
namespace cards {
const EffectCard& aging();
}
namespace kernels {
const EffectKernels& aging();
}
}  // namespace zk
