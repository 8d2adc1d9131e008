/*
 * Builds the filter table from the effect kernels and makes the module's type library loadable
 * through the module's own path. The table is a static built on first use, so pointers from
 * findFilter stay valid. The first call of moduleTypeLibraryPath() registers the description under
 * that path, and later calls just return the stored string.
 */
#include "module/class_table.h"

#include <vector>

#include "effects/card/effect_kernels.h"
#include "module/catalog.h"

namespace zk {
namespace {

// The system's code for a module that cannot be found.
constexpr uint32_t kModuleNotFound = 126;

FilterClass entry(const EffectKernels& k) {
    return {k.card.descriptor, res::filterClassIdsOf(k.card), k.create, k.createReference,
            {k.setMapBuffer},  &loadModuleTypeLibrary};
}

}  // namespace

std::span<const FilterClass> filterTable() {
    static const std::vector<FilterClass> entries = [] {
        std::vector<FilterClass> all;
        for (const EffectKernels* k : effectKernels()) all.push_back(entry(*k));
        return all;
    }();
    return entries;
}

const FilterClass* findFilter(std::string_view hostName) {
    for (const FilterClass& f : filterTable())
        if (f.descriptor.hostName == hostName) return &f;
    return nullptr;
}

const FilterClass* findFilter(const CLSID& classId) {
    for (const FilterClass& f : filterTable())
        if (f.ids.filter == classId) return &f;
    return nullptr;
}

std::shared_ptr<const com::TypeLibDesc> moduleTypeLibrary() {
    return catalog::typeLibrary();
}

std::string moduleTypeLibraryPath() {
    static const std::string path = [] {
        // The address of a function in this module leads to the file that holds it, whichever
        // program loaded it.
        std::string p = com::moduleFileName(reinterpret_cast<const void*>(&moduleTypeLibrary));
        if (!p.empty()) com::registerTypeLibResource(p, &moduleTypeLibrary);
        return p;
    }();
    return path;
}

HRESULT loadModuleTypeLibrary(ITypeLib** lib) {
    if (!lib) return E_POINTER;
    *lib = nullptr;
    // Asking for the path here also makes sure the registration has run before LoadTypeLib looks
    // it up.
    const std::string path = moduleTypeLibraryPath();
    if (path.empty()) return hresultFromWin32(kModuleNotFound);
    const std::u16string wide = com::utf16FromUtf8(path);
    return LoadTypeLib(wide.c_str(), lib);
}

}  // namespace zk
