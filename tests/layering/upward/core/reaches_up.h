#pragma once
// Breaks the layering on purpose: the check must refuse this tree.
#include "filters/transform/effect_filter.h"
