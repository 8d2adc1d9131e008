#pragma once
// Pages on real filters, in a frame driven as a user drives it. Each test has
// user and machine registry hives of its own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "effects/catalog.h"
#include "module/pages/page_session.h"
#include "platform/dshow/filter_graph.h"
#include "platform/dshow/frame_source.h"

namespace zk::pages::test {

// A filter of the pack, its input connected to a source when asked.
class TestFilter {
  public:
    explicit TestFilter(std::string_view effect);
    ~TestFilter();

    // Connects (or reconnects) the input for frames of this size.
    void connect(int32_t width, int32_t height);
    int32_t get(std::string_view property) const;
    void put(std::string_view property, int32_t value);

    IBaseFilter* object() const { return object_.get(); }
    const FilterDescriptor& descriptor() const { return entry_.descriptor; }

  private:
    const EffectEntry& entry_;
    ComPtr<IBaseFilter> object_;
    ComPtr<CFilterGraph> graph_;
    ComPtr<CFrameSource> source_;
};

class PageTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Stores values of the effect's settings in the user's hive, as a filter
    // committed them earlier.
    void storeSettings(std::string_view effect,
                       const std::vector<std::pair<std::string_view, int32_t>>& values);
    // The machine's help path.
    void setHelpPath(const std::vector<std::string>& directories);
    // A file with this path under the test's folder (parents made), and its path.
    std::string makeFile(const std::string& relative);
    std::string folder(const std::string& relative) const { return dir_ + "/" + relative; }

    // A frame on `filter` with page `page` shown.
    std::unique_ptr<PageSession> open(TestFilter& filter, size_t page = 0);

    static HWND control(PageSession& s, int id);
    static std::string text(PageSession& s, int id);
    static bool enabled(PageSession& s, int id);
    static bool checked(PageSession& s, int id);
    static void act(PageSession& s, PageAction::Kind kind, int id = 0, std::string text = {},
                    int value = 0);

    std::string dir_;
};

}  // namespace zk::pages::test
