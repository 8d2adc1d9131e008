#pragma once
// Pages on real filters, in a frame driven as a user drives it. Each test has
// user and machine registry hives of its own.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hosts/common/host_graph.h"
#include "hosts/common/page_session.h"

namespace zk::pages::test {

using host::PageAction;
using host::PageActionError;
using host::PageSession;
using host::SessionDesktop;

// A filter of the pack made through the host layer (its settings stored
// nowhere), its input connected when asked.
class TestFilter {
  public:
    explicit TestFilter(std::string_view effect);

    // Connects (or reconnects) the input for frames of this size.
    void connect(int32_t width, int32_t height) { graph_->connect(width, height); }
    int32_t get(std::string_view property) const { return filter_->get(property); }
    void put(std::string_view property, int32_t value) { filter_->put(property, value); }

    IBaseFilter* object() const { return filter_->filter(); }
    const FilterDescriptor& descriptor() const { return filter_->descriptor(); }
    host::HostGraph& graph() { return *graph_; }

  private:
    std::unique_ptr<host::HostGraph> graph_;
    host::HostFilter* filter_ = nullptr;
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
