#pragma once
// Breaks the layering on purpose: platform and core stand side by side.
#include "core/frame.h"
