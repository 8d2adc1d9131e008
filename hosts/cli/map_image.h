#pragma once
// An image file read as a Bump Map height map by FFmpeg: any image or video it
// decodes.

#include <string>

#include "hosts/common/map_image.h"

namespace zk::cli {

using host::MapImage;

// The first frame of `path`. Throws Failure.
MapImage readMapImage(const std::string& path);

}  // namespace zk::cli
