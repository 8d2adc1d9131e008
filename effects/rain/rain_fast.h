#pragma once

#include "effects/rain/rain_kernels.h"

namespace zk {

// Overrides the entries of `kernels` with the faster single-thread kernels.
void installRainFastKernels(RainKernels& kernels);

}  // namespace zk
