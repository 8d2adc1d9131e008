#pragma once
#include "filters/persist/filter_persistence.h"
#include "host_options.h"
