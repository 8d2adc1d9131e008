#include "resources/module_resources.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "resources/module_icon.h"
#include "resources/page_dialogs.h"
#include "resources/page_strings.h"

namespace zk::res {
namespace {

// The full path of the file this code was loaded from: the module's shared
// library, or the program it is linked into.
std::string moduleFileName() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&moduleFileName), &info) == 0 || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (::realpath(info.dli_fname, resolved)) return resolved;
    return info.dli_fname;
}

}  // namespace

const win::ResourceModule& moduleResources() {
    static const std::vector<uint8_t> iconFile = moduleIconFile();
    static const win::IconResource icons[] = {
        {kModuleIconGroup, "image/vnd.microsoft.icon", iconFile},
    };
    static const win::ResourceModule resources(moduleFileName(), pageDialogs(), pageStrings(),
                                               icons);
    return resources;
}

}  // namespace zk::res
