#pragma once
// What the automation side asks of the filter object it belongs to: its pins,
// their connections and its graph state (the filter answers through its own
// pins and graph), and the settings stores.

#include <cstdint>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/hresult.h"

namespace zk {

enum class PinSide { Input, Output };

// The video format of a pin's connection type.
struct VideoFormat {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 0;
};

class FilterHost {
  public:
    // Whether the pin object exists yet (pins are created on first demand).
    virtual bool pinExists(PinSide side) = 0;
    // The pin's name as its pin information gives it; a failure is passed on.
    virtual HRESULT pinName(PinSide side, std::u16string& name) = 0;
    virtual bool pinConnected(PinSide side) = 0;
    // The connection type's video format; false when the pin is not connected.
    virtual bool connectionFormat(PinSide side, VideoFormat& format) = 0;
    // 0 outside a graph; the number 0x80004002 when the graph has no media
    // control; else the graph's state (0 stopped, 1 paused, 2 running).
    virtual int32_t filterState() = 0;

  protected:
    ~FilterHost() = default;
};

// The four settings stores as the common interface reaches them. Until a
// filter is given stores, these members answer E_NOTIMPL.
class SettingsStores {
  public:
    virtual HRESULT exportSettings(BSTR fileName) = 0;
    virtual HRESULT importSettings(BSTR fileName) = 0;
    virtual HRESULT loadSettings() = 0;
    virtual HRESULT commitSettings() = 0;
    virtual HRESULT loadFromMemory(BYTE* memory) = 0;
    virtual HRESULT writeToMemory(BYTE* memory, LONG* size) = 0;

  protected:
    ~SettingsStores() = default;
};

}  // namespace zk
