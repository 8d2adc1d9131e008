#pragma once
// AMovieDllRegisterServer2: the generic registration of a module's class table.
// Registering writes every class of the table as an in-process server of the
// module (see platform/com/class_registry.h) and registers every entry with
// setup data in the standard filter category (CLSID_LegacyAmFilterCategory)
// with its merit and pins; unregistering removes those filter registrations and
// then the classes. Both write where registrations go (the registration scope).

#include <span>
#include <string>

#include "platform/com/class_factory.h"

// The module is named explicitly: the platform is one library shared by every
// module of the process, so it cannot see a module's table or file by itself.
HRESULT AMovieDllRegisterServer2(BOOL doRegister, std::span<const CFactoryTemplate> templates,
                                 const std::string& modulePath);
