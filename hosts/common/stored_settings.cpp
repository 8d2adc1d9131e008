/*
 * Deletes a filter's key under the current user's root, turning a standard exception into
 * ERROR_WRITE_FAULT so the caller gets a code.
 */
#include "hosts/common/stored_settings.h"

#include <exception>

#include "platform/win/registry.h"

namespace zk {

int32_t removeFromRegistry(const FilterDescriptor& descriptor) {
    try {
        return win::deleteKey(win::RegistryRoot::CurrentUser, registryKeyPath(descriptor));
    } catch (const std::exception&) {
        return win::ERROR_WRITE_FAULT;
    }
}

}  // namespace zk
