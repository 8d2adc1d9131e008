// The frei0r API of one plugin, zkefx_<name>.so, for the filter named by
// ZKEFX_FREI0R_FILTER. No exception leaves these functions.

extern "C" {
#include <frei0r.h>
}

#include <memory>
#include <string>
#include <vector>

#include "hosts/common/frei0r_parameters.h"
#include "hosts/frei0r/frei0r_instance.h"

// C linkage keeps the plain names a host looks up, and default visibility exports them even when
// the build hides symbols.
#define ZK_FREI0R_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The plugin's description, made once: frei0r keeps pointers to its strings.
struct Plugin {
    // Null when the lookup finds no filter: f0r_init then reports failure and f0r_construct
    // returns null.
    const zk::plugin::PluginFilter* filter = nullptr;
    // Indexed by the host's parameter index. Instances keep a reference to this vector, so it must
    // not change once made.
    std::vector<zk::frei0r::Parameter> parameters;
    std::string name;
    std::string explanation;
};

// The static is built once even when threads race to the first call; if building throws, the next
// call tries again. f0r_init makes its call inside a try, and after it has succeeded later calls
// only return the finished object.
const Plugin& plugin() {
    static const Plugin p = [] {
        Plugin made;
        made.filter = zk::plugin::findPluginFilter(ZKEFX_FREI0R_FILTER);
        if (made.filter) {
            made.parameters = zk::frei0r::parametersOf(*made.filter);
            made.name = "zkefx " + std::string(made.filter->descriptor().effectName);
            made.explanation = zk::frei0r::pluginExplanation(*made.filter);
        }
        return made;
    }();
    return p;
}

int frei0rType(zk::frei0r::ParamType type) {
    // Without a default label, a compiler can warn when a new ParamType is not handled here.
    switch (type) {
        case zk::frei0r::ParamType::Bool:
            return F0R_PARAM_BOOL;
        case zk::frei0r::ParamType::Color:
            return F0R_PARAM_COLOR;
        case zk::frei0r::ParamType::Double:
            break;
    }
    return F0R_PARAM_DOUBLE;
}

bool validIndex(int index) {
    // With no filter the list is empty, so every index is refused.
    return index >= 0 && index < static_cast<int>(plugin().parameters.size());
}

}  // namespace

ZK_FREI0R_EXPORT int f0r_init() {
    try {
        // In frei0r 1 means success and 0 failure.
        return plugin().filter ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

// Nothing to release: the description is a static, and each instance is freed by f0r_destruct.
ZK_FREI0R_EXPORT void f0r_deinit() {}

ZK_FREI0R_EXPORT void f0r_get_plugin_info(f0r_plugin_info_t* info) {
    const Plugin& p = plugin();
    info->name = p.name.c_str();
    info->author = ZKEFX_AUTHORS;
    info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
    // Matches the byte order the conversions read: blue, green, red, alpha.
    info->color_model = F0R_COLOR_MODEL_BGRA8888;
    info->frei0r_version = FREI0R_MAJOR_VERSION;
    info->major_version = ZKEFX_VERSION_MAJOR;
    info->minor_version = ZKEFX_VERSION_MINOR;
    info->num_params = static_cast<int>(p.parameters.size());
    info->explanation = p.explanation.c_str();
}

ZK_FREI0R_EXPORT void f0r_get_param_info(f0r_param_info_t* info, int index) {
    // A bad index leaves info untouched.
    if (!validIndex(index)) return;
    const zk::frei0r::Parameter& param = plugin().parameters[index];
    info->name = param.name.c_str();
    info->type = frei0rType(param.type);
    info->explanation = param.explanation.c_str();
}

ZK_FREI0R_EXPORT f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
    const Plugin& p = plugin();
    // The limit also keeps both sizes within int32_t for the casts below.
    if (!p.filter || width == 0 || height == 0 || width > 65535 || height > 65535) return nullptr;
    try {
        // The instance keeps references to the filter and the parameters, which the static
        // description keeps alive. A frame size the filter refuses still gives an instance, one
        // that passes frames through unchanged.
        return new zk::frei0r::Instance(*p.filter, p.parameters, static_cast<int32_t>(width),
                                        static_cast<int32_t>(height));
    } catch (...) {
        return nullptr;
    }
}

ZK_FREI0R_EXPORT void f0r_destruct(f0r_instance_t instance) {
    // Deleting null does nothing. The destructor takes no lock, so no other call on the instance
    // may still be running.
    delete static_cast<zk::frei0r::Instance*>(instance);
}

ZK_FREI0R_EXPORT void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    if (!instance || !param || !validIndex(index)) return;
    auto& self = *static_cast<zk::frei0r::Instance*>(instance);
    try {
        // The declared type alone decides how the untyped pointer is read; Bool takes the double
        // branch, as frei0r passes booleans as doubles. The value is only stored here and reaches
        // the filter at the next f0r_update.
        if (plugin().parameters[index].type == zk::frei0r::ParamType::Color) {
            const auto* c = static_cast<const f0r_param_color_t*>(param);
            self.setColour(index, {c->r, c->g, c->b});
        } else {
            self.setDouble(index, *static_cast<const double*>(param));
        }
    } catch (...) {
    }
}

ZK_FREI0R_EXPORT void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int index) {
    if (!instance || !param || !validIndex(index)) return;
    const auto& self = *static_cast<const zk::frei0r::Instance*>(instance);
    // The host gets back the number it set, not the rounded setting: 0.3 on a choice reads as 0.3.
    // Before any set it is the default the filter held once connected.
    if (plugin().parameters[index].type == zk::frei0r::ParamType::Color) {
        const zk::frei0r::Colour c = self.getColour(index);
        *static_cast<f0r_param_color_t*>(param) = {c.r, c.g, c.b};
    } else {
        *static_cast<double*>(param) = self.getDouble(index);
    }
}

// The time is not used: FFmpeg's is unreliable, and no effect depends on it.
ZK_FREI0R_EXPORT void f0r_update(f0r_instance_t instance, double /*time*/, const uint32_t* inframe,
                                 uint32_t* outframe) {
    // With a null argument outframe is not written.
    if (!instance || !inframe || !outframe) return;
    try {
        // Pixels are handled as bytes from here on; both pointers may name the same buffer, which
        // update detects by comparing them.
        static_cast<zk::frei0r::Instance*>(instance)->update(
            reinterpret_cast<const uint8_t*>(inframe), reinterpret_cast<uint8_t*>(outframe));
    } catch (...) {
        // A failing frame passes the input through (Instance::update); the next
        // one tries again.
    }
}
