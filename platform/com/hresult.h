/*
 * Turns unsigned 32-bit patterns into signed result codes and tests them by sign: a set top bit
 * makes the number negative, which is what FAILED looks for. The failure constants are converted
 * at compile time, so they can serve in other constant expressions. The upper 16 bits group the
 * codes, and the lower 16 tell the codes of one group apart.
 */
#pragma once
// HRESULT: the 32-bit result code every interface method answers, with the
// values the platform gives them.

#include <cstdint>

using HRESULT = int32_t;

// Zero and every positive value count as success, S_FALSE included, so a caller that must tell
// S_FALSE from S_OK has to compare the value itself.
constexpr bool SUCCEEDED(HRESULT hr) {
    return hr >= 0;
}
constexpr bool FAILED(HRESULT hr) {
    return hr < 0;
}

// A pattern with the top bit set exceeds the int32_t range. The cast keeps the bits: 0x80004005
// becomes -2147467259.
constexpr HRESULT hresultFromBits(uint32_t bits) {
    return static_cast<HRESULT>(bits);
}
// A system error code as a result code: 0x80070000 ORed with the code (0 stays S_OK).
constexpr HRESULT hresultFromWin32(uint32_t code) {
    // Only the low 16 bits of the code survive, so 2 gives 0x80070002. Zero is taken out first,
    // since ORing it would turn success into the failure 0x80070000.
    return code == 0 ? 0 : hresultFromBits(0x80070000u | (code & 0xFFFFu));
}

inline constexpr HRESULT S_OK = 0;
inline constexpr HRESULT S_FALSE = 1;
inline constexpr HRESULT E_NOTIMPL = hresultFromBits(0x80004001u);
inline constexpr HRESULT E_NOINTERFACE = hresultFromBits(0x80004002u);
inline constexpr HRESULT E_POINTER = hresultFromBits(0x80004003u);
inline constexpr HRESULT E_ABORT = hresultFromBits(0x80004004u);
inline constexpr HRESULT E_FAIL = hresultFromBits(0x80004005u);
inline constexpr HRESULT E_UNEXPECTED = hresultFromBits(0x8000FFFFu);
// This and the next two equal hresultFromWin32 of 5, 14 and 87, so a converted system error
// compares equal to them.
inline constexpr HRESULT E_ACCESSDENIED = hresultFromBits(0x80070005u);
inline constexpr HRESULT E_OUTOFMEMORY = hresultFromBits(0x8007000Eu);
inline constexpr HRESULT E_INVALIDARG = hresultFromBits(0x80070057u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = hresultFromBits(0x80040110u);
inline constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresultFromBits(0x80040111u);
inline constexpr HRESULT REGDB_E_CLASSNOTREG = hresultFromBits(0x80040154u);
inline constexpr HRESULT STG_E_READFAULT = hresultFromBits(0x8003001Eu);
inline constexpr HRESULT STG_E_WRITEFAULT = hresultFromBits(0x8003001Du);

// Automation dispatch.
inline constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hresultFromBits(0x80020001u);
inline constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresultFromBits(0x80020003u);
inline constexpr HRESULT DISP_E_PARAMNOTFOUND = hresultFromBits(0x80020004u);
inline constexpr HRESULT DISP_E_TYPEMISMATCH = hresultFromBits(0x80020005u);
inline constexpr HRESULT DISP_E_UNKNOWNNAME = hresultFromBits(0x80020006u);
inline constexpr HRESULT DISP_E_BADPARAMCOUNT = hresultFromBits(0x8002000Eu);
inline constexpr HRESULT DISP_E_BADINDEX = hresultFromBits(0x8002000Bu);
inline constexpr HRESULT DISP_E_NONAMEDARGS = hresultFromBits(0x80020007u);
inline constexpr HRESULT DISP_E_BADVARTYPE = hresultFromBits(0x80020008u);
inline constexpr HRESULT DISP_E_EXCEPTION = hresultFromBits(0x80020009u);
inline constexpr HRESULT DISP_E_OVERFLOW = hresultFromBits(0x8002000Au);
inline constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hresultFromBits(0x8002000Fu);
inline constexpr HRESULT TYPE_E_REGISTRYACCESS = hresultFromBits(0x8002801Cu);
inline constexpr HRESULT TYPE_E_LIBNOTREGISTERED = hresultFromBits(0x8002801Du);
inline constexpr HRESULT TYPE_E_ELEMENTNOTFOUND = hresultFromBits(0x8002802Bu);
inline constexpr HRESULT TYPE_E_CANTLOADLIBRARY = hresultFromBits(0x80029C4Au);

// Media streaming.
inline constexpr HRESULT VFW_E_INVALIDMEDIATYPE = hresultFromBits(0x80040200u);
inline constexpr HRESULT VFW_E_NOT_CONNECTED = hresultFromBits(0x80040209u);
inline constexpr HRESULT VFW_E_ALREADY_CONNECTED = hresultFromBits(0x80040204u);
inline constexpr HRESULT VFW_E_NO_ALLOCATOR = hresultFromBits(0x8004020Au);
inline constexpr HRESULT VFW_E_TYPE_NOT_ACCEPTED = hresultFromBits(0x8004022Au);
inline constexpr HRESULT VFW_E_WRONG_STATE = hresultFromBits(0x80040227u);
inline constexpr HRESULT VFW_E_NOT_STOPPED = hresultFromBits(0x80040224u);
inline constexpr HRESULT VFW_E_RUNTIME_ERROR = hresultFromBits(0x8004020Bu);
inline constexpr HRESULT VFW_E_INVALID_FILE_FORMAT = hresultFromBits(0x8004022Fu);
inline constexpr HRESULT VFW_E_NO_TYPES = hresultFromBits(0x80040206u);
inline constexpr HRESULT VFW_E_NOT_FOUND = hresultFromBits(0x80040216u);
// The top bit is clear, so this is a success code and needs no cast; a loop that tests FAILED
// alone does not stop on it.
inline constexpr HRESULT VFW_S_NO_MORE_ITEMS = 0x00040103;
inline constexpr HRESULT VFW_E_SIZENOTSET = hresultFromBits(0x80040212u);
inline constexpr HRESULT VFW_E_BUFFER_OVERFLOW = hresultFromBits(0x8004020Du);
