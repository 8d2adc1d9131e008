// The GStreamer elements in a GstHarness and in gst-launch-1.0: the bytes of
// `zkefx render` for the same frames, settings and seed; properties from the
// settings tables; puts from another thread while buffers flow; flushes and
// caps changes.

#include <fcntl.h>
#include <gst/check/gstharness.h>
#include <gst/controller/controller.h>
#include <gst/gst.h>
#include <gst/video/video.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hosts/common/plugin_settings.h"
#include "hosts/gstreamer/element_properties.h"
#include "tests/hosts/frei0r/host_media.h"

namespace zk::test {
namespace {

// GStreamer with a registry of its own and the plugin file of this build.
class GstEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The variables have to be in place before gst_init, which reads them while it sets up the
        // registry. The registry file lies in this object's temporary folder, so the user's own
        // plugin cache is neither read nor rewritten.
        setenv("GST_REGISTRY", registry_.path("registry.bin").c_str(), 1);
        setenv("GST_PLUGIN_SYSTEM_PATH_1_0", "", 1);
        setenv("GST_REGISTRY_FORK", "no", 1);
        gst_init(nullptr, nullptr);
        GError* error = nullptr;
        GstPlugin* plugin = gst_plugin_load_file(ZKEFX_GST_PLUGIN, &error);
        ASSERT_NE(plugin, nullptr) << (error ? error->message : "");
        // Loading returns a reference for the caller. The registry holds its own, so the plugin
        // and its element factories stay available to the tests after this one is dropped.
        gst_object_unref(plugin);
    }

  private:
    // A member and not a local in SetUp, so that the folder with the registry file lasts as long
    // as the environment, which is the whole test run.
    TempDir registry_;
};
// The initialiser registers the environment before main starts, so no main of its own is needed
// here. GoogleTest takes ownership of the object and deletes it.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new GstEnvironment);

// GStreamer's BGR buffers: top line first, rows rounded up to 4 bytes.
GstBuffer* bufferOf(const Picture& p) {
    // At width 33 a row has 99 bytes of colour and a stride of 100; at width 48 the 144 bytes are
    // already a multiple of 4. The filler bytes at a row's end are not written.
    const size_t stride = GST_ROUND_UP_4(p.width * 3);
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, stride * p.height, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            uint8_t* bgr = map.data + stride * y + 3 * x;
            const uint8_t* rgb = p.at(x, y);
            bgr[0] = rgb[2], bgr[1] = rgb[1], bgr[2] = rgb[0];
        }
    gst_buffer_unmap(buffer, &map);
    // The caller owns the returned buffer. Pushing it into a harness hands that ownership on, so
    // the tests do not unref what they push.
    return buffer;
}

// The way back from bufferOf: it skips the filler at the end of each row and swaps blue and red
// again. The size must be the one the buffer was made for, since the stride is worked out from it
// and not read from the buffer. The buffer stays the caller's.
Picture pictureOf(GstBuffer* buffer, int width, int height) {
    const size_t stride = GST_ROUND_UP_4(width * 3);
    Picture p{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* bgr = map.data + stride * y + 3 * x;
            uint8_t* rgb = p.at(x, y);
            rgb[0] = bgr[2], rgb[1] = bgr[1], rgb[2] = bgr[0];
        }
    gst_buffer_unmap(buffer, &map);
    return p;
}

std::string bgrCaps(int width, int height) {
    return "video/x-raw,format=BGR,width=" + std::to_string(width) +
           ",height=" + std::to_string(height) + ",framerate=25/1";
}

using Properties = std::vector<std::pair<std::string, std::string>>;

// Holds one element between a source and a sink pad of the test and tears it down at the end. Call
// setCaps before push: push reads the output with the size remembered there. A test that sets its
// caps string straight on the harness has to push and read buffers itself, because the remembered
// size is then still 0 x 0.
class Harness {
  public:
    explicit Harness(const std::string& element, const Properties& properties = {}) {
        h_ = gst_harness_new(element.c_str());
        // The text is parsed as gst-launch-1.0 parses it, so an enum can be given by its nick
        // ("luminance") and a colour as 0xFF0080. The properties are set in list order, before the
        // element has seen any caps.
        for (const auto& [name, value] : properties)
            gst_util_set_object_arg(G_OBJECT(h_->element), name.c_str(), value.c_str());
    }
    ~Harness() { gst_harness_teardown(h_); }
    GstHarness* get() const { return h_; }
    GstElement* element() const { return h_->element; }

    void setCaps(int width, int height) {
        gst_harness_set_src_caps_str(h_, bgrCaps(width, height).c_str());
        // Kept for pictureOf, which has to know the size of the buffers that come out; the effect
        // leaves the size as it is.
        width_ = width;
        height_ = height;
    }
    Picture push(const Picture& in) {
        // The harness takes over the input buffer, and the buffer it gives back is ours to unref.
        GstBuffer* out = gst_harness_push_and_pull(h_, bufferOf(in));
        EXPECT_NE(out, nullptr);
        // ASSERT_NE cannot be used in a function that returns a value, so the failure is recorded
        // above and an empty picture goes back; a comparison with a real frame then fails as well.
        if (!out) return {};
        Picture p = pictureOf(out, width_, height_);
        gst_buffer_unref(out);
        return p;
    }
    // All frames go through the same element in order, so what an effect carries from frame to
    // frame is part of the result. Output i belongs to input i.
    std::vector<Picture> push(const std::vector<Picture>& frames) {
        std::vector<Picture> out;
        for (const Picture& f : frames) out.push_back(push(f));
        return out;
    }
    // A flush, as a flushing seek makes one, then a new segment.
    void flush() {
        EXPECT_TRUE(gst_harness_push_event(h_, gst_event_new_flush_start()));
        // TRUE asks for the running time to be reset too, as after a seek.
        EXPECT_TRUE(gst_harness_push_event(h_, gst_event_new_flush_stop(TRUE)));
        // The flush clears the segment on the pads, and buffers need one before them. The caps
        // outlast a flush, so setCaps is not called again.
        GstSegment segment;
        gst_segment_init(&segment, GST_FORMAT_TIME);
        EXPECT_TRUE(gst_harness_push_event(h_, gst_event_new_segment(&segment)));
    }

