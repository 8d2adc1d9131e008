#pragma once
// Helpers for tests that walk an effect's kernel variants (core/kernel_variants.h)
// and for the seed every randomised equality test starts from.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "core/kernel_variants.h"

namespace zk::test {

// The seed of the randomised equality tests: ZKEFX_TEST_SEED when set, else a new
// one each run. Printed on first use so that a failing run can be repeated.
uint32_t equalitySeed();

// Calls f(table) for every variant after the reference that this machine runs,
// with the variant's name in the failure messages.
template <typename Table, typename F>
void forEachFastVariant(const KernelVariants<Table>& variants, F&& f) {
    for (const KernelVariant<Table>& v : variants.all().subspan(1)) {
        if (!machineRuns(v.info)) continue;
        SCOPED_TRACE(::testing::Message() << "variant " << v.info.name);
        f(v.table);
    }
}

// Every variant this machine runs, the reference first.
template <typename Table>
std::vector<std::reference_wrapper<const KernelVariant<Table>>> runnableVariants(
    const KernelVariants<Table>& variants) {
    std::vector<std::reference_wrapper<const KernelVariant<Table>>> runnable;
    for (const KernelVariant<Table>& v : variants.all())
        if (machineRuns(v.info)) runnable.push_back(v);
    return runnable;
}

}  // namespace zk::test
