#pragma once
// What the filter layer knows of one filter class: its settings table, its
// identifiers, how its effect is made and the methods its interface has beyond
// the properties. The module's class table fills one in per filter; the filter
// layer never looks a filter up by name.

#include <memory>

#include "core/effect.h"
#include "filters/automation/dispatch_support.h"
#include "platform/com/hresult.h"
#include "platform/win/scalar_types.h"
#include "resources/identifiers.h"

namespace zk {

// SetMapBuffer(pBuffer, lWidth, lHeight): the caller's buffer is copied by the
// effect; no pointer is kept.
using SetMapBufferHook = HRESULT (*)(Effect& effect, const BYTE* buffer, LONG width, LONG height);

// The members of an effect interface beyond its properties; null where the
// interface has none (E_NOTIMPL).
struct EffectMethods {
    SetMapBufferHook setMapBuffer = nullptr;
};

struct FilterClass {
    const FilterDescriptor& descriptor;
    const res::FilterClassIds& ids;  // class, page, About page, automation interface
    // The effect with the fastest kernels the machine supports.
    std::unique_ptr<Effect> (*create)();
    // The same effect running its reference kernels: the definition of correct output.
    std::unique_ptr<Effect> (*createReference)() = nullptr;
    EffectMethods methods = {};
    // Loads the type library that describes the class's interfaces.
    TypeLibLoader typeLibrary = nullptr;
};

}  // namespace zk
