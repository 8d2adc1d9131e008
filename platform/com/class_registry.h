#pragma once
// Class registrations in the registry, in the platform's layout:
//
//   <classes>\CLSID\{class id}                  (default) = the class's name
//   <classes>\CLSID\{class id}\InprocServer32   (default) = the module's path
//                                               "ThreadingModel" = "Both"
//
// where <classes> is the machine's "SOFTWARE\Classes" or the current user's
// "Software\Classes". Lookups read the user's classes first, then the
// machine's, as the platform merges them. Registrations are written where the
// process's registration scope says: the machine hive by default, the user's
// classes for a per-user registration (for people who cannot write the machine
// hive); machine-wide values a module writes while registering follow the same
// scope (see registrationRoot).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/win/registry.h"

namespace zk::com {

enum class RegistrationScope { Machine, User };

void setRegistrationScope(RegistrationScope scope);
RegistrationScope registrationScope();

// A classes key: the hive and the key path of its root.
struct ClassesRoot {
    win::RegistryRoot root;
    std::string path;  // "SOFTWARE\Classes" or "Software\Classes"
};
// Where registrations are written, by the registration scope.
ClassesRoot classesRootForWriting();
// The roots lookups read, the user's first.
std::vector<ClassesRoot> classesRootsForReading();
// The hive that machine-wide values go to while registering: LocalMachine, or
// CurrentUser for a per-user registration.
win::RegistryRoot registrationRoot();

// "<root>\CLSID\{class id}" and so on.
std::string classKeyPath(const ClassesRoot& root, REFCLSID clsid);

// A registry result as an HRESULT (0x80070000 | code).
HRESULT hresultFromRegistry(int32_t rc);

// The in-process server registered for a class: the module path, looked up in
// the user's classes first. Nothing when the class is not registered, or
// registered with a relative path (which names no particular file).
std::optional<std::string> inprocServerPath(REFCLSID clsid);
// The same with where it was found, so that a message can name the registration.
struct InprocServer {
    std::string path;
    win::RegistryRoot root;  // CurrentUser for the user's classes
};
std::optional<InprocServer> findInprocServer(REFCLSID clsid);
// "the user's registration in FILE" or "the machine's registration in FILE".
std::string describeRegistration(win::RegistryRoot root);

// Writes the class's key (name, module path, threading model) where
// registrations go.
HRESULT registerInprocServer(REFCLSID clsid, std::u16string_view name,
                             const std::string& modulePath,
                             std::string_view threadingModel = "Both");
// Removes the class's key with everything below it from where registrations go;
// a class that is not registered there is no failure.
HRESULT unregisterInprocServer(REFCLSID clsid);

}  // namespace zk::com
