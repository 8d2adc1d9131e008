/*
 * Moves one filter's settings between its live Effect and the places they are kept: the registry,
 * an INI file, a caller's memory block and an IStream. Each store member passes the shared effect_
 * to a store function and keeps no copy of its own, so the latest load or import wins. The
 * registry values are read at construction, before a caller can load anything else, and whatever
 * the effect holds at destruction is written back unless that was switched off.
 */
#include "filters/persist/filter_persistence.h"

#include "filters/persist/memory_stream.h"
#include "filters/stores/ini_store.h"
#include "filters/stores/memory_store.h"
#include "filters/stores/registry_store.h"
#include "filters/stores/stream_store.h"

namespace zk {

FilterPersistence::FilterPersistence(IUnknown* owner, Effect& effect, const CLSID& classId)
    : effect_(effect), stream_(owner, effect, classId) {
    loadFromRegistry(effect_);
}

FilterPersistence::~FilterPersistence() {
    // The effect is read once more here, so its owner must destroy it after this object.
    if (commitOnDestroy()) commitToRegistry(effect_);
}

HRESULT FilterPersistence::query(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IPersistStream)
        return GetInterface(static_cast<IPersistStream*>(&stream_), ppv);
    return E_NOINTERFACE;
}

HRESULT FilterPersistence::exportSettings(BSTR fileName) {
    return exportToIni(effect_, com::utf8FromBstr(fileName));
}

HRESULT FilterPersistence::importSettings(BSTR fileName) {
    return importFromIni(effect_, com::utf8FromBstr(fileName));
}

HRESULT FilterPersistence::loadSettings() {
    loadFromRegistry(effect_);
    return S_OK;
}

HRESULT FilterPersistence::commitSettings() {
    commitToRegistry(effect_);  // a registry failure is not reported to the caller
    return S_OK;
}

HRESULT FilterPersistence::loadFromMemory(BYTE* memory) {
    // The zk:: qualifier is needed: without it the lookup finds this one-argument member first and
    // the call does not compile.
    return zk::loadFromMemory(effect_, memory);
}

HRESULT FilterPersistence::writeToMemory(BYTE* memory, LONG* size) {
    return zk::writeToMemory(effect_, memory, size);
}

// ---- IPersistStream -------------------------------------------------------

HRESULT FilterPersistence::Stream::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = classId_;
    return S_OK;
}

HRESULT FilterPersistence::Stream::IsDirty() {
    // S_FALSE is also a success code, so a caller must compare with S_OK rather than use
    // SUCCEEDED.
    return dirty_.load(std::memory_order_relaxed) ? S_OK : S_FALSE;
}

HRESULT FilterPersistence::Stream::Load(IStream* stream) {
    if (!stream) return E_POINTER;
    ByteStreamOnIStream bytes(*stream);
    return loadFromStream(effect_, bytes);
}

HRESULT FilterPersistence::Stream::Save(IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    ByteStreamOnIStream bytes(*stream);
    const HRESULT hr = saveToStream(effect_, bytes);
    // A failed save returns before the flag is touched, so a dirty record stays dirty.
    if (FAILED(hr)) return hr;
    dirty_.store(!clearDirty, std::memory_order_relaxed);
    return S_OK;
}

HRESULT FilterPersistence::Stream::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_POINTER;
    // The size follows from the descriptor alone, not from the current values.
    size->QuadPart = streamSizeMax(effect_.descriptor());
    return S_OK;
}

}  // namespace zk
