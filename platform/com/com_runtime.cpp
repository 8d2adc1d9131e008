/*
 * Loads module files, gets class objects from them and creates instances by class identifier.
 * CoGetClassObject and CoCreateInstance first try the classes registered inside the process, then
 * look up the module's path in the registry and go through loadModule, which keeps one entry for
 * each canonical path. The modules mutex covers the way from loading to creating, and also
 * CoFreeUnusedLibraries, which closes the modules that agree to go. Load failures leave a text for
 * lastModuleError, kept per thread, so it has to be read on the thread that made the failing call.
 */
#include "platform/com/com_runtime.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/com/class_registry.h"
#include "platform/com/type_info.h"

namespace zk::com {
namespace {

// Either function may be null when the module does not export it: without getClassObject no class
// object can be had from it, and without canUnloadNow it stays loaded.
struct LoadedModule {
    void* handle = nullptr;
    DllGetClassObjectFunction getClassObject = nullptr;
    DllCanUnloadNowFunction canUnloadNow = nullptr;
};

// Held while a module is loaded, asked for a class object and used to make an
// object, and while modules are unloaded, so that no module goes away between
// handing out a class object and making the object with it. Recursive: a
// module's create function may itself make objects by class id.
// These are never destroyed: modules still loaded at exit are unloaded after
// this library's static objects are gone, and may still make calls here.
std::recursive_mutex& modulesMutex() {
    static auto* m = new std::recursive_mutex;
    return *m;
}
std::map<std::string, LoadedModule>& modules() {
    static auto* m = new std::map<std::string, LoadedModule>;
    return *m;
}
// Separate from the modules mutex and held just for the map access.
std::mutex& platformClassesMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::map<CLSID, PlatformClassObject>& platformClasses() {
    static auto* m = new std::map<CLSID, PlatformClassObject>;
    return *m;
}

thread_local std::string tLastModuleError;

// Answers a copy of the getter, so the caller runs it with this mutex released and the getter may
// itself register or look up classes.
PlatformClassObject findPlatformClass(REFCLSID clsid) {
    std::lock_guard lock(platformClassesMutex());
    auto it = platformClasses().find(clsid);
    return it == platformClasses().end() ? nullptr : it->second;
}

// The module's canonical path, so that two spellings load it once.
std::string canonical(const std::string& path) {
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        // realpath allocates its result with malloc, so it is copied and then given to free.
        std::string out = real;
        std::free(real);
        return out;
    }
    // A path that cannot be resolved, such as one of a missing file, keeps its spelling.
    return path;
}

// Loads the module (once) under the modules mutex.
HRESULT loadModule(const std::string& path, LoadedModule** out) {
    *out = nullptr;
    const std::string key = canonical(path);
    // A map leaves its entries in place while others are added, so the pointer handed out stays
    // good until CoFreeUnusedLibraries erases that entry.
    auto& loaded = modules();
    if (auto it = loaded.find(key); it != loaded.end()) {
        *out = &it->second;
        return S_OK;
    }
    struct stat st {};
    // Checked ahead of dlopen, which answers null for a missing file and a damaged one alike; this
    // way the two get different error codes. Directories are refused here too.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        tLastModuleError = "no module file " + path;
        return hresultFromWin32(ERROR_MOD_NOT_FOUND);
    }
    // RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL keeps
    // the module's symbols out of the lookup for modules loaded later, which export the same entry
    // point names.
    void* handle = ::dlopen(key.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror forgets its text once read, so it is called once and the result kept.
        const char* why = ::dlerror();
        tLastModuleError = why ? why : ("cannot load " + path);
        return hresultFromWin32(ERROR_BAD_EXE_FORMAT);
    }
    LoadedModule module;
    module.handle = handle;
    // A missing export does not fail the load: moduleEntryPoint and ensureModuleLoaded can still
    // use such a module.
    module.getClassObject =
        reinterpret_cast<DllGetClassObjectFunction>(::dlsym(handle, "DllGetClassObject"));
    module.canUnloadNow =
        reinterpret_cast<DllCanUnloadNowFunction>(::dlsym(handle, "DllCanUnloadNow"));
    *out = &loaded.emplace(key, module).first->second;
    tLastModuleError.clear();
    return S_OK;
}

// The caller holds the modules mutex and has set *ppv to null; the test for success without an
// object depends on both the module and the caller leaving it null until there is one.
HRESULT classObjectFromModuleLocked(const std::string& path, REFCLSID clsid, REFIID riid,
                                    void** ppv) {
    LoadedModule* module = nullptr;
    if (HRESULT hr = loadModule(path, &module); FAILED(hr)) return hr;
    if (!module->getClassObject) {
        tLastModuleError = path + " has no DllGetClassObject";
        return CO_E_ERRORINDLL;
    }
    const HRESULT hr = module->getClassObject(clsid, riid, ppv);
    // A module that answers success without an object is broken: its caller
    // would use a null pointer.
    if (SUCCEEDED(hr) && !*ppv) {
        tLastModuleError = path + ": DllGetClassObject answered success without a class object";
        return CO_E_ERRORINDLL;
    }
    return hr;
}

HRESULT createThroughFactory(IUnknown* classObject, IUnknown* outer, REFIID riid, void** ppv) {
    // The factory reference is dropped on return, whether or not the creation worked; the new
    // object does not need it.
    ComPtr<IClassFactory> factory;
    HRESULT hr = classObject->QueryInterface(IID_IClassFactory, factory.putVoid());
    if (FAILED(hr)) return hr;
    return factory->CreateInstance(outer, riid, ppv);
}

}  // namespace