  private:
    GstHarness* h_ = nullptr;
    int width_ = 0, height_ = 0;
};

// One comparison of element and command. `properties` and `zkefxArgs` must state the same settings
// in the two notations: the element takes kebab-case names and enum nicks, the command the table's
// names and numbers, as in movie-colors=luminance and MovieColors=16.
struct RenderCase {
    std::string effect;
    int width, height;
    size_t frames;
    Properties properties;
    std::vector<std::string> zkefxArgs;
};

// `changes`: the output differs from the input in some frame (the weather cycle
// of Rain's random rain starts dry, so its first frames stay as they are).
void expectFramesEqual(const std::vector<Picture>& got, const std::vector<Picture>& expected,
                       const std::vector<Picture>& input, bool changes = true) {
    // Guards the indexing below. A fatal failure leaves only this helper, and the calling test
    // goes on. `input` has to hold at least as many frames as `got`.
    ASSERT_EQ(got.size(), expected.size());
    bool changed = false;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_TRUE(got[i] == expected[i]) << "frame " << i;
        // Without this, an element and a command that both passed the frames through untouched
        // would agree and the test would prove nothing. With `changes` false the demand is the
        // reverse: no frame may differ from its input.
        changed = changed || !(got[i] == input[i]);
    }
    EXPECT_EQ(changed, changes);
}

TEST(GstElementTest, OutputIsTheBytesOfZkefxRender) {
    std::vector<RenderCase> cases;
    // Each filter runs at its defaults in two sizes: width 33 has rows with a filler byte (99
    // rounded up to 100), width 48 has none, so a mix-up of stride and row length shows in the
    // first.
    for (const plugin::PluginFilter& f : plugin::pluginFilters())
        for (const auto& [w, h] : {std::pair{33, 21}, std::pair{48, 32}}) {
            // Three frames where a later one may depend on those before it, so that the order and
            // the carried state are compared too; a single frame is enough for the rest.
            const bool stateful = f.hasGenerator || f.name() == "dizzy" || f.name() == "bumpmap";
            cases.push_back({std::string(f.name()), w, h, stateful ? 3u : 1u, {}, {}});
        }
    // Settings away from the defaults, each written once for the element and once for the command.
    // In the lens case the element gets left before right while the command puts Right and Bottom
    // first; both have to arrive at the same area. n-threads has no counterpart in the arguments,
    // since it must not alter a byte.
    const std::vector<RenderCase> set = {
        {"lens",
         48,
         32,
         1,
         {{"effect-area-enabled", "true"},
          {"left", "5"},
          {"right", "30"},
          {"top", "2"},
          {"bottom", "17"},
          {"refraction", "40"}},
         {"--set", "EffectAreaEnabled=1", "--set", "Right=30", "--set", "Bottom=17", "--set",
          "Left=5", "--set", "Top=2", "--set", "Refraction=40"}},
        {"aging",
         33,
         21,
         3,
         {{"seed", "7"}, {"movie-colors", "luminance"}},
         {"--seed", "7", "--set", "MovieColors=16"}},
        {"aging",
         48,
         32,
         2,
         {{"random-dust", "false"},
          {"always-add-dust", "true"},
          {"dust-density", "100"},
          {"dust-color", "0xFF0080"},
          {"dust-color-type", "custom"}},
         {"--set", "RandomDust=0", "--set", "AlwaysAddDust=1", "--set", "DustDensity=100", "--set",
          "DustColor=#ff0080", "--set", "DustColorType=4"}},
        {"rain",
         33,
         21,
         3,
         {{"seed", "99"}, {"random-rain", "false"}, {"density", "100"}},
         {"--seed", "99", "--set", "RandomRain=0", "--set", "Density=100"}},
        {"bumpmap",
         33,
         21,
         2,
         {{"map-location", "MAP"}, {"depth", "10"}, {"x-offset", "-5"}},
         {"--map", "map.png", "--set", "Depth=10", "--set", "XOffset=-5"}},
        // Rows sliced over several threads give the bytes of one thread.
        {"lens",
         320,
         180,
         1,
         {{"n-threads", "4"}, {"refraction", "60"}},
         {"--set", "Refraction=60"}},
        {"rain",
         320,
         180,
         3,
         {{"n-threads", "3"}, {"seed", "5"}, {"random-rain", "false"}, {"density", "100"}},
         {"--seed", "5", "--set", "RandomRain=0", "--set", "Density=100"}},
        {"maze", 320, 180, 1, {{"n-threads", "1"}}, {}},
    };
    cases.insert(cases.end(), set.begin(), set.end());

    // A copy of the case, because the "MAP" placeholder in its properties is replaced by a path
    // that exists only for this round.
    for (RenderCase c : cases) {
        SCOPED_TRACE(c.effect + " " + std::to_string(c.width) + "x" + std::to_string(c.height) +
                     " " + testing::PrintToString(c.zkefxArgs));
        const TempDir dir;
        // Written for every case, though only the bumpmap one with "MAP" refers to it. Its size,
        // 29 x 17, differs from that of the frames.
        writePng(dir.path("map.png"), randomPicture(29, 17, 3));
        for (auto& [name, value] : c.properties)
            if (value == "MAP") value = dir.path("map.png");
        const std::vector<Picture> frames = randomFrames(c.width, c.height, c.frames, 21);

        Harness h("zkefx" + c.effect, c.properties);
        h.setCaps(c.width, c.height);
        const std::vector<Picture> got = h.push(frames);
        std::vector<std::string> args = {"--effect", c.effect};
        args.insert(args.end(), c.zkefxArgs.begin(), c.zkefxArgs.end());
        // Rain at its defaults is still in the dry spell during these three frames, so the output
        // must equal the input. The rain cases with properties turn random-rain off and must
        // change the picture.
        const bool dry = c.effect == "rain" && c.properties.empty();
        expectFramesEqual(got, zkefxRender(dir, frames, args), frames, !dry);
    }
}

