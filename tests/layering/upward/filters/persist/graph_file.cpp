// Breaks the layering on purpose: persist and transform include each other.
#include "filters/transform/effect_filter.h"
