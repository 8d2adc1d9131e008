#include "module/class_table.h"

#include <vector>

#include "effects/aging/aging_effect.h"
#include "effects/bumpmap/bumpmap_effect.h"
#include "effects/dizzy/dizzy_effect.h"
#include "effects/glasstile/glasstile_effect.h"
#include "effects/lens/lens_effect.h"
#include "effects/maze/maze_effect.h"
#include "effects/rain/rain_effect.h"
#include "resources/type_library.h"

namespace zk {
namespace {

// The system's code for a module that cannot be found.
constexpr uint32_t kModuleNotFound = 126;

HRESULT setBumpMapBuffer(Effect& effect, const BYTE* buffer, LONG width, LONG height) {
    return static_cast<BumpMapEffect&>(effect).SetMapBuffer(buffer, width, height);
}

// SetMapBuffer as the type library describes it.
constexpr res::BufferMethod kSetMapBuffer[] = {{15, "SetMapBuffer", "method   SetMapBuffer"}};

const res::FilterClassIds& idsOf(const FilterDescriptor& descriptor) {
    return *res::findFilterClass(descriptor.coclassName);
}

FilterClass entry(const FilterDescriptor& descriptor, std::unique_ptr<Effect> (*create)(),
                  std::unique_ptr<Effect> (*createReference)(), EffectMethods methods = {}) {
    return {descriptor,      idsOf(descriptor), create,
            createReference, methods,           &loadModuleTypeLibrary};
}

}  // namespace

std::span<const FilterClass> filterTable() {
    static const FilterClass entries[] = {
        entry(agingDescriptor(), &makeAgingEffect, &makeAgingReferenceEffect),
        entry(rainDescriptor(), &makeRainEffect, &makeRainReferenceEffect),
        entry(dizzyDescriptor(), &makeDizzyEffect, &makeDizzyReferenceEffect),
        entry(lensDescriptor(), &makeLensEffect, &makeLensReferenceEffect),
        entry(glassTileDescriptor(), &makeGlassTileEffect, &makeGlassTileReferenceEffect),
        entry(mazeDescriptor(), &makeMazeEffect, &makeMazeReferenceEffect),
        entry(bumpMapDescriptor(), &makeBumpMapEffect, &makeBumpMapReferenceEffect,
              {&setBumpMapBuffer}),
    };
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
    static const std::shared_ptr<const com::TypeLibDesc> lib = [] {
        std::vector<res::TypeLibFilter> filters;
        for (const FilterClass& f : filterTable())
            filters.push_back({&f.descriptor, &f.ids,
                               f.methods.setMapBuffer
                                   ? std::span<const res::BufferMethod>(kSetMapBuffer)
                                   : std::span<const res::BufferMethod>()});
        return res::buildTypeLibrary(filters);
    }();
    return lib;
}

std::string moduleTypeLibraryPath() {
    static const std::string path = [] {
        std::string p = com::moduleFileName(reinterpret_cast<const void*>(&moduleTypeLibrary));
        if (!p.empty()) com::registerTypeLibResource(p, &moduleTypeLibrary);
        return p;
    }();
    return path;
}

HRESULT loadModuleTypeLibrary(ITypeLib** lib) {
    if (!lib) return E_POINTER;
    *lib = nullptr;
    const std::string path = moduleTypeLibraryPath();
    if (path.empty()) return hresultFromWin32(kModuleNotFound);
    const std::u16string wide = com::utf16FromUtf8(path);
    return LoadTypeLib(wide.c_str(), lib);
}

}  // namespace zk
