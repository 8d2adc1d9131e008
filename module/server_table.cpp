/*
 * Builds the table that class objects create filters and pages from, joining the catalogue's names
 * with each filter class's identifiers and a create function for each entry. The table is made on
 * first use and then stays put, because its entries hold raw pointers into its own names and setup
 * data. Each filter has three entries in a fixed order, and the catalogue must list its classes in
 * that same order.
 */
#include "module/server_table.h"

#include <array>
#include <exception>
#include <new>
#include <string>
#include <utility>

#include "filters/transform/effect_filter.h"
#include "module/catalog.h"
#include "module/class_table.h"
#include "module/page_factory.h"
#include "platform/com/bstr.h"
#include "platform/dshow/media_type.h"
#include "resources/identifiers.h"

namespace zk {
namespace {

// Three classes belong to each effect, so 21 classes give 7 filters.
constexpr size_t kFilterCount = kModuleClassCount / 3;

const REGPINTYPES kVideoOfAnySubtype = {&MEDIATYPE_Video, &GUID_NULL};
const AMOVIESETUP_PIN kPins[] = {
    {u"Input", 0, 0, 0, 0, &GUID_NULL, u"Output", 1, &kVideoOfAnySubtype},
    {u"Output", 0, 1, 0, 0, &GUID_NULL, u"Input", 1, &kVideoOfAnySubtype},
};

// The filters in identifier order (Aging, Rain, Dizzy, Glass Tile, Lens, Maze,
// BumpMap): the order of the class-factory table.
const FilterClass& filterAt(size_t index) {
    return *findFilter(res::filterClasses()[index].filter);
}

// Runs a create step; an exception becomes a null object and its code.
template <class Make>
CUnknown* guarded(HRESULT* phr, Make make) {
    // The class factory calls create functions through plain pointers and has no handler of its
    // own, so an exception let through here would leave CreateInstance and reach the host.
    try {
        return make();
    } catch (const std::bad_alloc&) {
        *phr = E_OUTOFMEMORY;
    } catch (const std::exception&) {
        *phr = E_FAIL;
    }
    return nullptr;
}

// The index is a template argument because a create function receives only the outer object and
// the result: which filter to make has to be built into the function itself.
template <size_t I>
CUnknown* createFilter(IUnknown* outer, HRESULT* phr) {
    return guarded(phr, [&] { return new EffectFilter(filterAt(I), outer, phr); });
}
template <size_t I>
CUnknown* createPage(IUnknown* outer, HRESULT* phr) {
    return guarded(phr, [&] { return createPropertyPage(filterAt(I), outer, phr); });
}
CUnknown* createAbout(IUnknown* outer, HRESULT* phr) {
    return guarded(phr, [&] { return createAboutPage(outer, phr); });
}

// The table with the names and setup data it points into, filled in place.
struct ServerTable {
    std::array<std::u16string, kModuleClassCount> names;
    std::array<AMOVIESETUP_FILTER, kFilterCount> setup{};
    std::array<CFactoryTemplate, kModuleClassCount> templates{};

    template <size_t... I>
    explicit ServerTable(std::index_sequence<I...>) {
        constexpr LPFNNewCOMObject filters[] = {&createFilter<I>...};
        constexpr LPFNNewCOMObject pages[] = {&createPage<I>...};
        const std::span<const catalog::ModuleClass> classes = catalog::moduleClasses();
        // All names go in first: the entries below keep c_str() pointers, which a later assignment
        // to the string could invalidate.
        for (size_t k = 0; k < kModuleClassCount; ++k)
            names[k] = com::utf16FromUtf8(classes[k].name);
        for (size_t i = 0; i < kFilterCount; ++i) {
            const FilterClass& f = filterAt(i);
            // The 2 is the number of pins in kPins. For i = 2 the name is names[6], and the
            // filter, page and About entries are templates 6, 7 and 8.
            setup[i] = {&f.ids.filter, names[3 * i].c_str(), kModuleMerit, 2, kPins};
            templates[3 * i] = {names[3 * i].c_str(), &f.ids.filter, filters[i], nullptr,
                                &setup[i]};
            templates[3 * i + 1] = {names[3 * i + 1].c_str(), &f.ids.page, pages[i], nullptr,
                                    nullptr};
            templates[3 * i + 2] = {names[3 * i + 2].c_str(), &f.ids.about, &createAbout, nullptr,
                                    nullptr};
        }
    }
};

const ServerTable& serverTable() {
    // Constructed in its final place: a short string keeps its text inside the object, so a copied
    // or moved table would still point into the old one.
    static const ServerTable table{std::make_index_sequence<kFilterCount>()};
    return table;
}

}  // namespace

std::span<const CFactoryTemplate> moduleTemplates() {
    return serverTable().templates;
}

const FilterClass* filterOfTemplate(const CFactoryTemplate& entry) {
    // Setup data is filled in for filter entries alone, so its presence tells a filter from a
    // page.
    return entry.m_pAMovieSetup_Filter ? findFilter(*entry.m_ClsID) : nullptr;
}

com::ModuleCounts& moduleCounts() {
    static com::ModuleCounts counts;
    return counts;
}

std::string createdClassName(size_t entryIndex) {
    const std::span<const catalog::ModuleClass> classes = catalog::moduleClasses();
    // An index past the end gives an empty string.
    return entryIndex < classes.size() ? classes[entryIndex].createdClass : std::string();
}

std::span<const AMOVIESETUP_PIN> modulePins() {
    return kPins;
}

}  // namespace zk