// A map location that is no regular file (a FIFO nobody writes) is refused at
// once instead of holding the streaming thread in its open.
TEST(GstElementTest, AMapLocationThatIsNoFileIsRefusedWithoutWaiting) {
    const TempDir dir;
    const std::string fifo = dir.path("map.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Harness h("zkefxbumpmap", {{"map-location", fifo}});
    h.setCaps(16, 8);
    // The push runs on a thread of its own so that the wait can be limited. `pushed` is declared
    // after `h`: its destructor waits for the thread, so the harness is never torn down under a
    // push still running.
    auto pushed = std::async(std::launch::async, [&] {
        return gst_harness_push(h.get(), bufferOf(randomPicture(16, 8, 1)));
    });
    const bool answered = pushed.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!answered) {
        // Let a reader stuck in its open go: a writer that leaves at once.
        const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        // With O_NONBLOCK the open fails at once when nobody is reading the FIFO, so there may be
        // no descriptor to close.
        if (writer >= 0) ::close(writer);
    }
    EXPECT_TRUE(answered);
    pushed.get();  // the frame went on without the map (the element warned)
}

// After a flush the stateful effects start over: the same frames give the same
// output as at the stream's start (Rain's grids and generator, Dizzy's feedback).
// Aging restarts only its per-stream counters; its scratches go on.
TEST(GstElementTest, FlushRestartsTheStatefulEffects) {
    // random-rain is off because the dry spell would give the input back each time: the check
    // after the flush would then hold for no reason, and the one without a flush would fail.
    const std::pair<std::string, Properties> cases[] = {
        {"rain", {{"random-rain", "false"}, {"density", "30"}}},
        {"dizzy", {}},
    };
    for (const auto& [effect, properties] : cases) {
        SCOPED_TRACE(effect);
        const std::vector<Picture> frames = randomFrames(40, 30, 3, 5);
        Harness h("zkefx" + effect, properties);
        h.setCaps(40, 30);
        const std::vector<Picture> first = h.push(frames);
        h.flush();
        // This push leaves the effect three frames on from the flush, which is the state the check
        // below starts from when it expects something else.
        EXPECT_TRUE(h.push(frames) == first);
        // Without a flush the effect goes on where it was.
        EXPECT_FALSE(h.push(frames) == first);
    }
}

// New caps reconnect the filter for the new size; the stream starts over there.
TEST(GstElementTest, CapsRenegotiationReconnectsForTheNewSize) {
    const TempDir dir;
    Harness h("zkefxdizzy", {{"zoom-level", "40"}});
    h.setCaps(32, 24);
    // The output is not looked at. These frames fill the effect's feedback at the old size;
    // anything of it that outlived the change of caps would show in the frames below.
    h.push(randomFrames(32, 24, 2, 8));
    h.setCaps(45, 31);
    const std::vector<Picture> frames = randomFrames(45, 31, 2, 9);
    const std::vector<Picture> got = h.push(frames);
    // The reference is a new render that sees only the 45 x 31 frames, so equality means that the
    // element started over and that zoom-level=40 survived the reconnect.
    expectFramesEqual(got, zkefxRender(dir, frames, {"--effect", "dizzy", "--set", "ZoomLevel=40"}),
                      frames);
}

// A 9x5 GRAY8 buffer (lines of 12 bytes).
GstBuffer* greyBuffer() {
    GstBuffer* grey = gst_buffer_new_allocate(nullptr, 12 * 5, nullptr);
    GstMapInfo map;
    gst_buffer_map(grey, &map, GST_MAP_WRITE);
    // Since 7 is odd, the 60 bytes all differ even after wrapping at 256 (byte 37 is 259 - 256 =
    // 3), so a shifted or swapped row cannot pass unnoticed.
    for (size_t i = 0; i < map.size; ++i) map.data[i] = static_cast<uint8_t>(i * 7);
    gst_buffer_unmap(grey, &map);
    return grey;
}
constexpr const char* kGreyCaps = "video/x-raw,format=GRAY8,width=9,height=5,framerate=25/1";

