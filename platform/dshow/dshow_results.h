#pragma once
// Result codes of the media-streaming layer beyond the common ones, and the
// codes of the events filters send to the graph, with the platform's values.

#include "platform/com/hresult.h"

inline constexpr HRESULT VFW_E_NO_ACCEPTABLE_TYPES = hresultFromBits(0x80040207u);
inline constexpr HRESULT VFW_E_INVALID_DIRECTION = hresultFromBits(0x80040208u);
inline constexpr HRESULT VFW_E_ALREADY_COMMITTED = hresultFromBits(0x8004020Fu);
inline constexpr HRESULT VFW_E_BUFFERS_OUTSTANDING = hresultFromBits(0x80040210u);
inline constexpr HRESULT VFW_E_NOT_COMMITTED = hresultFromBits(0x80040211u);
inline constexpr HRESULT VFW_E_CANNOT_CONNECT = hresultFromBits(0x80040217u);
inline constexpr HRESULT VFW_E_STATE_CHANGED = hresultFromBits(0x80040223u);
inline constexpr HRESULT VFW_E_NOT_PAUSED = hresultFromBits(0x80040225u);
inline constexpr HRESULT VFW_E_NOT_RUNNING = hresultFromBits(0x80040226u);
inline constexpr HRESULT VFW_E_SAMPLE_REJECTED = hresultFromBits(0x8004022Bu);
inline constexpr HRESULT VFW_E_TIMEOUT = hresultFromBits(0x8004022Eu);
inline constexpr HRESULT VFW_S_STATE_INTERMEDIATE = 0x00040237;

// Event codes a filter sends to the graph's event sink.
inline constexpr long EC_COMPLETE = 0x01;
inline constexpr long EC_USERABORT = 0x02;
inline constexpr long EC_ERRORABORT = 0x03;

// Sample times.
inline constexpr HRESULT VFW_E_SAMPLE_TIME_NOT_SET = hresultFromBits(0x80040249u);
inline constexpr HRESULT VFW_E_MEDIA_TIME_NOT_SET = hresultFromBits(0x80040251u);
inline constexpr HRESULT VFW_S_NO_STOP_TIME = 0x00040270;
