#pragma once
// What the module offers to the platform: three creatable classes for each
// effect of the effect list (in identifier order, the filter, its property page
// and its About page: 21 for the seven effects), the filters' setup data, the module's own filter
// category, and the counts of live objects and locks the module's DllCanUnloadNow answers from.

#include <span>
#include <string>

#include "effects/effect_list_size.h"
#include "filters/automation/filter_class.h"
#include "platform/com/class_factory.h"
#include "platform/dshow/filter_mapper.h"

namespace zk {

inline constexpr size_t kModuleClassCount = 3 * kEffectListSize;
// Merit of the filters and of the category: not used for automatic graph building.
inline constexpr DWORD kModuleMerit = MERIT_DO_NOT_USE;
inline constexpr const OLECHAR* kModuleCategoryName = u"ZRVP Video Processors";

std::span<const CFactoryTemplate> moduleTemplates();
// The filter class of a filter entry of moduleTemplates(), or null for a page.
const FilterClass* filterOfTemplate(const CFactoryTemplate& entry);
com::ModuleCounts& moduleCounts();
// The class an entry's create function makes: "GlassTileFilter",
// "GlassTilePropertyPage" or "AboutPage".
std::string createdClassName(size_t entryIndex);

// The two pins every filter registers ("Input" and "Output", video of any subtype).
std::span<const AMOVIESETUP_PIN> modulePins();

}  // namespace zk
