// IZKHostOptions, the host options a filter object offers: the registry commit
// at destruction, the row-slice threads (only while stopped) and the seed.
#include "filters/transform/host_options.h"

#include <gtest/gtest.h>

#include "hosts/common/filter_factory.h"
#include "hosts/common/host_graph.h"
#include "module/class_table.h"
#include "tests/support/test_frames.h"

namespace zk::test {
namespace {

using host::HostGraph;

// A failed query is recorded but does not stop the test, so the pointer returned can be empty; a
// caller that depends on it asserts it first.
ComPtr<IZKHostOptions> optionsOf(IBaseFilter* filter) {
    ComPtr<IZKHostOptions> options;
    EXPECT_EQ(filter->QueryInterface(IID_IZKHostOptions, options.putVoid()), S_OK);
    return options;
}

TEST(HostOptions, CommitAtDestructionFollowsTheHost) {
    {
        auto graph = HostGraph::create({.commitOnDestroy = true});
        // The graph goes away at the closing brace, and that destruction is what stores 17.
        // Without the inner block the next graph would be created before the commit.
        graph->add("maze").put("Divisions", 17);
    }
    {
        auto graph = HostGraph::create();
        host::HostFilter& maze = graph->add("maze");
        EXPECT_EQ(maze.get("Divisions"), 17);  // the stored value a new filter starts from
        // This graph did not ask for a commit, so 23 must be lost with it; the last graph
        // therefore still reads 17.
        maze.put("Divisions", 23);
    }
    auto graph = HostGraph::create();
    EXPECT_EQ(graph->add("maze").get("Divisions"), 17);
}

TEST(HostOptions, ThreadsChangeOnlyWhileStopped) {
    auto graph = HostGraph::create();
    host::HostFilter& lens = graph->add("lens");
    ComPtr<IZKHostOptions> options = optionsOf(lens.filter());
    ASSERT_TRUE(options);
    EXPECT_EQ(options->SetThreadCount(-1), E_INVALIDARG);
    EXPECT_EQ(options->SetThreadCount(3), S_OK);
    graph->connect(32, 24);
    TestFrame in(32, 24), out(32, 24);
    graph->process(in.view(), out.view());
    // Processing a frame leaves the graph running, so the same call that succeeded above is
    // refused until stop().
    EXPECT_EQ(options->SetThreadCount(1), VFW_E_NOT_STOPPED);
    graph->stop();
    EXPECT_EQ(options->SetThreadCount(0), S_OK);
}

TEST(HostOptions, OnlyEffectsWithAGeneratorTakeASeed) {
    for (const FilterClass& entry : filterTable()) {
        HRESULT hr = E_FAIL;
        ComPtr<IBaseFilter> filter = host::createFilter(entry.ids.filter, &hr);
        ASSERT_TRUE(filter) << entry.descriptor.hostName;
        ComPtr<IZKHostOptions> options = optionsOf(filter.get());
        // Each filter dies at the end of its turn; turning the commit off keeps the loop from
        // writing stored settings.
        options->SetCommitOnDestroy(0);
        const bool hasGenerator =
            entry.descriptor.hostName == "aging" || entry.descriptor.hostName == "rain";
        // S_FALSE is a success code too, so the exact value is compared.
        EXPECT_EQ(options->SetGeneratorSeed(5), hasGenerator ? S_OK : S_FALSE)
            << entry.descriptor.hostName;
    }
    // Starting from S_OK means the last check passes only if createFilter itself wrote the error.
    HRESULT hr = S_OK;
    EXPECT_FALSE(host::createFilter(res::LIBID_ZKEMiscellaneousFXLib, &hr));
    EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
}

}  // namespace
}  // namespace zk::test