TEST(GstElementTest, GreyFramesAreRefusedUnlessPassGrayIsOn) {
    {
        // By default GRAY8 is not in the caps, so a grey source gets converted.
        Harness h("zkefxdizzy");
        gst_harness_set_src_caps_str(h.get(), kGreyCaps);
        // The refusal must come back as a flow return. The harness takes the buffer over in this
        // case too, so it is not unreffed here.
        EXPECT_EQ(gst_harness_push(h.get(), greyBuffer()), GST_FLOW_NOT_NEGOTIATED);
    }
    Harness h("zkefxdizzy", {{"pass-gray", "true"}});
    gst_harness_set_src_caps_str(h.get(), kGreyCaps);
    GstBuffer* grey = greyBuffer();
    // The push takes one reference and the test keeps the other for the comparison. A buffer with
    // two references is not writable, so the element cannot alter in place the bytes it is
    // compared with.
    GstBuffer* out = gst_harness_push_and_pull(h.get(), gst_buffer_ref(grey));
    ASSERT_NE(out, nullptr);
    GstMapInfo a, b;
    gst_buffer_map(grey, &a, GST_MAP_READ);
    gst_buffer_map(out, &b, GST_MAP_READ);
    // Only the 9 picture bytes of each 12-byte line are compared; what the 3 filler bytes hold
    // does not matter.
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(0, std::memcmp(a.data + 12 * y, b.data + 12 * y, 9)) << "row " << y;
    gst_buffer_unmap(grey, &a);
    gst_buffer_unmap(out, &b);
    gst_buffer_unref(out);
    gst_buffer_unref(grey);
}

// Every packed RGB format gives the colours of the BGR path on the same picture
// and keeps the input's fourth byte (alpha or padding) as it was.
TEST(GstElementTest, EveryPackedRgbFormatGivesTheBgrPathsColours) {
    // How a pixel lies in memory: `bytes` is its length, and b, g, r and extra are byte offsets
    // within it. ARGB, for instance, has its alpha at 0, red at 1, green at 2 and blue at 3. An
    // `extra` of -1 says that there is no fourth byte.
    struct Format {
        const char* name;
        int bytes, b, g, r, extra;
    };
    const Format formats[] = {
        {"RGB", 3, 2, 1, 0, -1}, {"BGRx", 4, 0, 1, 2, 3}, {"BGRA", 4, 0, 1, 2, 3},
        {"RGBx", 4, 2, 1, 0, 3}, {"RGBA", 4, 2, 1, 0, 3}, {"xRGB", 4, 3, 2, 1, 0},
        {"ARGB", 4, 3, 2, 1, 0}, {"xBGR", 4, 1, 2, 3, 0}, {"ABGR", 4, 1, 2, 3, 0}};
    constexpr int kWidth = 35, kHeight = 22;
    const Picture picture = randomPicture(kWidth, kHeight, 12);
    for (const char* effect : {"zkefxlens", "zkefxrain"}) {
        // Given to the lens alone; rain runs at its defaults.
        const Properties properties = {{"refraction", "60"}};
        Harness bgr(effect, std::string(effect) == "zkefxlens" ? properties : Properties{});
        bgr.setCaps(kWidth, kHeight);
        // The same picture three times, but three expected frames: an effect with state may treat
        // each differently, so frame n of a format is compared with frame n here.
        const std::vector<Picture> expected = bgr.push(std::vector<Picture>(3, picture));
        for (const Format& f : formats) {
            SCOPED_TRACE(std::string(effect) + " " + f.name);
            Harness h(effect, std::string(effect) == "zkefxlens" ? properties : Properties{});
            gst_harness_set_src_caps_str(h.get(), ("video/x-raw,format=" + std::string(f.name) +
                                                   ",width=" + std::to_string(kWidth) + ",height=" +
                                                   std::to_string(kHeight) + ",framerate=25/1")
                                                      .c_str());
            // Rounding matters only for the 3-byte format: 35 pixels make 105 bytes and a stride
            // of 108, while 4-byte pixels make 140, already a multiple of 4.
            const size_t stride = GST_ROUND_UP_4(kWidth * f.bytes);
            for (int frame = 0; frame < 3; ++frame) {
                GstBuffer* in = gst_buffer_new_allocate(nullptr, stride * kHeight, nullptr);
                GstMapInfo map;
                gst_buffer_map(in, &map, GST_MAP_WRITE);
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        uint8_t* px = map.data + stride * y + f.bytes * x;
                        const uint8_t* rgb = picture.at(x, y);
                        px[f.r] = rgb[0], px[f.g] = rgb[1], px[f.b] = rgb[2];
                        // A value that depends on the position, cut to a byte: at x = 10, y = 3 it
                        // is 331 - 256 = 75. An alpha set to a constant or moved to another pixel
                        // is thus noticed.
                        if (f.extra >= 0) px[f.extra] = static_cast<uint8_t>(x * 31 + y * 7);
                    }
                gst_buffer_unmap(in, &map);
                GstBuffer* out = gst_harness_push_and_pull(h.get(), in);
                ASSERT_NE(out, nullptr);
                gst_buffer_map(out, &map, GST_MAP_READ);
                int wrong = 0;
                for (int y = 0; y < kHeight; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        const uint8_t* px = map.data + stride * y + f.bytes * x;
                        const uint8_t* rgb = expected[frame].at(x, y);
                        // Mismatches are counted, one per pixel for the colour and one for the
                        // extra byte, so that a broken format gives one message per frame and not
                        // one for each of the 770 pixels.
                        wrong += px[f.r] != rgb[0] || px[f.g] != rgb[1] || px[f.b] != rgb[2];
                        if (f.extra >= 0)
                            wrong += px[f.extra] != static_cast<uint8_t>(x * 31 + y * 7);
                    }
                gst_buffer_unmap(out, &map);
                gst_buffer_unref(out);
                EXPECT_EQ(wrong, 0) << "frame " << frame;
            }
        }
    }
}

