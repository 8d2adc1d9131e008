#pragma once
// Both registry hives of the process redirected into a fresh directory for one
// test, and restored afterwards; the registration scope back to the machine's.

#include "platform/com/class_registry.h"
#include "platform/win/registry.h"
#include "tests/platform/win/temp_dir.h"

namespace zk::test {

class TempHives {
  public:
    TempHives() {
        win::setHiveFile(win::RegistryRoot::CurrentUser, userHive());
        win::setHiveFile(win::RegistryRoot::LocalMachine, machineHive());
    }
    ~TempHives() {
        win::setHiveFile(win::RegistryRoot::CurrentUser, {});
        win::setHiveFile(win::RegistryRoot::LocalMachine, {});
        com::setRegistrationScope(com::RegistrationScope::Machine);
    }
    TempHives(const TempHives&) = delete;
    TempHives& operator=(const TempHives&) = delete;

    std::string userHive() const { return dir_.file("user/registry/user.reg"); }
    std::string machineHive() const { return dir_.file("machine/registry/machine.reg"); }
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
};

}  // namespace zk::test
