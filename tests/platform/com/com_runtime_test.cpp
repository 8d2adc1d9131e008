// Making objects by class id through modules named in the registry.
#include "platform/com/com_runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/com/class_registry.h"
#include "tests/platform/com/sample_module.h"
#include "tests/platform/com/temp_hives.h"

namespace {

using zk::com::RegistrationScope;

// Exercises the path from a class id to an object: the registry gives a module path, the module is
// loaded, and its class object makes the instance. Tests register the sample class in temporary
// hives, create it, and look at the list of loaded modules to see when one is kept or let go.
// Modules stay loaded across tests in the process until CoFreeUnusedLibraries finds them unused,
// so the tests that check unloading first release what they hold.
bool isLoaded(const std::string& path) {
    const auto loaded = zk::com::loadedModules();
    return std::find(loaded.begin(), loaded.end(), path) != loaded.end();
}

class ComRuntime : public ::testing::Test {
  protected:
    // The scope is a setting of the process, not an argument of the registration, so it is put
    // back to Machine for the calls that follow.
    void registerSample(const std::string& path, RegistrationScope scope) {
        zk::com::setRegistrationScope(scope);
        ASSERT_EQ(zk::com::registerInprocServer(CLSID_Sample, u"Sample", path), S_OK);
        zk::com::setRegistrationScope(RegistrationScope::Machine);
    }
    HRESULT create(ComPtr<ISample>& sample) {
        return CoCreateInstance(CLSID_Sample, nullptr, CLSCTX_INPROC_SERVER, IID_ISample,
                                sample.putVoid());
    }

    // A new pair of hives for every test, so no registration carries over to the next.
    zk::test::TempHives hives_;
};

TEST_F(ComRuntime, MakesARegisteredClassThroughItsModule) {
    registerSample(ZK_SAMPLE_MODULE, RegistrationScope::Machine);
    ComPtr<ISample> sample;
    ASSERT_EQ(create(sample), S_OK);
    // The sample module's own class answers 42, which shows that the object came from there.
    EXPECT_EQ(sample->Value(), 42);
    EXPECT_TRUE(isLoaded(ZK_SAMPLE_MODULE));

    // Live objects keep the module; once they are gone it can be unloaded.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(isLoaded(ZK_SAMPLE_MODULE));
    EXPECT_EQ(sample->Value(), 42);
    sample.reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(isLoaded(ZK_SAMPLE_MODULE));
}

TEST_F(ComRuntime, ALockKeepsTheModuleLoaded) {
    registerSample(ZK_SAMPLE_MODULE, RegistrationScope::Machine);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_Sample, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.putVoid()),
              S_OK);
    factory->LockServer(1);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(isLoaded(ZK_SAMPLE_MODULE));
    // Undone before the reset, because the lock is released through the class object and this is
    // the only pointer to it.
    factory->LockServer(0);
    factory.reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(isLoaded(ZK_SAMPLE_MODULE));
}

TEST_F(ComRuntime, ReadsTheUsersClassesBeforeTheMachines) {
    // The machine's path leads nowhere, so creation can succeed only if the user's entry is the
    // one read.
    registerSample("/no/such/module.so", RegistrationScope::Machine);
    registerSample(ZK_SAMPLE_MODULE, RegistrationScope::User);
    EXPECT_EQ(zk::com::inprocServerPath(CLSID_Sample), ZK_SAMPLE_MODULE);
    ComPtr<ISample> sample;
    EXPECT_EQ(create(sample), S_OK);
}