// A control binding on a property changes it at each buffer's stream time: the
// frames are those of the values put by hand.
TEST(GstElementTest, ControlBindingsTakeEffectAtEachBuffer) {
    constexpr int kWidth = 48, kHeight = 32;
    const std::vector<Picture> frames = randomFrames(kWidth, kHeight, 3, 31);
    Harness h("zkefxmaze");
    h.setCaps(kWidth, kHeight);
    GstControlSource* source = gst_interpolation_control_source_new();
    // Without interpolation a value holds until the next point in time, so each buffer meets
    // exactly one of the three values.
    g_object_set(source, "mode", GST_INTERPOLATION_MODE_NONE, nullptr);
    GstTimedValueControlSource* timed = GST_TIMED_VALUE_CONTROL_SOURCE(source);
    // Control values run from 0 to 1, and the direct binding maps them onto the property's range.
    // The points lie 40 ms apart, the length of a frame at 25 per second.
    gst_timed_value_control_source_set(timed, 0, 0.1);
    gst_timed_value_control_source_set(timed, 40 * GST_MSECOND, 0.5);
    gst_timed_value_control_source_set(timed, 80 * GST_MSECOND, 0.9);
    ASSERT_TRUE(gst_object_add_control_binding(
        GST_OBJECT(h.element()),
        gst_direct_control_binding_new(GST_OBJECT(h.element()), "divisions", source)));
    // The binding holds its own reference to the source, so the test's can go. `timed` is the same
    // object under another type and needs no unref.
    gst_object_unref(source);
    std::vector<int> seen;
    for (size_t i = 0; i < frames.size(); ++i) {
        GstBuffer* in = bufferOf(frames[i]);
        // The time stamps 0, 40 and 80 ms fall right on the three control points; without them the
        // buffers would have no time at which to look up a value.
        GST_BUFFER_PTS(in) = static_cast<GstClockTime>(i) * 40 * GST_MSECOND;
        GstBuffer* out = gst_harness_push_and_pull(h.get(), in);
        ASSERT_NE(out, nullptr);
        const Picture got = pictureOf(out, kWidth, kHeight);
        gst_buffer_unref(out);
        int divisions = 0;
        // Asking the element which value the binding put saves repeating the mapping and its
        // rounding here. The check is then that a separate element set to this value by hand gives
        // the same frame.
        g_object_get(h.element(), "divisions", &divisions, nullptr);
        seen.push_back(divisions);
        Harness byHand("zkefxmaze", {{"divisions", std::to_string(divisions)}});
        byHand.setCaps(kWidth, kHeight);
        EXPECT_TRUE(byHand.push(frames[i]) == got) << "frame " << i << " divisions " << divisions;
    }
    // If the binding did nothing, the comparisons above would still hold with one value
    // throughout; these two lines rule that out.
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_NE(seen[1], seen[2]);
}

// An application thread changes a property while buffers flow: every frame shows
// one value or the other, whole, and nothing races (the thread sanitizer build).
TEST(GstElementTest, PropertySetFromAnotherThreadWhileBuffersFlow) {
    const TempDir dir;
    // One frame is pushed over and over, so only two outputs are allowed: the one for 4 divisions
    // and the one for 12.
    const std::vector<Picture> frame = randomFrames(40, 30, 1, 4);
    const Picture four = zkefxRender(dir, frame, {"--effect", "maze", "--set", "Divisions=4"})[0];
    const Picture twelve =
        zkefxRender(dir, frame, {"--effect", "maze", "--set", "Divisions=12"})[0];

    Harness h("zkefxmaze", {{"divisions", "4"}});
    h.setCaps(40, 30);
    std::atomic<bool> done{false};
    std::thread app([&] {
        int i = 0;
        while (!done.load()) {
            // Alternates between 4 and 12, starting with 4, the value the element already has. The
            // read below may therefore see nothing else, whichever put came last.
            g_object_set(h.element(), "divisions", (i++ % 2) ? 12 : 4, nullptr);
            gint read = 0;
            g_object_get(h.element(), "divisions", &read, nullptr);
            EXPECT_TRUE(read == 4 || read == 12) << read;
            std::this_thread::yield();
        }
    });
    int fours = 0, twelves = 0;
    for (int i = 0; i < 40; ++i) {
        const Picture out = h.push(frame[0]);
        // Each comparison adds 0 or 1. A frame made partly with one value and partly with the
        // other matches neither and leaves the sum below 40; were the two references equal, the
        // sum would be 80. How the 40 split up is left to the scheduling.
        fours += out == four;
        twelves += out == twelve;
    }
    // Must come before the join, as the thread loops until it sees the flag.
    done = true;
    app.join();
    EXPECT_EQ(fours + twelves, 40);
    // With the other thread gone nobody overwrites this value, so the next frame has to show it.
    g_object_set(h.element(), "divisions", 12, nullptr);
    EXPECT_TRUE(h.push(frame[0]) == twelve);
}

