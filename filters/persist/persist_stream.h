#pragma once
// IPersistStream: an object that saves itself into a storage stream and loads
// itself back, as a filter does inside a saved filter graph. IPersist comes with
// the media-streaming layer's interfaces (every filter answers it).

#include "platform/com/stream.h"
#include "platform/dshow/interfaces.h"

struct IPersistStream : IPersist {
    // S_OK when the object changed since it was last saved, else S_FALSE.
    virtual HRESULT IsDirty() = 0;
    virtual HRESULT Load(IStream* stream) = 0;
    virtual HRESULT Save(IStream* stream, BOOL clearDirty) = 0;
    // The most bytes a Save writes.
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* size) = 0;

  protected:
    ~IPersistStream() = default;
};
