#pragma once
// One GStreamer element type per filter: a GstVideoFilter on packed BGR and
// GRAY8 whose transform hands the buffers to the filter as bottom-up views.

#include <gst/gst.h>

#include "hosts/common/plugin_settings.h"

namespace zk::gst {

// Registers the element type of `filter` ("GstZkefxLens") and the element
// "zkefxlens" with the plugin.
gboolean registerElement(GstPlugin* plugin, const plugin::PluginFilter& filter);

}  // namespace zk::gst
