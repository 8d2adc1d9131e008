/*
 * Defines the GStreamer element type for a filter and registers it, on top of GstVideoFilter.
 * registerElement passes the filter as class data; classInit stores it in the class and installs
 * the callbacks, and instanceInit gives each element its own session and repacker. Property calls,
 * caps, frames and flushes are then forwarded to the session, which does its own locking. Frames
 * in BGR and GRAY8 go to it as views of the mapped buffers, while the other formats go through the
 * repacker. C++ exceptions from the session are caught in the callbacks that expect them, because
 * the callers are C code.
 */
#include "hosts/gstreamer/zkefx_element.h"

#include <gst/video/gstvideofilter.h>
#include <gst/video/video.h>

#include <cctype>
#include <exception>
#include <string>

#include "hosts/gstreamer/element_properties.h"
#include "hosts/gstreamer/element_session.h"
#include "hosts/gstreamer/packed_rgb.h"

namespace zk::gst {
namespace {

GST_DEBUG_CATEGORY_STATIC(zkefx_debug);
#define GST_CAT_DEFAULT zkefx_debug

// GObject allocates this struct as raw zeroed memory and runs no C++ constructors, hence the
// owning pointers, created in instanceInit and deleted in finalize. The parent has to be the first
// member, so that a pointer to the instance is also a pointer to its base.
struct GstZkefx {
    GstVideoFilter parent;
    ElementSession* session;
    BgrRepacker* repacker;  // for the packed formats other than BGR
    gboolean passGray;      // GRAY8 offered in the caps (frames pass unchanged)
};

// The filter is borrowed from the class data, not owned, and has to live as long as the type.
struct GstZkefxClass {
    GstVideoFilterClass parent;
    const plugin::PluginFilter* filter;
};

// Shared by all the element types: each derives directly from GstVideoFilter, so each classInit
// stores the same pointer.
GstVideoFilterClass* parentClass = nullptr;

GstZkefx* self(gpointer object) {
    return reinterpret_cast<GstZkefx*>(object);
}

// Every packed 8-bit RGB format and GRAY8; GRAY8 only while pass-gray is on
// (transformCaps), so that a grey source is converted to colour by default.
#define ZK_GST_CAPS \
    GST_VIDEO_CAPS_MAKE("{ BGR, RGB, BGRx, BGRA, RGBx, RGBA, xRGB, xBGR, ARGB, ABGR, GRAY8 }")
GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(ZK_GST_CAPS));
GstStaticPadTemplate srcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS(ZK_GST_CAPS));

// A failure, such as a map file that cannot be read, is posted as a warning message and the
// pipeline runs on.
void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    ElementSession& session = *self(object)->session;
    const FilterDescriptor& d = session.descriptor();
    try {
        // The test for id >= 1 is needed because id 0 would give field -1, which is below
        // fieldCount and would index before the first setting.
        if (id >= 1 && fieldOfPropertyId(id) < d.fieldCount()) {
            const SettingDef& s = d.settings[fieldOfPropertyId(id)];
            session.setSetting(fieldOfPropertyId(id), settingFromValue(s, value));
        } else if (id == seedPropertyId(d)) {
            session.setSeed(g_value_get_uint(value));
        } else if (id == threadsPropertyId(d)) {
            session.setThreads(static_cast<int>(g_value_get_uint(value)));
        } else if (id == passGrayPropertyId(d)) {
            self(object)->passGray = g_value_get_boolean(value);
            // Caps were negotiated under the old value, so the base class is asked to negotiate
            // again, which runs transformCaps with the new one.
            gst_base_transform_reconfigure_src(GST_BASE_TRANSFORM(object));
        } else if (id == mapPropertyId(d)) {
            const char* path = g_value_get_string(value);
            // A null string means no map; the session expresses that as an empty path.
            session.setMapLocation(path ? path : "");
        } else {
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        }
    } catch (const std::exception& e) {
        GST_ELEMENT_WARNING(object, RESOURCE, SETTINGS, ("%s", e.what()),
                            ("property %s", g_param_spec_get_name(spec)));
    }
}

