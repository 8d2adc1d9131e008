#pragma once
// The page's files, built into the binary from hosts/studio/assets.

#include <span>
#include <string_view>

namespace zk::studio {

struct Asset {
    std::string_view name;  // file name, e.g. "studio.js"
    std::string_view contentType;
    std::string_view body;
};

std::span<const Asset> studioAssets();
const Asset* findAsset(std::string_view name);

}  // namespace zk::studio
