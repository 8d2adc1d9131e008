#pragma once
// `zkefx info NAME --frei0r` and `--gstreamer`: a filter's frei0r parameters or
// GStreamer element properties, each with its type, default and what its
// values mean, from the same rows the plugins are made of.

#include "module/catalog.h"

namespace zk::cli {

void printFrei0rTable(const catalog::Filter& entry);
void printElementTable(const catalog::Filter& entry);

}  // namespace zk::cli
