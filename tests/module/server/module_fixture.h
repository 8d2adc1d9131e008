#pragma once
// The module file as hosts load it, with both hives in a temporary directory.

#include <gtest/gtest.h>

#include <string>

#include "platform/com/com_runtime.h"
#include "tests/platform/com/temp_hives.h"

namespace zk::test {

class ModuleTest : public ::testing::Test {
  protected:
    static std::string modulePath() { return ZK_MODULE_PATH; }

    // Calls one of the module's registration entries.
    static HRESULT callEntry(const char* name) {
        HRESULT hr = S_OK;
        auto entry = reinterpret_cast<DllRegisterServerFunction>(
            com::moduleEntryPoint(modulePath(), name, &hr));
        return entry ? entry() : hr;
    }

    void TearDown() override { CoFreeUnusedLibraries(); }

    TempHives hives_;
};

}  // namespace zk::test