// On an exception the value is left as the caller passed it in, and the failure is only logged.
void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    ElementSession& session = *self(object)->session;
    const FilterDescriptor& d = session.descriptor();
    try {
        if (id >= 1 && fieldOfPropertyId(id) < d.fieldCount()) {
            const SettingDef& s = d.settings[fieldOfPropertyId(id)];
            settingToValue(s, session.setting(fieldOfPropertyId(id)), value);
        } else if (id == seedPropertyId(d)) {
            g_value_set_uint(value, session.seed());
        } else if (id == threadsPropertyId(d)) {
            g_value_set_uint(value, static_cast<guint>(session.threads()));
        } else if (id == passGrayPropertyId(d)) {
            g_value_set_boolean(value, self(object)->passGray);
        } else if (id == mapPropertyId(d)) {
            const std::string path = session.mapLocation();
            // No map is reported as null, matching the default that specOf gives the file name
            // property.
            g_value_set_string(value, path.empty() ? nullptr : path.c_str());
        } else {
            G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
        }
    } catch (const std::exception& e) {
        GST_WARNING_OBJECT(object, "property %s: %s", g_param_spec_get_name(spec), e.what());
    }
}

void finalize(GObject* object) {
    delete self(object)->session;
    self(object)->session = nullptr;
    delete self(object)->repacker;
    self(object)->repacker = nullptr;
    // The parent comes last, after this type has finished with its own fields.
    G_OBJECT_CLASS(parentClass)->finalize(object);
}

// The input info is enough, as transformCaps keeps format and size the same on both sides. A
// refused size still returns TRUE, because the session then copies frames through; an exception,
// for example from a waiting map that cannot be read, fails the negotiation.
gboolean setInfo(GstVideoFilter* filter, GstCaps*, GstVideoInfo* in, GstCaps*, GstVideoInfo*) {
    // Anything but GRAY8 is announced as Bgr24, since the repacker turns the other formats into
    // BGR before the session sees them.
    const host::PixelFormat format = GST_VIDEO_INFO_FORMAT(in) == GST_VIDEO_FORMAT_GRAY8
                                         ? host::PixelFormat::Grey8
                                         : host::PixelFormat::Bgr24;
    try {
        if (!self(filter)->session->connect(GST_VIDEO_INFO_WIDTH(in), GST_VIDEO_INFO_HEIGHT(in),
                                            format))
            GST_WARNING_OBJECT(filter, "the filter refuses %dx%d frames: they pass unchanged",
                               GST_VIDEO_INFO_WIDTH(in), GST_VIDEO_INFO_HEIGHT(in));
    } catch (const std::exception& e) {
        GST_ELEMENT_ERROR(filter, LIBRARY, SETTINGS, ("%s", e.what()), (nullptr));
        return FALSE;
    }
    return TRUE;
}

// GStreamer's frames are top-down: the filter sees them through views whose
// first row is the picture's bottom line (negative stride, no copy).
template <typename Byte>
BasicFrameView<Byte> bottomUpView(GstVideoFrame* frame) {
    auto* data = static_cast<Byte*>(GST_VIDEO_FRAME_PLANE_DATA(frame, 0));
    // The pixel stride is 3 for BGR and 1 for GRAY8, the formats that reach this function. Row 0
    // of the view is the first line in the buffer, the order in which the session connects its
    // graph.
    const int bytesPerPixel = GST_VIDEO_FRAME_COMP_PSTRIDE(frame, 0);
    return viewTopDown(data, GST_VIDEO_FRAME_WIDTH(frame), GST_VIDEO_FRAME_HEIGHT(frame),
                       GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0), bytesPerPixel);
}

