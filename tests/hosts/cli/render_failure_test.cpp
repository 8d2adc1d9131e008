// The render loop over the filter graph, run in the process: a filter whose
// transform fails ends the render with the failure code and leaves no output.

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "effects/maze/maze_effect.h"
#include "filters/transform/effect_filter.h"
#include "hosts/cli/errors.h"
#include "hosts/cli/render.h"
#include "module/class_table.h"

namespace zk::test {
namespace {

namespace fs = std::filesystem;

// The Maze filter's settings over a frame routine that always fails.
class FailingMaze : public MazeEffect {
  protected:
    void wholeFrame(ConstFrameView, FrameView) override {
        throw std::runtime_error("frame failed");
    }
};

std::unique_ptr<Effect> makeFailingMaze() {
    return std::make_unique<FailingMaze>();
}

const FilterClass kFailingMaze = [] {
    FilterClass maze = *findFilter("maze");
    maze.create = &makeFailingMaze;
    return maze;
}();

TEST(RenderThroughTheGraph, TransformFailureEndsTheRenderWithItsCode) {
    std::string pattern = (fs::temp_directory_path() / "zkefx-render-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    for (const char* output : {"out.png", "out.mkv"}) {
        cli::RenderJob job;
        job.stages = {{catalog::find("maze"),
                       {cli::PropertyStep{"Divisions", "5"}},
                       EffectFilter::Create(kFailingMaze)}};
        job.output = (dir / output).string();
        job.size = std::pair{24, 16};
        job.frames = 3;
        try {
            cli::runRender(job);
            ADD_FAILURE() << output << ": the render succeeded";
        } catch (const cli::Failure& e) {
            // E_FAIL, the code a filter reports for a routine that throws.
            EXPECT_NE(std::string(e.what()).find("0x80004005"), std::string::npos) << e.what();
        }
        EXPECT_TRUE(fs::is_empty(dir)) << output;
    }
    fs::remove_all(dir);
}

}  // namespace
}  // namespace zk::test
