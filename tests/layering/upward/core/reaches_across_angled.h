#pragma once
// Breaks the layering on purpose: an angle-bracket include of a project file.
#include <platform/com/guid.h>
