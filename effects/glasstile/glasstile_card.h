#pragma once
// The Glass Tile effect's card and the kernels' half of it.

namespace zk {
struct EffectCard;
struct EffectKernels;
namespace cards {
const EffectCard& glasstile();
}
namespace kernels {
const EffectKernels& glasstile();
}
}  // namespace zk
