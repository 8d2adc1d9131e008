#pragma once
// A fixture for kernel tests: every faster variant of an effect that this machine
// runs, each on 1, 2 and 8 threads.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>
#include <vector>

#include "core/kernel_variants.h"
#include "core/slice_executor.h"

namespace zk::test {

template <typename Table>
struct VariantOnExecutor {
    std::string_view name;
    const Table& kernels;
    SliceExecutor& slices;
};

template <typename Table, const KernelVariants<Table>& (*list)()>
class VariantsOnExecutors : public ::testing::Test {
  protected:
    using Variant = VariantOnExecutor<Table>;
    std::vector<Variant> variants() {
        std::vector<Variant> v;
        for (const KernelVariant<Table>& k : list().all().subspan(1)) {
            if (!machineRuns(k.info)) continue;
            for (SliceExecutor* slices : {&serialExecutor(), two_.get(), eight_.get()})
                v.push_back({k.info.name, k.table, *slices});
        }
        return v;
    }
    std::unique_ptr<SliceExecutor> two_ = makeThreadPoolExecutor(2);
    std::unique_ptr<SliceExecutor> eight_ = makeThreadPoolExecutor(8);
};

}  // namespace zk::test
