#pragma once
// The one place where hosts make the pack's objects (filters, property pages,
// About pages): by class id through the module, as any host of the filters
// does. A class registered in the registry comes from the module registered for
// it; a class registered nowhere comes from the module installed beside the
// host, so that a host works without registering anything.

#include <string>

#include "platform/com/guid.h"
#include "platform/com/property_pages.h"
#include "platform/dshow/interfaces.h"

namespace zk::host {

// The module's file name.
inline constexpr const char* kModuleFileName = "libzkemiscfx.so";

// A new filter of the pack's class `classId` (one reference), or null with the
// reason in `hr`: REGDB_E_CLASSNOTREG for a class that is not one of the pack's,
// the platform's code when the module cannot be loaded or make it.
ComPtr<IBaseFilter> createFilter(const CLSID& classId, HRESULT* hr);

// A new object of one of the pack's classes (a filter, a property page or an
// About page) as interface `iid`, made as createFilter makes filters.
HRESULT createObject(const CLSID& classId, const IID& iid, void** object);
// A new property page or About page of the pack (what a property frame asks for).
HRESULT createPage(const CLSID& classId, IPropertyPage** page);

// Why the calling thread's last createFilter or createObject failed, in words
// ("" when it did not or there is nothing to add to the code).
std::string createFailureDetail();

// The module installed beside the host's own binary (the program, or the
// plugin holding this host layer): in its folder, bin/../lib for an install,
// or the build tree's lib/. Empty when there is none.
std::string moduleBesideHost();

}  // namespace zk::host
