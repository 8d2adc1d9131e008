#pragma once
// The automation calls the command makes on a filter object, as any automation
// client makes them: member names resolved by GetIDsOfNames, argument types read
// from the interface's type information, calls made through Invoke.

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/cli/effect_stage.h"
#include "platform/com/dispatch.h"

namespace zk::cli {

// A call prepared before the graph runs. Its arguments own nothing (integers,
// booleans, borrowed strings and byte references), so the call may be copied freely.
struct AutomationCall {
    ComPtr<IDispatch> target;
    DISPID member = DISPID_UNKNOWN;
    WORD flags = DISPATCH_METHOD;
    std::vector<VARIANT> args;  // in Invoke's order: the last parameter first
    std::string what;           // names the call in messages, e.g. "Divisions=5"
};

// The filter's automation interface. Throws Failure when it has none.
ComPtr<IDispatch> dispatchOf(IUnknown* filter, std::string_view effect);
// The filter's common interface (IZKMCommon). Throws Failure when it has none.
ComPtr<IDispatch> commonDispatchOf(IUnknown* filter, std::string_view effect);

// The put of `step`: the name through GetIDsOfNames (DISP_E_UNKNOWNNAME is the
// caller's mistake), the value parsed for the put's declared type (VARIANT_BOOL
// as VT_BOOL, integers and enumerations as VT_I4). Throws UsageError.
AutomationCall propertyPut(IDispatch& dispatch, std::string_view effect, const PropertyStep& step);

// SetMapBuffer(map, width, height). `map` must stay alive until the call is made.
// Throws UsageError when the interface has no such method.
AutomationCall mapBufferCall(IDispatch& dispatch, std::string_view effect, const uint8_t* map,
                             int32_t width, int32_t height);

// The method `name` with `args` (in Invoke's order, owning nothing). Throws
// UsageError when the interface has no such member.
AutomationCall methodCall(IDispatch& dispatch, std::string_view effect, const std::string& name,
                          std::vector<VARIANT> args);

// The get of property `dispid`.
AutomationCall propertyGet(IDispatch& dispatch, DISPID dispid);

// Makes the call and answers the member's own result (the code inside
// DISP_E_EXCEPTION when the member failed). `result` receives what a get answers.
HRESULT invoke(AutomationCall& call, VARIANT* result = nullptr);

// Throws Failure naming `path` when it cannot be opened for reading. ImportSettings
// reads a missing file as one without keys and puts 0 into every setting; the
// command refuses such a name instead of taking it for settings.
void requireReadableFile(const std::string& path);

// "0x80004005".
std::string hresultHex(HRESULT hr);

}  // namespace zk::cli
