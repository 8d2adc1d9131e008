#pragma once

#include "effects/dizzy/dizzy_kernels.h"

namespace zk {

// Overrides the entries of `kernels` with the faster single-thread kernels.
void installDizzyFastKernels(DizzyKernels& kernels);

}  // namespace zk
