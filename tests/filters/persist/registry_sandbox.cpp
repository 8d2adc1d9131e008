// Linked into test programs that make filter objects: every test gets a user
// registry hive of its own in a fresh directory, so that the settings a filter
// commits when it is destroyed neither reach the real user's hive nor become the
// start values of a filter in a later test.
#include <gtest/gtest.h>

#include <memory>

#include "platform/win/registry.h"
#include "tests/platform/win/temp_dir.h"

namespace zk::test {
namespace {

class RegistrySandbox : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        dir_ = std::make_unique<TempDir>();
        win::setHiveFile(win::RegistryRoot::CurrentUser, dir_->file("registry/user.reg"));
    }
    void OnTestEnd(const ::testing::TestInfo&) override {
        win::setHiveFile(win::RegistryRoot::CurrentUser, {});
        dir_.reset();
    }

    std::unique_ptr<TempDir> dir_;
};

const bool kInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RegistrySandbox);
    return true;
}();

}  // namespace
}  // namespace zk::test
