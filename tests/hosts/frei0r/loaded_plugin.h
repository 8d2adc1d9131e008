/*
 * Opens one plugin's shared object, looks up the eight frei0r entry points the tests call and
 * forwards to them. The constructor throws when the file cannot be opened, a function is absent or
 * the plugin's own initialisation fails, so an object that exists has every pointer set and the
 * const methods just call through. Instances from construct belong to the caller and must be
 * destroyed before this object, whose destructor gives up the library handle. The helpers that
 * read default values make and destroy an instance of their own instead.
 */
#pragma once
// One plugin file of this build opened with dlopen, as a host opens it, with
// its frei0r functions.

#include <dlfcn.h>

extern "C" {
#include <frei0r.h>
}

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zk::test {

class LoadedPlugin {
  public:
    explicit LoadedPlugin(std::string_view name) {
        const std::string path =
            std::string(ZKEFX_FREI0R_DIR) + "/zkefx_" + std::string(name) + ".so";
        // RTLD_NOW resolves the library's functions here, so an unresolved one fails the open and
        // not some later call. RTLD_LOCAL keeps the f0r_ names, the same in each plugin file, out
        // of the lookup for libraries loaded afterwards.
        library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library_) throw std::runtime_error(dlerror());
        init_ = reinterpret_cast<int (*)()>(dlsym(library_, "f0r_init"));
        pluginInfo_ =
            reinterpret_cast<void (*)(f0r_plugin_info_t*)>(dlsym(library_, "f0r_get_plugin_info"));
        paramInfo_ = reinterpret_cast<void (*)(f0r_param_info_t*, int)>(
            dlsym(library_, "f0r_get_param_info"));
        construct_ = reinterpret_cast<f0r_instance_t (*)(unsigned, unsigned)>(
            dlsym(library_, "f0r_construct"));
        destruct_ = reinterpret_cast<void (*)(f0r_instance_t)>(dlsym(library_, "f0r_destruct"));
        get_ = reinterpret_cast<void (*)(f0r_instance_t, f0r_param_t, int)>(
            dlsym(library_, "f0r_get_param_value"));
        set_ = reinterpret_cast<void (*)(f0r_instance_t, f0r_param_t, int)>(
            dlsym(library_, "f0r_set_param_value"));
        update_ = reinterpret_cast<void (*)(f0r_instance_t, double, const uint32_t*, uint32_t*)>(
            dlsym(library_, "f0r_update"));
        if (!init_ || !pluginInfo_ || !paramInfo_ || !construct_ || !destruct_ || !get_ || !set_ ||
            !update_)
            throw std::runtime_error(path + ": a frei0r function is missing");
        // frei0r reports success as 1. A second object for the same file gets the same loaded
        // library, and f0r_init runs again for it.
        if (init_() != 1) throw std::runtime_error(path + ": f0r_init failed");
    }
    ~LoadedPlugin() { dlclose(library_); }

    f0r_plugin_info_t info() const {
        f0r_plugin_info_t i{};
        // Zeroed first, so a field the plugin leaves alone reads as 0 or null. The strings are
        // pointers, not copies: use them while the library is open.
        pluginInfo_(&i);
        return i;
    }
    f0r_param_info_t param(int index) const {
        f0r_param_info_t i{};
        paramInfo_(&i, index);
        return i;
    }
    // Every parameter's value after construction at this size, as ffmpeg's
    // filter_params would give it.
    std::vector<std::string> defaults(unsigned width, unsigned height) const {
        f0r_instance_t instance = construct_(width, height);
        std::vector<std::string> values;
        for (int i = 0; i < info().num_params; ++i) {
            // Room for the widest value read here: a number or switch is one double, a colour
            // three floats.
            double v[3] = {0, 0, 0};
            get_(instance, v, i);
            char text[96];
            switch (param(i).type) {
                case F0R_PARAM_BOOL:
                    values.push_back(v[0] >= 0.5 ? "y" : "n");
                    continue;
                case F0R_PARAM_COLOR: {
                    const auto* c = reinterpret_cast<const f0r_param_color_t*>(v);
                    // Nine significant digits bring a float back exactly; a double needs the
                    // seventeen used below.
                    std::snprintf(text, sizeof text, "%.9g/%.9g/%.9g", c->r, c->g, c->b);
                    break;
                }
                default:
                    std::snprintf(text, sizeof text, "%.17g", v[0]);
            }
            values.push_back(text);
        }
        destruct_(instance);
        return values;
    }
    double value(unsigned width, unsigned height, int index) const {
        f0r_instance_t instance = construct_(width, height);
        double v[3] = {0, 0, 0};
        get_(instance, v, index);
        destruct_(instance);
        return v[0];
    }
    f0r_instance_t construct(unsigned width, unsigned height) const {
        return construct_(width, height);
    }
    void destruct(f0r_instance_t instance) const { destruct_(instance); }
    void setDouble(f0r_instance_t instance, int index, double value) const {
        // The plugin takes a pointer to the value, here the address of this call's own copy.
        set_(instance, &value, index);
    }
    double getDouble(f0r_instance_t instance, int index) const {
        double v[3] = {0, 0, 0};
        get_(instance, v, index);
        return v[0];
    }
    void update(f0r_instance_t instance, const uint32_t* in, uint32_t* out) const {
        // The time is 0 in each call, so it cannot be what makes two outputs differ.
        update_(instance, 0.0, in, out);
    }
    int indexOf(std::string_view name) const {
        for (int i = 0; i < info().num_params; ++i)
            if (param(i).name == name) return i;
        return -1;
    }

  private:
    void* library_ = nullptr;
    int (*init_)() = nullptr;
    void (*pluginInfo_)(f0r_plugin_info_t*) = nullptr;
    void (*paramInfo_)(f0r_param_info_t*, int) = nullptr;
    f0r_instance_t (*construct_)(unsigned, unsigned) = nullptr;
    void (*destruct_)(f0r_instance_t) = nullptr;
    void (*get_)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*set_)(f0r_instance_t, f0r_param_t, int) = nullptr;
    void (*update_)(f0r_instance_t, double, const uint32_t*, uint32_t*) = nullptr;
};

}  // namespace zk::test
