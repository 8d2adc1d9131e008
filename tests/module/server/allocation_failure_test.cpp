// The create functions of the class table when memory runs out: a null object
// and E_OUTOFMEMORY when the object itself cannot be allocated, and never a
// half-made object or a crash when an allocation inside its construction fails.
#include <gtest/gtest.h>

#include "module/server_table.h"
#include "platform/com/bstr.h"
#include "tests/module/server/failing_allocation.h"
#include "tests/platform/com/temp_hives.h"

namespace zk::test {
namespace {

std::string name(const CFactoryTemplate& entry) {
    return com::utf8FromUtf16(entry.m_Name);
}

TEST(ModuleCreateFunctions, AnObjectThatCannotBeAllocatedIsNullWithOutOfMemory) {
    TempHives hives;
    for (const CFactoryTemplate& entry : moduleTemplates()) {
        SCOPED_TRACE(name(entry));
        HRESULT hr = S_OK;
        CUnknown* object;
        {
            FailAllocations failing(0);
            object = entry.m_lpfnNew(nullptr, &hr);
        }
        EXPECT_EQ(object, nullptr);
        EXPECT_EQ(hr, E_OUTOFMEMORY);
    }
}

TEST(ModuleCreateFunctions, AFailingAllocationDuringConstructionLeavesNoObject) {
    TempHives hives;
    for (const CFactoryTemplate& entry : moduleTemplates()) {
        SCOPED_TRACE(name(entry));
        long needed = 0;
        {
            FailAllocations counting(1 << 30);
            HRESULT hr = S_OK;
            CUnknown* object = entry.m_lpfnNew(nullptr, &hr);
            needed = counting.made();
            ASSERT_TRUE(object && SUCCEEDED(hr));
            delete object;
        }
        for (long from = 1; from < needed; ++from) {
            HRESULT hr = S_OK;
            CUnknown* object;
            {
                FailAllocations failing(from);
                object = entry.m_lpfnNew(nullptr, &hr);
            }
            // Either made whole, or nothing with a failure (the factory deletes an
            // object that comes with one).
            if (object && FAILED(hr)) delete object, object = nullptr;
            if (object) {
                EXPECT_TRUE(SUCCEEDED(hr)) << from;
                delete object;
            } else {
                EXPECT_TRUE(FAILED(hr)) << from;
            }
        }
    }
}

}  // namespace
}  // namespace zk::test
