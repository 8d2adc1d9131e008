#pragma once
// Breaks the layering on purpose: a relative include into a higher room.
#include "../filters/transform/effect_filter.h"
