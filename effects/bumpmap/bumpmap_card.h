#pragma once
// The Bump Map effect's card and the kernels' half of it.

namespace zk {
struct EffectCard;
struct EffectKernels;
namespace cards {
const EffectCard& bumpmap();
}
namespace kernels {
const EffectKernels& bumpmap();
}
}  // namespace zk
