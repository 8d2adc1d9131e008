#pragma once
// The interface and class ids of the small module the runtime tests load.

#include "platform/com/unknown.h"

struct ISample : IUnknown {
    virtual int Value() = 0;
};

inline constexpr IID IID_ISample = zk::com::guid("5D0C3A10-7E21-4C55-9A0B-2E8F14C6A901");
inline constexpr CLSID CLSID_Sample = zk::com::guid("5D0C3A11-7E21-4C55-9A0B-2E8F14C6A901");
// A class id the module's table does not hold.
inline constexpr CLSID CLSID_NotInSample = zk::com::guid("5D0C3A12-7E21-4C55-9A0B-2E8F14C6A901");
