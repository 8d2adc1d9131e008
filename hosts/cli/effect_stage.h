#pragma once
// One filter of a render as the command line asks for it: the effect and the
// steps taken on its filter object before the first frame, in the order given.

#include <string>
#include <variant>
#include <vector>

#include "module/catalog.h"
#include "platform/dshow/interfaces.h"

namespace zk::cli {

// A property put by automation name; the value is parsed once the property's
// type is known from the filter's interface.
struct PropertyStep {
    std::string property;
    std::string value;
};

// An image handed to the Bump Map's SetMapBuffer, after which UseBuffer is on.
struct MapStep {
    std::string path;
};

// An INI file whose settings go in through the filter's ImportSettings.
struct ImportStep {
    std::string path;
};

using StageStep = std::variant<PropertyStep, MapStep, ImportStep>;

struct EffectStage {
    const catalog::Filter* entry = nullptr;
    std::vector<StageStep> steps;
    // A filter object made already (from a graph file); null: a new filter of `entry`.
    ComPtr<IBaseFilter> filter;
};

}  // namespace zk::cli
