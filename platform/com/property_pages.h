#pragma once
// ISpecifyPropertyPages: the object's list of property-page class identifiers.

#include "platform/com/unknown.h"

// A counted array of identifiers; pElems comes from CoTaskMemAlloc and the
// caller frees it with CoTaskMemFree.
struct CAUUID {
    ULONG cElems;
    GUID* pElems;
};

struct ISpecifyPropertyPages : IUnknown {
    virtual HRESULT GetPages(CAUUID* pPages) = 0;

  protected:
    ~ISpecifyPropertyPages() = default;
};
