#pragma once
// Making objects by class id: CoGetClassObject and CoCreateInstance for
// in-process servers, and CoFreeUnusedLibraries.
//
// A class is found among the classes the platform provides itself (the filter
// mapper ...), else in the registry (the current user's classes first, then the
// machine's, see class_registry.h). Its module is loaded once per process with
// dlopen (RTLD_NOW | RTLD_LOCAL) and asked through its exported
// DllGetClassObject; CoFreeUnusedLibraries unloads the loaded modules whose
// DllCanUnloadNow answers S_OK.
//
// Failures, as the platform reports them: REGDB_E_CLASSNOTREG for a class that
// is registered nowhere (or not for the asked context); 0x8007007E (module not
// found) when the registered file does not exist; 0x800700C1 (bad format) when
// it is not a loadable module; CO_E_ERRORINDLL when it lacks DllGetClassObject;
// CLASS_E_CLASSNOTAVAILABLE (from the module) for a class the module does not
// hold. lastModuleError() tells what the system said about the last load failure.
//
// Making an object through a module and unloading modules exclude each other.
// As on the platform, a module whose last object is being destroyed on one
// thread while another thread calls CoFreeUnusedLibraries may be unloaded
// before that destructor has returned; hosts call it only when no object of
// the module can be going away.

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/class_factory.h"
#include "platform/com/unknown.h"

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
inline constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
inline constexpr DWORD CLSCTX_ALL =
    CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

inline constexpr HRESULT CO_E_ERRORINDLL = hresultFromBits(0x800401F9u);
inline constexpr uint32_t ERROR_MOD_NOT_FOUND = 126;
inline constexpr uint32_t ERROR_BAD_EXE_FORMAT = 193;

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv);
void CoFreeUnusedLibraries();

// The entry points a module exports with C linkage.
using DllGetClassObjectFunction = HRESULT (*)(REFCLSID clsid, REFIID riid, void** ppv);
using DllCanUnloadNowFunction = HRESULT (*)();
using DllRegisterServerFunction = HRESULT (*)();

namespace zk::com {

// A class the platform provides itself: its class object getter.
using PlatformClassObject = HRESULT (*)(REFCLSID clsid, REFIID riid, void** ppv);
void registerPlatformClass(REFCLSID clsid, PlatformClassObject getter);

// The class object of `clsid` from the module at `path`, loading it as
// CoGetClassObject does (for hosts that fall back to the module installed beside
// them when a class is not registered).
HRESULT getClassObjectFromModule(const std::string& path, REFCLSID clsid, REFIID riid, void** ppv);
// CoCreateInstance through the module at `path`.
HRESULT createInstanceFromModule(const std::string& path, REFCLSID clsid, IUnknown* outer,
                                 REFIID riid, void** ppv);

// A loaded module's entry point by name (loading the module first), or null
// with the failure in *phr; for the registration entries.
void* moduleEntryPoint(const std::string& path, const char* name, HRESULT* phr);

// Loads the module at `path` if it is not loaded yet (module load failures as above).
HRESULT ensureModuleLoaded(const std::string& path);

// A module file installed near the binary (program or shared object) that holds
// `address`: beside it, or in the lib/ folder of its folder's parent (an
// install: bin/ and lib/), or of an ancestor up to three levels (a build tree).
// Empty when there is none.
std::string findModuleNear(const void* address, std::string_view fileName);

// What the system said about this thread's last failed module load ("" if none).
std::string lastModuleError();
// The paths of the modules loaded now.
std::vector<std::string> loadedModules();

}  // namespace zk::com
