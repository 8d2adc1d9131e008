// Breaks the layering on purpose: one host includes another.
#include "hosts/cli/map_image.h"