bool hasFlags(GParamSpec* spec, int flags) {
    // True only if all the asked bits are set; a plain `&` would be content with one of them.
    return (spec->flags & flags) == flags;
}

TEST(GstElementTest, ThePluginNamesItsLicenceAuthorsAndOrigin) {
    // The environment has loaded the plugin into the registry, so it can be found by name. The
    // lookup returns a reference, as the factory lookup below does, and each is dropped after use.
    GstPlugin* plugin = gst_registry_find_plugin(gst_registry_get(), "zkefx");
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(gst_plugin_get_license(plugin), "MIT/X11");
    const std::string origin = gst_plugin_get_origin(plugin);
    // rfind from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(origin.rfind("https://", 0), 0u) << origin;
    gst_object_unref(plugin);
    GstElementFactory* factory = gst_element_factory_find("zkefxlens");
    ASSERT_NE(factory, nullptr);
    EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_AUTHOR),
                 "the zkefx authors");
    gst_object_unref(factory);
}

TEST(GstElementTest, ElementsAndPropertiesFollowTheSettingsTables) {
    for (const plugin::PluginFilter& f : plugin::pluginFilters()) {
        const std::string name = "zkefx" + std::string(f.name());
        SCOPED_TRACE(name);
        GstElementFactory* factory = gst_element_factory_find(name.c_str());
        ASSERT_NE(factory, nullptr);
        EXPECT_STREQ(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_KLASS),
                     "Filter/Effect/Video");
        EXPECT_STRNE(gst_element_factory_get_metadata(factory, GST_ELEMENT_METADATA_DESCRIPTION),
                     "");
        // Without a name given, GStreamer makes one up from the type and a counter, which is what
        // the checks below look at.
        GstElement* element = gst_element_factory_create(factory, nullptr);
        // Default instance names: the element name and a number, no doubled prefix.
        gchar* instance = gst_element_get_name(element);
        const std::string instanceName(instance);
        g_free(instance);
        EXPECT_EQ(instanceName.substr(0, name.size()), name);
        // For the lens the name looks like "zkefxlens0": after the element name there must be at
        // least one more character, and the first must be a digit.
        EXPECT_TRUE(instanceName.size() > name.size() &&
                    std::isdigit(static_cast<unsigned char>(instanceName[name.size()])))
            << instanceName;

        GObjectClass* klass = G_OBJECT_GET_CLASS(element);
        const FilterDescriptor& d = f.descriptor();
        for (const SettingDef& s : d.settings) {
            const std::string property = plugin::kebabName(s.property);
            GParamSpec* spec = g_object_class_find_property(klass, property.c_str());
            ASSERT_NE(spec, nullptr) << property;
            // Being controllable is what lets a control binding drive the property, and the
            // mutable-playing flag says that it may be set while buffers flow; other tests here do
            // both.
            EXPECT_TRUE(hasFlags(
                spec, G_PARAM_READWRITE | GST_PARAM_CONTROLLABLE | GST_PARAM_MUTABLE_PLAYING))
                << property;
            // The blurb is the description in the element's own names: no
            // property of the filter by its automation name after the first word.
            const std::string blurb = g_param_spec_get_blurb(spec);
            // For a description of a single word find gives npos, and substr then takes all of it.
            const std::string_view first = s.description.substr(0, s.description.find(' '));
            EXPECT_EQ(blurb.rfind(first, 0), 0u) << blurb;
            for (const SettingDef& other : d.settings)
                for (const char* after : {" ", ".", ")", ","}) {
                    // The leading space keeps the blurb's first word and the tails of longer words
                    // from matching; the character after it keeps out longer names that merely
                    // begin the same.
                    std::string word(" ");
                    word.append(other.property).append(after);
                    EXPECT_EQ(blurb.find(word), std::string::npos) << blurb;
                }
            GValue value = G_VALUE_INIT;
            // Set up with the property's own type, so the getters below read the value without a
            // conversion.
            g_value_init(&value, spec->value_type);
            g_object_get_property(G_OBJECT(element), property.c_str(), &value);
            switch (plugin::shapeOf(s)) {
                case plugin::Shape::Switch:
                    // The table holds numbers; any default other than 0 counts as on.
                    EXPECT_EQ(g_value_get_boolean(&value), s.defaultValue != 0) << property;
                    break;
                case plugin::Shape::Number: {
                    EXPECT_EQ(g_value_get_int(&value), s.defaultValue) << property;
                    // The put's range, or the table's fixed outer range where the
                    // put's range follows the frame.
                    const auto* range = G_PARAM_SPEC_INT(spec);
                    EXPECT_EQ(range->minimum, s.hostRange().lo) << property;
                    EXPECT_EQ(range->maximum, s.hostRange().hi) << property;
                    // For this rule the put's range is fixed in the table, so the property must
                    // have just those limits.
                    if (s.put == PutRule::Range) {
                        EXPECT_EQ(range->minimum, s.lo) << property;
                        EXPECT_EQ(range->maximum, s.hi) << property;
                    }
                    EXPECT_EQ(range->default_value, s.defaultValue) << property;
                    break;
                }
                case plugin::Shape::Choice: {
                    EXPECT_EQ(g_value_get_enum(&value), s.defaultValue) << property;
                    // Plain nicks ("luminance") and readable names from the card.
                    GEnumClass* values = G_PARAM_SPEC_ENUM(spec)->enum_class;
                    const std::vector<EnumConstant> named = plugin::namedChoicesOf(f, s);
                    // Equal counts together with a lookup of each named value mean that the enum
                    // has neither too few entries nor extra ones.
                    ASSERT_EQ(values->n_values, named.size()) << property;
                    for (const EnumConstant& c : named) {
                        const GEnumValue* v = g_enum_get_value(values, c.value);
                        ASSERT_NE(v, nullptr) << property << " " << c.value;
                        EXPECT_EQ(std::string(v->value_nick), c.nick) << property;
                        EXPECT_EQ(std::string(v->value_name), c.title) << property;
                        EXPECT_EQ(
                            std::string(v->value_nick).find_first_of("_ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
                            std::string::npos)
                            << v->value_nick;
                    }
                    break;
                }
                case plugin::Shape::Colour: {
                    // 0xRRGGBB: red in the high byte, where the COLORREF has it low.
                    const uint32_t c = static_cast<uint32_t>(s.defaultValue);
                    // Swaps the outer bytes and leaves green in place: a table value of 0x8000FF
                    // has red FF, green 00 and blue 80, and becomes 0xFF0080.
                    const guint rgb = (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
                    EXPECT_EQ(g_value_get_uint(&value), rgb) << property;
                    char hex[32];
                    // Six lower-case digits with leading zeros, since the blurb is searched for
                    // exactly this text.
                    std::snprintf(hex, sizeof hex, "default 0x%06x", rgb);
                    EXPECT_NE(blurb.find(hex), std::string::npos) << blurb;
                    break;
                }
            }
            g_value_unset(&value);
        }
        // Properties beyond the settings table: `seed` exists exactly where the filter has a
        // generator, `map-location` only on bumpmap, and `n-threads` on every element.
        EXPECT_EQ(g_object_class_find_property(klass, "seed") != nullptr, f.hasGenerator);
        GParamSpec* threads = g_object_class_find_property(klass, "n-threads");
        ASSERT_NE(threads, nullptr);
        EXPECT_EQ(G_PARAM_SPEC_UINT(threads)->default_value, 0u);
        EXPECT_EQ(G_PARAM_SPEC_UINT(threads)->maximum, 256u);
        EXPECT_EQ(g_object_class_find_property(klass, "map-location") != nullptr,
                  f.name() == "bumpmap");
        gst_object_unref(element);
        gst_object_unref(factory);
    }
    // A capital starts a new word, but the one at the very beginning gets no dash before it.
    EXPECT_EQ(plugin::kebabName("EffectAreaEnabled"), "effect-area-enabled");
    EXPECT_EQ(plugin::kebabName("XOffset"), "x-offset");
}

// `zkefx info NAME --gstreamer` lists every property the element has, with the
// default gst-launch-1.0 would write for it and the blurb gst-inspect-1.0 shows.
TEST(GstElementTest, InfoPrintsTheElementsPropertyTable) {
    for (const plugin::PluginFilter& f : plugin::pluginFilters()) {
        const std::string name = "zkefx" + std::string(f.name());
        SCOPED_TRACE(name);
        const CommandResult r =
            runCommand(ZKEFX_BINARY, {"info", std::string(f.name()), "--gstreamer"}, ".");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The output has two kinds of line for a property: a table row with name, type and
        // default, and "name: blurb". A blurb line read as words has the key "name:" with its
        // colon, so it cannot displace the table row.
        std::map<std::string, std::string> defaults, blurbs;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::string property, type, value;
            if (words >> property >> type >> value) defaults.emplace(property, value);
            // Split at the first ": " only; a later one stays part of the blurb.
            if (const size_t colon = line.find(": "); colon != std::string::npos)
                blurbs.emplace(line.substr(0, colon), line.substr(colon + 2));
        }
        GstElement* element = gst_element_factory_make(name.c_str(), nullptr);
        ASSERT_NE(element, nullptr);
        guint count = 0;
        // The list includes inherited properties. The array has to be freed, but the specs in it
        // belong to the class.
        GParamSpec** specs = g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
        for (guint i = 0; i < count; ++i) {
            GParamSpec* spec = specs[i];
            if (spec->owner_type != G_OBJECT_TYPE(element)) continue;  // name, parent, qos
            const std::string property = g_param_spec_get_name(spec);
            // Looking up a property the output does not list yields an empty text, so a property
            // left out of the table is reported as a difference here.
            EXPECT_EQ(blurbs[property], g_param_spec_get_blurb(spec));
            const GValue* value = g_param_spec_get_default_value(spec);
            std::string expected;
            if (G_IS_PARAM_SPEC_ENUM(spec)) {
                // Expects the nick, not the number, as that is the readable form gst-launch-1.0
                // accepts.
                expected =
                    g_enum_get_value(G_PARAM_SPEC_ENUM(spec)->enum_class, g_value_get_enum(value))
                        ->value_nick;
            } else if (G_IS_PARAM_SPEC_STRING(spec)) {
                expected = "(none)";
            } else if (G_IS_PARAM_SPEC_UINT(spec) && G_PARAM_SPEC_UINT(spec)->maximum == 0xFFFFFF) {
                // A colour is an unsigned property like n-threads, and is told apart by its
                // maximum of 0xFFFFFF. n-threads ends at 256 and is therefore expected in decimal
                // below.
                char hex[16];
                std::snprintf(hex, sizeof hex, "0x%06x", g_value_get_uint(value));
                expected = hex;  // a colour
            } else {
                gchar* text = g_strdup_value_contents(value);
                expected = text;
                g_free(text);
                // GLib writes booleans in capitals, the printed table in lower case.
                if (G_IS_PARAM_SPEC_BOOLEAN(spec)) expected = expected == "TRUE" ? "true" : "false";
            }
            EXPECT_EQ(defaults[property], expected) << property;
            // What the table says, gst-launch-1.0 parses back to the default.
            if (!G_IS_PARAM_SPEC_STRING(spec)) {
                // Strings are left out because "(none)" stands for no value and would be parsed as
                // a text. For the others the parsed value is compared by the property's own rule,
                // where 0 means equal.
                GValue parsed = G_VALUE_INIT;
                g_value_init(&parsed, spec->value_type);
                EXPECT_TRUE(gst_value_deserialize(&parsed, defaults[property].c_str())) << property;
                EXPECT_EQ(g_param_values_cmp(spec, &parsed, value), 0) << property;
                g_value_unset(&parsed);
            }
        }
        g_free(specs);
        gst_object_unref(element);
    }
}

