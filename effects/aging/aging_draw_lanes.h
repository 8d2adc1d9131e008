#pragma once
// The jumps that put `Group` consecutive draws of the aging generator in the lanes
// of vectors: lane j of the first group is state * mul[j] + add[j], the (j + 1)-th
// draw after `state`, and every lane then steps Group draws at once.

#include <array>
#include <cstdint>

#include "effects/aging/aging_state.h"

namespace zk::aging {

template <int Group>
struct DrawLanes {
    alignas(64) std::array<uint32_t, Group> mul{};
    alignas(64) std::array<uint32_t, Group> add{};
    uint32_t groupMul = 1, groupAdd = 0;  // Group draws at once
};

template <int Group>
constexpr DrawLanes<Group> makeDrawLanes() {
    DrawLanes<Group> j;
    uint32_t m = 1, a = 0;
    for (int i = 0; i < Group; ++i) {
        m *= AgingGenerator::kMultiplier;
        a = a * AgingGenerator::kMultiplier + AgingGenerator::kIncrement;
        j.mul[i] = m;
        j.add[i] = a;
    }
    j.groupMul = m;
    j.groupAdd = a;
    return j;
}

}  // namespace zk::aging
