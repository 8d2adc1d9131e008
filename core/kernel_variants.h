#pragma once
// An effect's kernels as a list of tables, the way dav1d's DSP init fills them:
// the reference table first, then each faster variant made by overriding entries
// of the one before it, each naming the instruction sets it needs. The effect runs
// the last variant the machine and the CPU mask allow, chosen when the effect is
// made; the equality tests and the benchmarks walk the whole list.

#include <span>
#include <string_view>
#include <vector>

#include "core/cpu_features.h"

namespace zk {

struct KernelVariantInfo {
    std::string_view name;  // "reference", "portable", "avx2", ...
    CpuFeatures needs = 0;
};

template <typename Table>
struct KernelVariant {
    KernelVariantInfo info;
    Table table;
};

template <typename Table>
class KernelVariants {
  public:
    explicit KernelVariants(const Table& reference) {
        list_.push_back({{"reference", 0}, reference});
    }

    // Adds a variant; a later one is preferred where the machine allows it.
    KernelVariants& add(std::string_view name, CpuFeatures needs, const Table& table) {
        list_.push_back({{name, needs}, table});
        return *this;
    }

    std::span<const KernelVariant<Table>> all() const { return list_; }
    const Table& reference() const { return list_.front().table; }
    // The last variant whose needs `available` meets.
    const KernelVariant<Table>& selectFor(CpuFeatures available) const {
        for (auto it = list_.rbegin(); it != list_.rend(); ++it)
            if ((it->info.needs & ~available) == 0) return *it;
        return list_.front();
    }
    const Table& selected() const { return selectFor(cpuFeatures()).table; }

  private:
    std::vector<KernelVariant<Table>> list_;
};

// True when this machine (ignoring the mask) can run a variant.
inline bool machineRuns(const KernelVariantInfo& info) {
    return (info.needs & ~detectedCpuFeatures()) == 0;
}

}  // namespace zk
