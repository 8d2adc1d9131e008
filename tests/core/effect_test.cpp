// The shared put rules and the 24-bit hook, seen through the Maze filter's table.
#include "core/effect.h"

#include <gtest/gtest.h>

#include "effects/bumpmap/bumpmap_effect.h"
#include "effects/maze/maze_effect.h"
#include "tests/support/test_frames.h"

namespace zk {
namespace {

TEST(EffectSettings, DefaultsAndPutClamps) {
    MazeEffect maze;
    EXPECT_EQ(maze.get(kMazeEnabled), 1);
    EXPECT_EQ(maze.get(kMazeEffectAreaEnabled), 0);
    EXPECT_EQ(maze.effectArea(), (EffectArea{0, 0, 1, 1}));
    EXPECT_EQ(maze.get(kMazeDivisions), 8);
    maze.put(kMazeEnabled, -7);
    EXPECT_EQ(maze.get(kMazeEnabled), 1);
    maze.put(kMazeEnabled, 0);
    EXPECT_EQ(maze.get(kMazeEnabled), 0);
    for (const auto& [put, stored] : {std::pair{65, 64}, {-3, 0}, {0, 0}, {12, 12}}) {
        maze.put(kMazeDivisions, put);
        EXPECT_EQ(maze.get(kMazeDivisions), stored) << put;
    }
    // Unconnected, the frame is 1600 × 1600.
    maze.put(kMazeRight, 5000);
    EXPECT_EQ(maze.get(kMazeRight), 1600);
}

TEST(EffectSettings, ConnectionClampsTheArea) {
    MazeEffect maze;
    maze.put(kMazeRight, 640);
    maze.put(kMazeBottom, 480);
    maze.put(kMazeLeft, 500);
    maze.connectInput(320, 240);
    EXPECT_EQ(maze.effectArea(), (EffectArea{319, 0, 320, 240}));
    maze.disconnectInput();
    EXPECT_EQ(maze.frameWidth(), 0);
}

TEST(EffectSettings, OffsetsClampToTheFrameEvenWhenItIsEmpty) {
    BumpMapEffect bump;
    bump.put(kBumpXOffset, 5000);  // unconnected: 1600 wide
    EXPECT_EQ(bump.get(kBumpXOffset), 1599);
    bump.connectInput(320, 240);
    bump.put(kBumpYOffset, -300);
    EXPECT_EQ(bump.get(kBumpYOffset), -239);
    // A disconnected filter has a 0 × 0 frame: the range 1 .. -1 is empty and a put
    // ends at its lower bound instead of clamping into an inverted range.
    bump.disconnectInput();
    bump.put(kBumpXOffset, -7);
    EXPECT_EQ(bump.get(kBumpXOffset), 1);
}

TEST(Transform24, DisabledFilterCopiesTheFrame) {
    MazeEffect maze;
    maze.put(kMazeEnabled, 0);
    test::TestFrame in(7, 5), out(7, 5);
    in.fillRandom(1);
    out.fill(0);
    maze.transform24(in.view(), out.view());
    EXPECT_EQ(test::firstDifference(in, out), -1);
}

}  // namespace
}  // namespace zk