void registerPlatformClass(REFCLSID clsid, PlatformClassObject getter) {
    std::lock_guard lock(platformClassesMutex());
    // A second registration of the same identifier replaces the first getter.
    platformClasses()[clsid] = getter;
}

HRESULT getClassObjectFromModule(const std::string& path, REFCLSID clsid, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The lock ends on return. From then on the module's own count of live objects has to keep it
    // loaded while the caller holds the class object.
    std::lock_guard lock(modulesMutex());
    return classObjectFromModuleLocked(path, clsid, riid, ppv);
}

HRESULT createInstanceFromModule(const std::string& path, REFCLSID clsid, IUnknown* outer,
                                 REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Declared before classObject and so destroyed after it: the class object is released while
    // the mutex still keeps the module's code loaded.
    std::lock_guard lock(modulesMutex());
    ComPtr<IUnknown> classObject;
    HRESULT hr = classObjectFromModuleLocked(path, clsid, IID_IUnknown, classObject.putVoid());
    if (FAILED(hr)) return hr;
    return createThroughFactory(classObject.get(), outer, riid, ppv);
}

void* moduleEntryPoint(const std::string& path, const char* name, HRESULT* phr) {
    std::lock_guard lock(modulesMutex());
    LoadedModule* module = nullptr;
    HRESULT hr = loadModule(path, &module);
    // Holding the returned address does not keep the module loaded: CoFreeUnusedLibraries may
    // still close it once it reports that it is idle.
    void* entry = SUCCEEDED(hr) ? ::dlsym(module->handle, name) : nullptr;
    if (SUCCEEDED(hr) && !entry) {
        tLastModuleError = path + " has no " + name;
        hr = CO_E_ERRORINDLL;
    }
    // The caller may pass null when the returned address alone is enough.
    if (phr) *phr = hr;
    return entry;
}

HRESULT ensureModuleLoaded(const std::string& path) {
    std::lock_guard lock(modulesMutex());
    LoadedModule* module = nullptr;
    return loadModule(path, &module);
}

// Looks beside the binary that contains `address`, then in the lib folder of up to three parents.
// For a binary /opt/app/bin/host the folders are /opt/app/bin, /opt/app/lib, /opt/lib and /lib;
// the first regular file wins and is answered without the ".." steps. Nothing found gives an empty
// string.
std::string findModuleNear(const void* address, std::string_view fileName) {
    const std::string binary = moduleFileName(address);
    const size_t slash = binary.find_last_of('/');
    // Without a slash there is no folder to start from.
    if (slash == std::string::npos) return {};
    std::string dir = binary.substr(0, slash);
    auto isFile = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    };
    std::string candidate = dir + "/" + std::string(fileName);
    if (isFile(candidate)) return canonical(candidate);
    for (int up = 1; up <= 3; ++up) {
        dir += "/..";
        candidate = dir + "/lib/" + std::string(fileName);
        if (isFile(candidate)) return canonical(candidate);
    }
    return {};
}

std::string lastModuleError() {
    return tLastModuleError;
}

std::vector<std::string> loadedModules() {
    std::lock_guard lock(modulesMutex());
    std::vector<std::string> paths;
    // The keys are canonical paths, so they may be spelled differently from what the loading call
    // was given; they come out in sorted order.
    for (const auto& [path, module] : modules()) paths.push_back(path);
    return paths;
}

}  // namespace zk::com

using namespace zk::com;

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* /*serverInfo*/, REFIID riid,
                         void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // The bit is tested on its own, so a context that also allows other kinds of server is
    // accepted.
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    // A class registered inside the process wins over a registry entry for the same identifier.
    if (PlatformClassObject getter = findPlatformClass(clsid)) return getter(clsid, riid, ppv);
    const std::optional<std::string> path = inprocServerPath(clsid);
    if (!path) return REGDB_E_CLASSNOTREG;
    return getClassObjectFromModule(*path, clsid, riid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
    if (PlatformClassObject getter = findPlatformClass(clsid)) {
        ComPtr<IUnknown> classObject;
        HRESULT hr = getter(clsid, IID_IUnknown, classObject.putVoid());
        if (FAILED(hr)) return hr;
        return createThroughFactory(classObject.get(), outer, riid, ppv);
    }
    const std::optional<std::string> path = inprocServerPath(clsid);
    if (!path) return REGDB_E_CLASSNOTREG;
    // One call keeps the mutex across getting the class object and using it;
    // getClassObjectFromModule followed by CreateInstance would let go of it in between.
    return createInstanceFromModule(*path, clsid, outer, riid, ppv);
}

void CoFreeUnusedLibraries() {
    std::lock_guard lock(modulesMutex());
    auto& loaded = modules();
    for (auto it = loaded.begin(); it != loaded.end();) {
        const LoadedModule& module = it->second;
        // The question and the dlclose happen under one lock, so no other thread can create an
        // object through these functions after the module has said it is idle.
        if (module.canUnloadNow && module.canUnloadNow() == S_OK) {
            ::dlclose(module.handle);
            // erase answers the next entry, so the iterator is stepped forward by hand just for
            // modules that stay.
            it = loaded.erase(it);
        } else {
            ++it;
        }
    }
}
