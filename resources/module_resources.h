#pragma once
// The module's resources as one resource module: the page dialogs, the string
// table and the icon, under the file name of the module that holds this code.
// Its address is the module handle the pages load their resources from.

#include "platform/win/resource_module.h"

namespace zk::res {

const win::ResourceModule& moduleResources();
inline HINSTANCE moduleInstance() {
    return &moduleResources();
}

}  // namespace zk::res
