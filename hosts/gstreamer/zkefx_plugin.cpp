// The plugin libgstzkefx.so: one element per filter of the module's class table,
// that is per effect of the effect list.

#include <gst/gst.h>

#include "hosts/common/plugin_settings.h"
#include "hosts/gstreamer/zkefx_element.h"

#ifndef PACKAGE
// GST_PLUGIN_DEFINE reads PACKAGE as the plugin's source package; a build that sets its own name
// keeps it.
#define PACKAGE "zkefx"
#endif

namespace {

gboolean pluginInit(GstPlugin* plugin) {
    gboolean ok = TRUE;
    // `ok` stands last in the && so that a failed registration does not keep the filters after it
    // from being tried.
    for (const zk::plugin::PluginFilter& filter : zk::plugin::pluginFilters())
        ok = zk::gst::registerElement(plugin, filter) && ok;
    return ok;
}

}  // namespace

extern "C" {
GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, zkefx,
                  "The zkefx video effects, one element per effect", pluginInit, ZKEFX_VERSION,
                  ZKEFX_GST_LICENSE, "zkefx", ZKEFX_ORIGIN)
}
