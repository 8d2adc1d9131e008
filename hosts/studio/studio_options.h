#pragma once
// What `zkefx studio` is asked for on the command line.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zk::studio {

struct PropertyPut {
    std::string property;
    std::string value;
};

struct StudioEffect {
    std::string name;               // as `zkefx list` names it
    std::vector<PropertyPut> puts;  // in command-line order, after the input connected
};

struct StudioOptions {
    std::vector<StudioEffect> effects;
    std::optional<std::string> input;  // none: the built-in clip
    std::optional<std::pair<int32_t, int32_t>> size;
    std::optional<int64_t> frames;  // the render button's length (as render's --frames)
    uint32_t seed = 1;
    int threads = 1;
    int port = 0;  // 0: a free port
    bool openBrowser = true;
    // The only files the page can have written, each only when given here.
    std::optional<std::string> output;          // the render button's output
    std::optional<std::string> saveGraph;       // the "Save graph" button's graph file
    std::optional<std::string> exportSettings;  // the folder "Export settings" writes into
};

}  // namespace zk::studio
