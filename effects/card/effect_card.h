#pragma once
// One effect's card: everything about the effect that is data. Its settings
// rows and names (the descriptor), its row in the module's identifier family,
// the line plugin hosts describe it with, its property page (the page
// description, the dialog template and the page's strings) and the
// type-library enumerations its settings use. A card compiles
// without the effect's kernels, so a data-only catalog can link cards alone;
// the kernels' half of the card is EffectKernels (effects/card/effect_kernels.h).

#include <cstdint>
#include <span>
#include <string_view>

#include "core/settings_table.h"
#include "effects/card/page_card.h"
#include "platform/win/dialog_template.h"
#include "platform/win/string_table.h"

namespace zk {

// An enumeration of the type library that the card's settings name
// (SettingDef::enumName), with its constants in order.
struct EnumConstant {
    std::string_view name;  // the type library's constant: "COLOR_LUMINANCE"
    int32_t value;
    // For the plugin hosts: a plain lower-case word ("luminance", a GStreamer
    // enum nick) and a short readable name ("Luminance").
    std::string_view nick = {};
    std::string_view title = {};
};
struct CardEnumeration {
    std::string_view name;  // "MOVIE_COLORS"
    std::span<const EnumConstant> constants;
};

struct EffectCard {
    const FilterDescriptor& descriptor;
    // The effect's row of the identifier family (res::filterClassIdsOf): the
    // identifiers of its class, page, About page and interface, and its place in
    // the class-factory table. Rows never change once given out.
    int classIndex;
    std::string_view summary;   // one sentence for plugin hosts
    bool carriesState;          // each frame depends on the frames before it
    bool hasGenerator = false;  // a random generator, which hosts seed
    bool takesMap = false;      // its interface has SetMapBuffer (a map image can be handed over)
    // The page: what it edits (its coclass is the descriptor's) ...
    const pages::PageTable& page;
    // ... its dialog template (id page.dialog) and its strings (title, help texts).
    const win::DialogTemplate& dialog;
    win::StringTable strings;
    std::span<const CardEnumeration> enumerations = {};
};

}  // namespace zk