// An exception is posted as an element error and ends the stream with GST_FLOW_ERROR, unlike a
// refused size, which is no error here.
GstFlowReturn transformFrame(GstVideoFilter* filter, GstVideoFrame* in, GstVideoFrame* out) {
    try {
        const PackedRgbLayout* layout = packedRgbLayout(GST_VIDEO_FRAME_FORMAT(in));
        if (layout && layout->format != GST_VIDEO_FORMAT_BGR) {
            BgrRepacker& repacker = *self(filter)->repacker;
            const ConstFrameView packed = repacker.packed(*layout, in);
            // Calling output resizes only the repacker's output buffer, so the packed view stays
            // valid while the filter reads it.
            self(filter)->session->process(
                packed, repacker.output(GST_VIDEO_FRAME_WIDTH(in), GST_VIDEO_FRAME_HEIGHT(in)));
            // The input is passed again because alpha or padding bytes were dropped in packing and
            // are copied from there.
            repacker.unpack(*layout, in, out);
            return GST_FLOW_OK;
        }
        self(filter)->session->process(bottomUpView<const uint8_t>(in), bottomUpView<uint8_t>(out));
    } catch (const std::exception& e) {
        GST_ELEMENT_ERROR(filter, STREAM, FAILED, ("%s", e.what()), (nullptr));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

// Controlled properties take their values for the buffer's stream time before
// it goes through (a GstControlBinding changes nothing otherwise).
void beforeTransform(GstBaseTransform* trans, GstBuffer* buffer) {
    // Stream time is what control bindings are keyed on. With a segment that starts at 10 s and
    // has time 0, at normal rate, a buffer stamped 12 s takes the values for 2 s.
    const GstClockTime streamTime =
        gst_segment_to_stream_time(&trans->segment, GST_FORMAT_TIME, GST_BUFFER_TIMESTAMP(buffer));
    // A buffer without a timestamp or outside the segment has no valid stream time, and the
    // properties then keep their last values. Syncing ends up in setProperty, which takes the
    // session's lock, so it has to happen before process holds that lock.
    if (GST_CLOCK_TIME_IS_VALID(streamTime)) gst_object_sync_values(GST_OBJECT(trans), streamTime);
}

// The same format out as in; GRAY8 only while pass-gray is on.
GstCaps* transformCaps(GstBaseTransform* trans, GstPadDirection direction, GstCaps* caps,
                       GstCaps* filterCaps) {
    GstCaps* out =
        GST_BASE_TRANSFORM_CLASS(parentClass)->transform_caps(trans, direction, caps, filterCaps);
    if (self(trans)->passGray) return out;
    // The parent may return another reference to the caps it was given, and editing those in place
    // would change them for their other holders.
    out = gst_caps_make_writable(out);
    // Runs from the last structure to the first, because removing one shifts those behind it. With
    // two structures it visits 1, then 0, and empty caps skip the loop.
    for (guint i = gst_caps_get_size(out); i-- > 0;) {
        GstStructure* st = gst_caps_get_structure(out, i);
        const GValue* format = gst_structure_get_value(st, "format");
        // A structure that names no format is left as it is.
        if (!format) continue;
        if (G_VALUE_HOLDS_STRING(format)) {
            if (g_strcmp0(g_value_get_string(format), "GRAY8") == 0)
                gst_caps_remove_structure(out, i);
            // The structure may just have been removed, so neither st nor format can be used from
            // here on.
            continue;
        }
        if (!GST_VALUE_HOLDS_LIST(format)) continue;
        // The format value is read-only here, so the list is built anew without GRAY8: { BGR,
        // GRAY8 } becomes { BGR }.
        GValue kept = G_VALUE_INIT;
        g_value_init(&kept, GST_TYPE_LIST);
        for (guint k = 0; k < gst_value_list_get_size(format); ++k) {
            const GValue* item = gst_value_list_get_value(format, k);
            if (G_VALUE_HOLDS_STRING(item) && g_strcmp0(g_value_get_string(item), "GRAY8") == 0)
                continue;
            gst_value_list_append_value(&kept, item);
        }
        // A list that held nothing but GRAY8 leaves no format to offer, so the whole structure
        // goes.
        if (gst_value_list_get_size(&kept) == 0)
            gst_caps_remove_structure(out, i);
        else
            gst_structure_take_value(st, "format", &kept);
    }
    return out;
}

// Flushes (and so seeks) and stops end streaming: stateful effects start over.
gboolean sinkEvent(GstBaseTransform* trans, GstEvent* event) {
    // FLUSH_STOP comes after the flushed data and before new buffers, so the restart reaches the
    // filter ahead of the next frame.
    if (GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) self(trans)->session->restart();
    return GST_BASE_TRANSFORM_CLASS(parentClass)->sink_event(trans, event);
}

gboolean stop(GstBaseTransform* trans) {
    // Settings survive the restart. If the seed has changed, the session drops its graph and
    // builds a new one at the next connect or frame.
    self(trans)->session->restart();
    return TRUE;
}

void classInit(gpointer klass, gpointer classData) {
    // GObject runs this once per type, when the class is first needed, which can be well after
    // registerElement has returned.
    const auto& filter = *static_cast<const plugin::PluginFilter*>(classData);
    reinterpret_cast<GstZkefxClass*>(klass)->filter = &filter;
    parentClass = static_cast<GstVideoFilterClass*>(g_type_class_peek_parent(klass));

    auto* objectClass = G_OBJECT_CLASS(klass);
    objectClass->set_property = setProperty;
    objectClass->get_property = getProperty;
    objectClass->finalize = finalize;
    // The property handlers have to be set by now, as GLib checks for them when a readable or
    // writable property is installed.
    installProperties(objectClass, filter);

    auto* elementClass = GST_ELEMENT_CLASS(klass);
    const std::string longName = "zkefx " + std::string(filter.descriptor().effectName);
    gst_element_class_set_metadata(
        elementClass, g_intern_string(longName.c_str()), "Filter/Effect/Video",
        g_intern_string(std::string(filter.summary).c_str()), ZKEFX_AUTHORS);
    // The base class creates its pads from the templates named "sink" and "src", so both must be
    // on the class before an instance is made.
    gst_element_class_add_static_pad_template(elementClass, &sinkTemplate);
    gst_element_class_add_static_pad_template(elementClass, &srcTemplate);

    auto* transClass = GST_BASE_TRANSFORM_CLASS(klass);
    // sinkEvent and transformCaps call the parent's version themselves; stop and beforeTransform
    // replace it outright.
    transClass->sink_event = sinkEvent;
    transClass->stop = stop;
    transClass->before_transform = beforeTransform;
    transClass->transform_caps = transformCaps;

    auto* videoClass = GST_VIDEO_FILTER_CLASS(klass);
    videoClass->set_info = setInfo;
    videoClass->transform_frame = transformFrame;
}

void instanceInit(GTypeInstance* instance, gpointer klass) {
    // The session has to exist before the first property call, since setProperty and getProperty
    // use it unchecked.
    self(instance)->session = new ElementSession(*reinterpret_cast<GstZkefxClass*>(klass)->filter);
    self(instance)->repacker = new BgrRepacker;
    // Installing a property does not apply its default to instances, so the starting value is set
    // here.
    self(instance)->passGray = FALSE;
}

}  // namespace

gboolean registerElement(GstPlugin* plugin, const plugin::PluginFilter& filter) {
    // Runs once however many filters are registered; the category must be initialised before
    // anything logs to it.
    static const bool debugReady = [] {
        GST_DEBUG_CATEGORY_INIT(zkefx_debug, "zkefx", 0, "zkefx video effects");
        return true;
    }();
    (void)debugReady;

    // "GstZkefxGlassTile" and "zkefxglasstile": the type name lower-cased
    // without "Gst" gives the instance names (zkefxglasstile0).
    std::string typeName = "GstZkefx";
    for (const char c : filter.descriptor().effectName)
        if (c != ' ') typeName += c;
    const std::string elementName = "zkefx" + std::string(filter.name());

    GTypeInfo info{};
    info.class_size = sizeof(GstZkefxClass);
    info.class_init = classInit;
    // Only the address is stored and classInit reads it later, so the filter must outlive this
    // call.
    info.class_data = &filter;
    info.instance_size = sizeof(GstZkefx);
    info.instance_init = instanceInit;
    // A type name can be registered once per process, so a repeated call takes the existing type,
    // which keeps the class data of its first registration.
    GType type = g_type_from_name(typeName.c_str());
    if (type == 0)
        type = g_type_register_static(GST_TYPE_VIDEO_FILTER, typeName.c_str(), &info,
                                      static_cast<GTypeFlags>(0));
    // Rank none keeps autoplugging from choosing the element; a pipeline has to name it.
    return gst_element_register(plugin, elementName.c_str(), GST_RANK_NONE, type);
}

}  // namespace zk::gst
