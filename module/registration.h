#pragma once
// The module's self-registration: DllRegisterServer and DllUnregisterServer
// for the module file at `modulePath`, and the version values they leave under
// the module's machine key.
//
// Registration creates the category "ZRVP Video Processors", registers the 21
// classes as in-process servers of the module and the seven filters in the
// standard filter category (AMovieDllRegisterServer2), then the filters in the
// module's category, then the type library stored in the module (a failure is
// shown in a message box and changes nothing else), then the version values.
// Unregistration takes all of that away again except the category itself, the
// module's machine key and the filters' per-user settings.

#include <string>

#include "platform/com/hresult.h"

namespace zk {

// HKEY_LOCAL_MACHINE "SOFTWARE\NELM Technologies, Inc.\DShow\Filters\MiscellaneousFX".
inline constexpr const char* kModuleMachineKey =
    "SOFTWARE\\NELM Technologies, Inc.\\DShow\\Filters\\MiscellaneousFX";

HRESULT registerModule(const std::string& modulePath);
HRESULT unregisterModule();

// "Version" = "Release" and "VersionNumber" = "3.0", "4.0" or (any other
// selector) "2.0", in the key created with full access; nothing when it cannot be.
void writeVersionValues(int selector);
// Deletes both values; nothing when the key cannot be opened.
void deleteVersionValues();

}  // namespace zk
