#include "page_fixture.h"

#include <filesystem>
#include <fstream>

#include "filters/automation/interfaces.h"
#include "filters/transform/effect_filter.h"
#include "module/pages/help_path.h"
#include "platform/dshow/media_type.h"
#include "platform/win/registry.h"
#include "resources/identifiers.h"

namespace zk::pages::test {
namespace {

const EffectEntry& entryNamed(std::string_view name) {
    const EffectEntry* entry = findEffect(name);
    if (!entry) throw std::invalid_argument("no effect " + std::string(name));
    return *entry;
}

ComPtr<IZKEffect> effectOf(IBaseFilter* filter, const FilterDescriptor& d) {
    ComPtr<IZKEffect> effect;
    filter->QueryInterface(res::findFilterClass(d.coclassName)->automation, effect.putVoid());
    return effect;
}

}  // namespace

TestFilter::TestFilter(std::string_view effect) : entry_(entryNamed(effect)) {
    object_ = EffectFilter::Create(entry_);
    static_cast<EffectFilter*>(object_.get())->persistence().setCommitOnDestroy(false);
}

TestFilter::~TestFilter() {
    if (graph_) graph_->Stop();
}

void TestFilter::connect(int32_t width, int32_t height) {
    ComPtr<IPin> in = findPinByDirection(object_.get(), PINDIR_INPUT);
    if (!graph_) {
        graph_ = CFilterGraph::Create();
        source_ = CFrameSource::Create();
        ASSERT_EQ(graph_->AddFilter(source_.get(), u"Source"), S_OK);
        ASSERT_EQ(graph_->AddFilter(object_.get(), u"Filter"), S_OK);
    }
    ComPtr<IPin> out = findPinByDirection(source_.get(), PINDIR_OUTPUT);
    graph_->Disconnect(out.get());
    graph_->Disconnect(in.get());
    source_->SetMediaType(makeVideoType(width, height, 24));
    ASSERT_EQ(graph_->ConnectDirect(out.get(), in.get(), nullptr), S_OK);
}

int32_t TestFilter::get(std::string_view property) const {
    const int field = entry_.descriptor.findProperty(property);
    LONG value = 0;
    EXPECT_EQ(effectOf(object_.get(), entry_.descriptor)
                  ->GetProperty(entry_.descriptor.settings[field].dispid, &value),
              S_OK);
    return value;
}

void TestFilter::put(std::string_view property, int32_t value) {
    const int field = entry_.descriptor.findProperty(property);
    effectOf(object_.get(), entry_.descriptor)
        ->PutProperty(entry_.descriptor.settings[field].dispid, value);
}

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

void PageTest::storeSettings(std::string_view effect,
                             const std::vector<std::pair<std::string_view, int32_t>>& values) {
    const FilterDescriptor& d = entryNamed(effect).descriptor;
    win::RegistryKey key;
    ASSERT_EQ(key.create(win::RegistryRoot::CurrentUser,
                         std::string(kFiltersRegistryPath) + "\\" + std::string(d.registryKey)),
              0);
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
    std::ofstream(path) << "help\n";
    return path.string();
}

std::unique_ptr<PageSession> PageTest::open(TestFilter& filter, size_t page) {
    return std::make_unique<PageSession>(filter.object(), filter.descriptor(), page);
}

HWND PageTest::control(PageSession& s, int id) {
    const HWND h = s.frame().control(id);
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
