// Bump Map's SetMapBuffer with any size and any buffer: the map is taken or
// refused, never read beyond the bytes handed over, and frames render with it.
#include <cstdint>
#include <vector>

#include "effects/bumpmap/bumpmap_effect.h"
#include "fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zk::fuzz::Input input(data, size);
    const auto width = input.take<int32_t>();
    const auto height = input.take<int32_t>();
    const auto xOffset = input.take<int8_t>();
    const auto yOffset = input.take<int8_t>();
    // The buffer is exactly the rest of the input (a copy: the fuzzer's own
    // buffer may be larger than it says).
    const std::vector<uint8_t> buffer(input.rest(), input.rest() + input.restSize());

    constexpr int32_t kW = 19, kH = 11;
    zk::BumpMapEffect fx;
    fx.connectInput(kW, kH);
    fx.put(zk::kBumpUseBuffer, 1);
    fx.put(zk::kBumpXOffset, xOffset);
    fx.put(zk::kBumpYOffset, yOffset);
    const int32_t rc =
        fx.SetMapBuffer(buffer.empty() ? nullptr : buffer.data(), width, height, buffer.size());
    if (rc == zk::kMapOk &&
        (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) * 3 > buffer.size()))
        zk::fuzz::fail("a map larger than its buffer was taken");
    fx.startStreaming();
    const size_t stride = ((kW * 24 + 31) >> 3) & ~size_t{3};
    std::vector<uint8_t> in(stride * kH, 0x5a), out(stride * kH);
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 37);
    for (int frame = 0; frame < 2; ++frame)
        fx.transform24({in.data(), kW, kH, ptrdiff_t(stride), 3},
                       {out.data(), kW, kH, ptrdiff_t(stride), 3});
    return 0;
}
