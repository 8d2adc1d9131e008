/*
 * Gives page tests a private registry, stored settings, help files and short calls for driving a
 * page. SetUp points both registry roots at files in a new temporary folder, and TearDown releases
 * them before deleting it. A test makes a TestFilter, opens a session on it, changes controls
 * through act and reads them back through the other helpers. The session works on the filter's own
 * object, so the TestFilter has to outlive it.
 */
#include "page_fixture.h"

#include <filesystem>
#include <fstream>

#include "module/class_table.h"
#include "module/pages/help_path.h"
#include "platform/win/registry.h"

namespace zk::pages::test {
// graph_ is declared before filter_, so it exists when the second initializer runs. filter_ only
// borrows what the graph holds.
TestFilter::TestFilter(std::string_view effect)
    : graph_(host::HostGraph::create({})), filter_(&graph_->add(effect)) {}

void PageTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zk-pages-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    win::setHiveFile(win::RegistryRoot::CurrentUser, dir_ + "/user.reg");
    win::setHiveFile(win::RegistryRoot::LocalMachine, dir_ + "/machine.reg");
}

void PageTest::TearDown() {
    win::setHiveFile(win::RegistryRoot::CurrentUser, {});
    win::setHiveFile(win::RegistryRoot::LocalMachine, {});
    std::filesystem::remove_all(dir_);
}

// The effect and property names must exist, because the lookup results are used directly as
// pointer and index.
void PageTest::storeSettings(std::string_view effect,
                             const std::vector<std::pair<std::string_view, int32_t>>& values) {
    const FilterDescriptor& d = findFilter(effect)->descriptor;
    win::RegistryKey key;
    ASSERT_EQ(key.create(win::RegistryRoot::CurrentUser,
                         std::string(kFiltersRegistryPath) + "\\" + std::string(d.registryKey)),
              0);
    // Negative values keep their bit pattern through the unsigned cast: -10 is stored as
    // 4294967286.
    for (const auto& [property, value] : values)
        key.setDword(d.settings[d.findProperty(property)].registryName,
                     static_cast<uint32_t>(value));
    ASSERT_EQ(key.close(), 0);
}

void PageTest::setHelpPath(const std::vector<std::string>& directories) {
    ASSERT_EQ(writeHelpPath(directories), 0);
}

std::string PageTest::makeFile(const std::string& relative) {
    const std::filesystem::path path = folder(relative);
    std::filesystem::create_directories(path.parent_path());
    // An output stream does not create folders, hence the step before. The temporary stream closes
    // at the end of this statement, so the file is complete on return.
    std::ofstream(path) << "help\n";
    return path.string();
}

std::unique_ptr<PageSession> PageTest::open(TestFilter& filter, size_t page) {
    return std::make_unique<PageSession>(filter.object(), filter.descriptor(), page);
}

HWND PageTest::control(PageSession& s, int id) {
    const HWND h = s.frame().control(id);
    // A missing control is recorded without ending the test; the null handle then reads as empty
    // text or false in the helpers below.
    EXPECT_NE(h, nullptr) << "control " << id;
    return h;
}
std::string PageTest::text(PageSession& s, int id) {
    const HWND h = control(s, id);
    return h ? h->text : std::string();
}
bool PageTest::enabled(PageSession& s, int id) {
    const HWND h = control(s, id);
    return h && h->enabled();
}
bool PageTest::checked(PageSession& s, int id) {
    const HWND h = control(s, id);
    // A control without button state counts as unchecked.
    return h && h->button() && h->button()->check == BST_CHECKED;
}
void PageTest::act(PageSession& s, PageAction::Kind kind, int id, std::string text, int value) {
    PageAction a;
    a.kind = kind;
    a.id = id;
    a.text = std::move(text);
    a.value = value;
    s.perform(a);
}

}  // namespace zk::pages::test
