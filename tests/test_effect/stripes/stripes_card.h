#pragma once
// Stripes, an effect that exists for the tests only: it darkens every other
// band of rows. It shows that an effect is its folder plus one line of the
// effect list (a build with ZKEFX_TEST_EFFECT adds that line).

namespace zk {
struct EffectCard;
struct EffectKernels;
struct FilterDescriptor;
const FilterDescriptor& stripesDescriptor();
namespace cards {
const EffectCard& stripes();
}
namespace kernels {
const EffectKernels& stripes();
}
}  // namespace zk