TEST_F(ComRuntime, ReportsTheFailuresOfThePlatform) {
    ComPtr<ISample> sample;
    // Nothing is registered yet in this test's hives.
    EXPECT_EQ(create(sample), REGDB_E_CLASSNOTREG);

    // This file exists but is no library, which must give a different error from a path with no
    // file.
    const std::string notAModule = hives_.dir().file("not-a-module.so");
    zk::test::writeFile(notAModule, "plain text\n");
    struct Case {
        std::string path;
        HRESULT expected;
    } cases[] = {
        {hives_.dir().file("missing.so"), hresultFromWin32(ERROR_MOD_NOT_FOUND)},
        {hives_.dir().path().string(), hresultFromWin32(ERROR_MOD_NOT_FOUND)},
        {notAModule, hresultFromWin32(ERROR_BAD_EXE_FORMAT)},
        {ZK_ENTRYLESS_MODULE, CO_E_ERRORINDLL},
        {ZK_NULL_OBJECT_MODULE, CO_E_ERRORINDLL},  // success, but no object
    };
    // Each pass registers the same class again, replacing the path of the pass before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        registerSample(c.path, RegistrationScope::Machine);
        EXPECT_EQ(create(sample), c.expected);
        EXPECT_FALSE(sample);
        EXPECT_FALSE(zk::com::lastModuleError().empty());
    }

    // The module answers for the classes it holds and no others.
    ComPtr<IUnknown> other;
    // Asks the module directly, past the registry: this class id is not registered, so
    // CoCreateInstance would fail before reaching the module.
    EXPECT_EQ(zk::com::createInstanceFromModule(ZK_SAMPLE_MODULE, CLSID_NotInSample, nullptr,
                                                IID_IUnknown, other.putVoid()),
              CLASS_E_CLASSNOTAVAILABLE);
    // Only in-process servers exist here.
    registerSample(ZK_SAMPLE_MODULE, RegistrationScope::Machine);
    // The sample is registered again just above because the loop left a failing module there; now
    // only the requested context can be the reason for the failure.
    EXPECT_EQ(
        CoCreateInstance(CLSID_Sample, nullptr, CLSCTX_LOCAL_SERVER, IID_ISample, sample.putVoid()),
        REGDB_E_CLASSNOTREG);
    CoFreeUnusedLibraries();
}

// A relative module path would be taken from whatever folder the host runs in.
TEST_F(ComRuntime, ARelativeModulePathIsNoRegistration) {
    const std::filesystem::path module = ZK_SAMPLE_MODULE;
    const std::filesystem::path before = std::filesystem::current_path();
    // From the module's own folder both relative forms name a real file, so a loader that took
    // them would succeed and the test would notice.
    std::filesystem::current_path(module.parent_path());
    for (const std::string& relative :
         {module.filename().string(), "./" + module.filename().string()}) {
        SCOPED_TRACE(relative);
        registerSample(relative, RegistrationScope::Machine);
        EXPECT_EQ(zk::com::inprocServerPath(CLSID_Sample), std::nullopt);
        ComPtr<ISample> sample;
        // The error is that of a class with no registration, not that of a module that could not
        // be found.
        EXPECT_EQ(create(sample), REGDB_E_CLASSNOTREG);
        EXPECT_FALSE(sample);
    }
    // The current folder belongs to the whole process, so later tests need it restored.
    std::filesystem::current_path(before);

    // The text ends at its first zero byte, as the value's every reader takes it.
    registerSample(std::string("/no/such/module.so\0libzk", 24), RegistrationScope::Machine);
    // The registered text is 24 characters long: 18 of path, the zero byte, and 5 more that must
    // not come back.
    EXPECT_EQ(zk::com::inprocServerPath(CLSID_Sample), "/no/such/module.so");
}

TEST_F(ComRuntime, UnregisteringRemovesTheClassKey) {
    registerSample(ZK_SAMPLE_MODULE, RegistrationScope::Machine);
    // Removing a class that is already gone also counts as success, so unregistering can be
    // repeated.
    EXPECT_EQ(zk::com::unregisterInprocServer(CLSID_Sample), S_OK);
    EXPECT_EQ(zk::com::inprocServerPath(CLSID_Sample), std::nullopt);
    EXPECT_EQ(zk::com::unregisterInprocServer(CLSID_Sample), S_OK);  // already gone
}

}  // namespace
