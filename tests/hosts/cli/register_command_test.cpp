// zkefx register / unregister / list --registered / classes in temporary hives,
// and renders through a registered module and through the module beside zkefx.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "command.h"
#include "media_files.h"
#include "rename_watch.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

// Every test gets a fresh folder that holds the work files and both configuration roots, so a
// registration made in one test cannot reach another test or the account that runs the suite.
class RegisterCommand : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in the buffer it is given, so the pattern has to be a
        // writable string, and dir_ may only be set after the call.
        std::string pattern = (fs::temp_directory_path() / "zkefx-register-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        fs::create_directories(dir_ / "user");
        fs::create_directories(dir_ / "machine");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Both hive roots are redirected on each call. Leaving one out would let a command read or
    // change the real registration.
    CommandResult zkefx(const std::vector<std::string>& args) const {
        return runCommand(ZKEFX_BINARY, args, dir_.string(),
                          {"XDG_CONFIG_HOME=" + (dir_ / "user").string(),
                           "ZKEFX_MACHINE_CONFIG_DIR=" + (dir_ / "machine").string()});
    }
    // The two hives differ in depth: the machine variable names the program's own folder, while
    // the XDG root is shared by programs, so a zkefx level comes in between.
    fs::path machineHive() const { return dir_ / "machine/registry/machine.reg"; }
    fs::path userHive() const { return dir_ / "user/zkefx/registry/user.reg"; }
    // A copy of the module in a folder of its own.
    std::string moduleCopy() const {
        // Both steps accept what is already there, so a second call in one test puts the true
        // module back in place.
        fs::create_directories(dir_ / "copy");
        const fs::path copy = dir_ / "copy/libzkemiscfx.so";
        fs::copy_file(ZK_MODULE_PATH, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }
    std::string render(const std::string& output) const {
        // Two different effects in one chain make the compared bytes depend on more than one
        // filter of the module.
        const CommandResult r = zkefx(
            {"render", "--effect", "maze", "--effect", "aging", "-i", "in.png", "-o", output});
        // A gtest ASSERT needs a function that returns void, so this one only records the failure
        // and goes on to read the file.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return fileBytes(dir_ / output);
    }

    fs::path dir_;
};

TEST_F(RegisterCommand, EachCommandReplacesTheHiveOnce) {
    // One replacement: a kill at any moment leaves the old registration or the
    // new one, never some of the filters.
    const fs::path registry = dir_ / "machine/registry";
    // The folder has to exist before the first command, since renames into it are watched from
    // that command on.
    fs::create_directories(registry);
    // The order matters: unregister needs the hive that register has just written, so that it too
    // has something to replace.
    for (const char* command : {"register", "unregister"}) {
        CommandResult r;
        EXPECT_EQ(renamesInto(registry, "machine.reg", [&] { r = zkefx({command}); }), 1)
            << command;
        EXPECT_EQ(r.exitCode, 0) << command << r.err;
    }
    EXPECT_EQ(occurrences(fileBytes(machineHive()), "NELM Video EFX"), 0u);
}

// Walks one hive through its three states: nothing stored, seven filters in two categories, and
// categories left empty. The last state must read differently from the first.
TEST_F(RegisterCommand, RegistersListsAndUnregistersInTheMachineHive) {
    CommandResult r = zkefx({"list", "--registered"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("(no filters registered)"), std::string::npos);
    EXPECT_NE(r.out.find("(category not registered)"), std::string::npos);

    r = zkefx({"register"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find(machineHive().string()), std::string::npos) << r.out;
    // Without --user the user hive must not even be created.
    EXPECT_FALSE(fs::exists(userHive()));
    r = zkefx({"list", "--registered"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Seven filters in each of the two categories, each with class id, merit and module.
    EXPECT_EQ(occurrences(r.out, "NELM Video EFX"), 14u) << r.out;
    EXPECT_EQ(occurrences(r.out, "merit 0x00200000"), 14u);
    // The listing shows the resolved path, so the expected path is made canonical as well; a build
    // path with links or dots in it would otherwise not match.
    EXPECT_EQ(occurrences(r.out, fs::canonical(ZK_MODULE_PATH).string()), 14u);
    EXPECT_NE(r.out.find("NELM Video EFX Glass Tile Filter"), std::string::npos);
    EXPECT_NE(r.out.find("{7623D03D-F3B8-4B1F-B19A-54F2476150B1}"), std::string::npos);

    r = zkefx({"unregister"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = zkefx({"list", "--registered"});
    EXPECT_EQ(occurrences(r.out, "NELM Video EFX"), 0u) << r.out;
    EXPECT_EQ(r.out.find("(category not registered)"), std::string::npos);  // the category stays
}

TEST_F(RegisterCommand, UserRegistrationWritesOnlyTheUserHive) {
    const std::string copy = moduleCopy();
    CommandResult r = zkefx({"register", "--user", "--module", copy});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(fs::exists(machineHive()));
    r = zkefx({"list", "--registered"});
    // The count matches the full listing of seven filters in two categories, so each entry carries
    // the user mark.
    EXPECT_EQ(occurrences(r.out, "(user)"), 14u) << r.out;
    EXPECT_EQ(occurrences(r.out, fs::canonical(copy).string()), 14u);
    r = zkefx({"unregister", "--user"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    r = zkefx({"list", "--registered"});
    EXPECT_EQ(occurrences(r.out, "NELM Video EFX"), 0u) << r.out;
}

TEST_F(RegisterCommand, RendersThroughARegisteredModuleAndTheModuleBesideGiveTheSameBytes) {
    writePng((dir_ / "in.png").string(), randomPicture(37, 23, 5));
    // Rendered before anything is registered, so this is the picture made by the module beside
    // zkefx, and the later renders are compared with it.
    const std::string beside = render("beside.png");
    ASSERT_EQ(zkefx({"register", "--module", moduleCopy()}).exitCode, 0);
    EXPECT_EQ(render("registered.png"), beside);

    // The registration is what the render follows: a registered file that is no
    // module fails the render and says which file.
    fs::remove(dir_ / "copy/libzkemiscfx.so");
    // Written by hand and not through moduleCopy(), which would put the working module back at the
    // registered path.
    std::ofstream(dir_ / "copy/libzkemiscfx.so") << "not a module\n";
    const CommandResult r =
        zkefx({"render", "--effect", "maze", "-i", "in.png", "-o", "broken.png"});
    // The working module beside zkefx is still there, so a failure here shows that a bad
    // registration is reported and not silently passed over.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find((dir_ / "copy/libzkemiscfx.so").string()), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "broken.png"));
    // Unregistering then takes the module beside zkefx, and renders work again.
    ASSERT_EQ(zkefx({"unregister"}).exitCode, 0);
    EXPECT_EQ(render("again.png"), beside);
}

TEST_F(RegisterCommand, AStaleUserRegistrationIsNamedAndMarked) {
    writePng((dir_ / "in.png").string(), randomPicture(16, 16, 3));
    // The machine registration is sound and its file stays in place. The render below can
    // therefore only fail because the user's entry is taken first, with no fall back to the
    // machine's.
    ASSERT_EQ(zkefx({"register", "--module", moduleCopy()}).exitCode, 0);
    fs::create_directories(dir_ / "gone");
    fs::copy_file(ZK_MODULE_PATH, dir_ / "gone/libzkemiscfx.so");
    ASSERT_EQ(zkefx({"register", "--user", "--module", (dir_ / "gone/libzkemiscfx.so").string()})
                  .exitCode,
              0);
    // The file goes only after registering, because register itself fails on a module that it
    // cannot load.
    fs::remove_all(dir_ / "gone");

    // The user's registration hides the machine's: the failure says which one
    // and which file.
    const CommandResult r = zkefx({"render", "--effect", "maze", "-i", "in.png", "-o", "o.png"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("the user's registration in " + userHive().string()), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find((dir_ / "gone/libzkemiscfx.so").string()), std::string::npos) << r.err;
    const CommandResult list = zkefx({"list", "--registered"});
    // Fourteen is one registration's worth of entries, so the machine's working module is not
    // marked as missing.
    EXPECT_EQ(occurrences(list.out, "(module missing)"), 14u) << list.out;
}

TEST_F(RegisterCommand, ClassesListsTheTwentyOneEntries) {
    const CommandResult r = zkefx({"classes"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Counting line ends shows one line for each entry and no heading. The indexes run from 0 to
    // 20, padded to two places, which is why the first one is searched with a leading blank.
    EXPECT_EQ(occurrences(r.out, "\n"), 21u);
    EXPECT_NE(r.out.find(" 0  NELM Video EFX Aging Filter"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("20  About NELM Video EFX BumpMap Filter"), std::string::npos);
    EXPECT_EQ(occurrences(r.out, "AboutPage"), 7u);
    EXPECT_NE(r.out.find("GlassTilePropertyPage"), std::string::npos);
}

TEST_F(RegisterCommand, AModuleThatCannotBeLoadedIsAFailure) {
    std::ofstream(dir_ / "fake.so") << "text";
    const CommandResult r = zkefx({"register", "--module", (dir_ / "fake.so").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("fake.so"), std::string::npos) << r.err;
    // Loading fails before anything is stored, so a refused module leaves no hive behind.
    EXPECT_FALSE(fs::exists(machineHive()));
}

}  // namespace
}  // namespace zk::test