// The pipeline of the README, run by gst-launch-1.0 from the build tree.
TEST(GstElementTest, GstLaunchRunsTheElementFromTheBuildTree) {
    if (std::string(GST_LAUNCH_PROGRAM).empty())
        GTEST_SKIP() << "gst-launch-1.0 was not found when the build was configured";
    const TempDir dir;
    std::vector<std::string> env = pluginLoaderEnvironment(false);
    // The program is a separate process and gets none of the setup in GstEnvironment. It finds
    // this plugin in the build folder, keeps its registry in the temporary one, and needs the
    // system's plugins for videotestsrc, videoconvert and filesink.
    env.push_back(std::string("GST_PLUGIN_PATH=") + ZKEFX_GST_PLUGIN_DIR);
    env.push_back("GST_REGISTRY=" + dir.path("registry.bin"));
    env.push_back(std::string("GST_PLUGIN_SYSTEM_PATH_1_0=") + GST_SYSTEM_PLUGIN_DIR);
    const auto launch = [&](const std::string& tail) {
        const std::string source =
            "videotestsrc num-buffers=3 ! video/x-raw,format=BGR,width=33,height=21";
        std::vector<std::string> args = {"-q"};
        std::string pipeline = source + " ! " + tail;
        // gst-launch-1.0 takes the pipeline as words.
        size_t start = 0;
        while (start < pipeline.size()) {
            const size_t end = pipeline.find(' ', start);
            // At the last word `end` is npos, and the huge length that results is cut to what is
            // left of the text; the loop then ends below. The words must be parted by single
            // spaces, as a double one would yield an empty argument.
            args.push_back(pipeline.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        const CommandResult r = runCommand(GST_LAUNCH_PROGRAM, args, dir.dir(), env);
        // Not fatal, so the remaining pipelines still run and report.
        EXPECT_EQ(r.exitCode, 0) << pipeline << "\n" << r.err;
    };
    // The first run stores the source's own frames and the second the same source through the
    // lens. The comparison relies on videotestsrc giving the same pictures in each run.
    launch("filesink location=in.raw");
    launch("zkefxlens refraction=40 ! filesink location=out.raw");
    // Here the element sits between converters and must agree on a format with both; of the result
    // only the picture's width is checked.
    launch("videoconvert ! zkefxlens ! videoconvert ! avenc_png ! filesink location=lens.png");

    std::ifstream in(dir.path("in.raw"), std::ios::binary),
        out(dir.path("out.raw"), std::ios::binary);
    const std::string inBytes((std::istreambuf_iterator<char>(in)), {});
    const std::string outBytes((std::istreambuf_iterator<char>(out)), {});
    // A row of 33 pixels is 99 bytes, 100 with the filler, so a frame has 2100 bytes and each file
    // must have 6300.
    const size_t stride = GST_ROUND_UP_4(33 * 3), frameBytes = stride * 21;
    ASSERT_EQ(inBytes.size(), 3 * frameBytes);
    ASSERT_EQ(outBytes.size(), 3 * frameBytes);
    std::vector<Picture> frames, got;
    for (size_t i = 0; i < 3; ++i) {
        for (const auto* bytes : {&inBytes, &outBytes}) {
            // Copies one frame's bytes out of the file into a buffer, so that pictureOf can drop
            // the filler and swap the colours as it does for harness output.
            GstBuffer* b = gst_buffer_new_memdup(bytes->data() + i * frameBytes, frameBytes);
            (bytes == &inBytes ? frames : got).push_back(pictureOf(b, 33, 21));
            gst_buffer_unref(b);
        }
    }
    // The frames read back from in.raw are the input of the reference render, so both sides start
    // from what the pipeline's source really produced.
    expectFramesEqual(got, zkefxRender(dir, frames, {"--effect", "lens", "--set", "Refraction=40"}),
                      frames);
    EXPECT_EQ(readPicture(dir.path("lens.png")).width, 33);
}

}  // namespace
}  // namespace zk::test
