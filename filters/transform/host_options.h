#pragma once
// IZKHostOptions: what a host sets on a filter object that is not a setting of
// the effect, so no automation interface carries it and no stored settings hold
// it: the starting state of the random generator, the row-slice threads and the
// registry commit at destruction. A private interface of the pack with its own
// identifier; hosts reach it by QueryInterface like any other.

#include "platform/com/guid.h"
#include "platform/com/unknown.h"

namespace zk {

inline constexpr IID IID_IZKHostOptions = com::guid("{5A0C9E21-7B43-4D6E-9F12-3C8B0A4E7D61}");

struct IZKHostOptions : IUnknown {
    // The effect's random generator starts from `seed`; S_FALSE when the effect
    // has no generator.
    virtual HRESULT SetGeneratorSeed(ULONG seed) = 0;
    // Row slices of each frame run on `threads` threads of the filter's own pool
    // (0: every hardware thread; 1: the streaming thread alone). Only while the
    // filter is stopped (VFW_E_NOT_STOPPED otherwise); E_INVALIDARG below 0.
    virtual HRESULT SetThreadCount(LONG threads) = 0;
    // Whether the threads set by SetThreadCount are the process's pool of that
    // size, shared with every other filter that asks for it (so that many filters
    // side by side never run more threads than it has), rather than the
    // filter's own (off for a new filter). Only while the filter is stopped;
    // takes effect at the next SetThreadCount.
    virtual HRESULT SetSharedThreads(BOOL shared) = 0;
    // Whether the filter writes its settings to the user's registry when it is
    // destroyed (on for a new filter).
    virtual HRESULT SetCommitOnDestroy(BOOL commit) = 0;

  protected:
    ~IZKHostOptions() = default;
};

}  // namespace zk
