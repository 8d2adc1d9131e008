// What a render keeps of a real file: its other streams, its cut, its frame
// times, its orientation, and the encoder settings asked for. The inputs are
// made by the ffmpeg command; the outputs are read back with libavformat.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <tuple>

#include "command.h"
#include "media_files.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace zk::test {
namespace {

namespace fs = std::filesystem;

// Runs the command on small inputs and checks its outputs by demuxing them again, mostly against
// facts read from the input in the same way. The ffmpeg program makes the inputs once into a
// static folder that the tests share, and remuxTurned() derives the rotated ones from upright.mp4.
// Each test renders into a folder of its own, which is also the command's working directory, so a
// bare output name lands where path() looks for it. probe() copies what it finds into plain
// values, so files can be compared after their FFmpeg contexts are closed. check() turns a
// negative FFmpeg return code into an exception, which fails the test or the suite's setup.
void check(int rc, const std::string& what) {
    if (rc < 0) throw std::runtime_error(what + " failed: " + std::to_string(rc));
}

// times and sizes can't be paired by index: times is sorted and leaves out packets without a pts,
// while sizes has an entry for every packet in the order read.
struct StreamFacts {
    std::string type;   // "video", "audio", ...
    std::string codec;  // FFmpeg's codec name
    AVRational timeBase{0, 1};
    std::vector<double> times;  // every packet's pts in seconds, in presentation order
    std::vector<int> sizes;     // every packet's size, in file order
    // Empty when the stream has no display matrix, which is not the same as a matrix of 0 degrees.
    std::optional<double> rotation;
    std::map<std::string, std::string> tags;
    bool internal = false;  // read by the demuxer itself, as an MP4's chapter track
};

// streams[i] must describe the file's stream i, because probe() files each packet under its
// stream_index.
struct FileFacts {
    std::vector<StreamFacts> streams;
    std::map<std::string, std::string> metadata;
    size_t chapters = 0;

    // Gives a pointer into this object, or null when no stream has the type. Calling it on a
    // temporary, as in probe(...).first("audio")->sizes, works only until the end of that full
    // expression; to keep the pointer or a reference, store the FileFacts first.
    const StreamFacts* first(const std::string& type) const {
        for (const StreamFacts& s : streams)
            if (s.type == type) return &s;
        return nullptr;
    }
    // Leaves out the demuxer's internal tracks, so a chapter track that the MP4 muxer adds by
    // itself does not have to appear in the expected lists.
    std::vector<std::string> codecs() const {
        std::vector<std::string> names;
        for (const StreamFacts& s : streams)
            if (!s.internal) names.push_back(s.type + ":" + s.codec);
        return names;
    }
};

// Makes one pass over the stream headers and then one over all packets. The frames are not decoded
// to images here; probeVideo() and readPicture() serve the tests that need those.
FileFacts probe(const std::string& path) {
    AVFormatContext* format = nullptr;
    check(avformat_open_input(&format, path.c_str(), nullptr, nullptr), "open " + path);
    check(avformat_find_stream_info(format, nullptr), "stream info");
    FileFacts facts;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        const AVStream* st = format->streams[i];
        StreamFacts s;
        // The type name is null for a type FFmpeg doesn't know, and a std::string must not be
        // built from null.
        const char* type = av_get_media_type_string(st->codecpar->codec_type);
        s.type = type ? type : "unknown";
        // A track of no FFmpeg codec (a QuickTime timecode) by its tag.
        char fourcc[AV_FOURCC_MAX_STRING_SIZE] = {};
        // The timecode track of talk.mp4 has no codec id, so its tag is used and codecs() lists it
        // as "data:tmcd". av_fourcc_make_string writes into the local buffer, and the assignment
        // copies the text out before the buffer goes away.
        s.codec = st->codecpar->codec_id != AV_CODEC_ID_NONE
                      ? avcodec_get_name(st->codecpar->codec_id)
                      : av_fourcc_make_string(fourcc, st->codecpar->codec_tag);
        s.timeBase = st->time_base;
        s.internal = st->discard == AVDISCARD_ALL;
        size_t size = 0;
        // The matrix still belongs to the stream, so only the angle is kept.
        // av_display_rotation_get counts degrees counterclockwise.
        if (const uint8_t* m = av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size))
            s.rotation = av_display_rotation_get(reinterpret_cast<const int32_t*>(m));
        const AVDictionaryEntry* tag = nullptr;
        // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous
        // entry back moves on to the next one, so the loop visits the whole dictionary and ends on
        // null.
        while ((tag = av_dict_get(st->metadata, "", tag, AV_DICT_IGNORE_SUFFIX)))
            s.tags[tag->key] = tag->value;
        facts.streams.push_back(s);
    }
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(format->metadata, "", e, AV_DICT_IGNORE_SUFFIX)))
        facts.metadata[e->key] = e->value;
    facts.chapters = format->nb_chapters;
    AVPacket* packet = av_packet_alloc();
    // Both the end of the file and a read error end this loop, so a damaged file shows up as too
    // few packets and not as an exception.
    while (av_read_frame(format, packet) >= 0) {
        StreamFacts& s = facts.streams[packet->stream_index];
        // A pts counts ticks of the stream's time base: 512 ticks of 1/12800 are 0.04 s.
        if (packet->pts != AV_NOPTS_VALUE) s.times.push_back(packet->pts * av_q2d(s.timeBase));
        s.sizes.push_back(packet->size);
        // The packet is reused, so its data must be released before the next read.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    // Packets come in decoding order, where B-frames make the pts jump back and forth. Once
    // sorted, front() is the first time shown and back() the last, which the tests rely on.
    for (StreamFacts& s : facts.streams) std::sort(s.times.begin(), s.times.end());
    return facts;
}

// Copies `from` into `to` with a display matrix, as phones store their
// orientation: the one av_display_rotation_set makes for `degrees`.
void remuxTurned(const std::string& from, const std::string& to, double degrees) {
    AVFormatContext* in = nullptr;
    AVFormatContext* out = nullptr;
    check(avformat_open_input(&in, from.c_str(), nullptr, nullptr), "open");
    check(avformat_find_stream_info(in, nullptr), "stream info");
    check(avformat_alloc_output_context2(&out, nullptr, nullptr, to.c_str()), "muxer");
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* o = avformat_new_stream(out, nullptr);
        check(avcodec_parameters_copy(o->codecpar, in->streams[i]->codecpar), "parameters");
        // A tag copied from the input's container may be one the output's muxer refuses; 0 lets
        // the muxer choose its own.
        o->codecpar->codec_tag = 0;
        // Only a wish: avformat_write_header may replace it with a time base the format prefers,
        // which is why the packets are rescaled to the value found in the stream afterwards.
        o->time_base = in->streams[i]->time_base;
        if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            // The side data has to be on the stream before the header is written. It is owned by
            // the stream and holds the nine 32-bit numbers of a 3x3 matrix.
            auto* m = reinterpret_cast<int32_t*>(
                av_stream_new_side_data(o, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
            // av_display_rotation_set counts clockwise while av_display_rotation_get counts
            // counterclockwise, so a file made with -90 reads back as 90.
            av_display_rotation_set(m, degrees);
        }
    }
    check(avio_open(&out->pb, to.c_str(), AVIO_FLAG_WRITE), "create");
    check(avformat_write_header(out, nullptr), "header");
    AVPacket* p = av_packet_alloc();
    while (av_read_frame(in, p) >= 0) {
        // The output's time base is final only after avformat_write_header, so this can't be
        // worked out before the loop.
        av_packet_rescale_ts(p, in->streams[p->stream_index]->time_base,
                             out->streams[p->stream_index]->time_base);
        // The byte position describes the input file and means nothing in the output; -1 marks it
        // as unknown.
        p->pos = -1;
        // Takes over the packet's reference and leaves the packet blank, so the loop needs no
        // av_packet_unref.
        check(av_interleaved_write_frame(out, p), "write");
    }
    // An MP4 gets its index here, so the trailer must be written while the output is still open.
    check(av_write_trailer(out), "trailer");
    av_packet_free(&p);
    // avformat_free_context does not close a file opened with avio_open, so it is closed first,
    // while out->pb can still be reached.
    avio_closep(&out->pb);
    avformat_free_context(out);
    avformat_close_input(&in);
}

// Turns a picture a quarter counterclockwise.
Picture turnedCounterclockwise(const Picture& in) {
    // Width and height change places. Output pixel (x, y) comes from input pixel (width - 1 - y,
    // x): for a 64x48 input the output is 48x64, its top left pixel is the input's top right (63,
    // 0), and its bottom left pixel (0, 63) is the input's top left (0, 0).
    Picture out{in.height, in.width, std::vector<uint8_t>(in.rgb.size())};
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            std::copy_n(in.at(in.width - 1 - y, x), 3, out.at(x, y));
    return out;
}

class MediaStreamsTest : public ::testing::Test {
  protected:
    // The inputs, made once for every test: 160x120 pictures at 25 frames per
    // second with a 440 Hz tone.
    static void SetUpTestSuite() {
        ffmpeg_ = FFMPEG_PROGRAM;
        std::string pattern = (fs::temp_directory_path() / "zkefx-media-XXXXXX").string();
        // mkdtemp writes the name it chose over the X's, so afterwards the pattern is the folder's
        // path.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        inputs_ = pattern;
        // Without ffmpeg no inputs are made and SetUp() skips each test. The folder already exists
        // by now, so TearDownTestSuite() has something to remove in either case.
        if (ffmpeg_.empty()) return;
        const std::vector<std::string> picture = {"-f", "lavfi", "-i",
                                                  "testsrc2=size=160x120:rate=25"};
        const std::vector<std::string> tone = {"-f", "lavfi", "-i",
                                               "sine=frequency=440:sample_rate=48000"};
        // One chapter from 0 to 1500 ticks of 1/1000 s, so 1.5 s long, and the title "Talk"; the
        // stream test looks for both in the rendered file.
        std::ofstream(inputs_ / "chapters.txt")
            << ";FFMETADATA1\ntitle=Talk\n[CHAPTER]\n"
               "TIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=One\n";
        std::ofstream(inputs_ / "words.srt") << "1\n00:00:00,500 --> 00:00:01,500\nHello\n";
        std::ofstream(inputs_ / "font.ttf") << "not really a font";
        // chapters.txt is the third input, hence index 2 for -map_metadata. -timecode adds the
        // tmcd data track, and 3 s at 25 frames per second leave room for a cut of one second that
        // starts at 1.3 s.
        make({picture,
              tone,
              {"-i", "chapters.txt", "-map", "0", "-map", "1", "-map_metadata", "2", "-t", "3",
               "-c:v", "libx264", "-g", "25", "-c:a", "aac", "-timecode", "01:00:00:00",
               "talk.mp4"}});
        // The -map order fixes the stream numbers that the expected notes quote: 0 video, 1 audio,
        // 2 subtitle, with the attached font after them as 3. Matroska needs a mimetype for an
        // attachment, so one is given even though the font's bytes are not real.
        make({picture,
              tone,
              {"-i",      "words.srt", "-map",          "0",
               "-map",    "1",         "-map",          "2",
               "-t",      "2",         "-c:v",          "libx264",
               "-c:a",    "pcm_s16le", "-c:s",          "srt",
               "-attach", "font.ttf",  "-metadata:s:t", "mimetype=application/x-truetype-font",
               "talk.mkv"}});
        make({picture, tone, {"-t", "1", "-c:v", "libx264", "-c:a", "aac", "talk.ts"}});
        // Ten frames 40 ms apart, then ten 100 ms apart.
        make({picture,
              {"-frames:v", "20", "-vf", "settb=1/1000,setpts='N*40+if(gte(N,10),(N-10)*60,0)'",
               "-fps_mode", "passthrough", "-c:v", "libx264", "-bf", "0", "vfr.mp4"}});
        // -qp 0 makes x264 lossless and yuv444p keeps the colour of every pixel, so a turned
        // picture can be compared byte for byte with one turned in memory. With halved colour
        // planes or lossy coding the test would need a tolerance.
        make({{"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "3", "-c:v",
               "libx264", "-qp", "0", "-pix_fmt", "yuv444p", "upright.mp4"}});
        // Read back from the MP4, the matrix of -90 degrees turns the picture a
        // quarter counterclockwise, as the ffmpeg command shows it; 180 turns it
        // half round, 90 a quarter clockwise.
        for (const auto& [name, degrees] : std::vector<std::pair<std::string, double>>{
                 {"turned.mp4", -90}, {"turned180.mp4", 180}, {"turned270.mp4", 90}})
            remuxTurned((inputs_ / "upright.mp4").string(), (inputs_ / name).string(), degrees);
    }
    static void TearDownTestSuite() { fs::remove_all(inputs_); }

    // Joins the parts into one ffmpeg command line. Their order matters, since ffmpeg applies
    // options to the file named after them: inputs first, then the output's options, then its
    // name. It runs in the inputs folder, which is where the bare file names are found and
    // written.
    static void make(const std::vector<std::vector<std::string>>& parts) {
        std::vector<std::string> args = {"-v", "error", "-y"};
        for (const auto& part : parts) args.insert(args.end(), part.begin(), part.end());
        const CommandResult r = runCommand(ffmpeg_, args, inputs_.string());
        if (r.exitCode != 0) throw std::runtime_error("ffmpeg failed: " + r.err);
    }

    // The skip comes before dir_ is set, and googletest still calls TearDown() after a skip, so
    // TearDown() has to cope with an empty dir_.
    void SetUp() override {
        if (ffmpeg_.empty()) GTEST_SKIP() << "the ffmpeg command is not installed";
        std::string pattern = (fs::temp_directory_path() / "zkefx-media-out-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }

    static std::string input(const std::string& name) { return (inputs_ / name).string(); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // The configuration folder points into the test's own folder, so settings of the user who runs
    // the tests can't change a result.
    CommandResult zkefx(const std::vector<std::string>& args) const {
        // The sanitizer builds' leak check skips what encoder libraries keep.
        return runCommand(
            ZKEFX_BINARY, args, dir_.string(),
            {"XDG_CONFIG_HOME=" + dir_.string(),
             std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") + LSAN_SUPPRESSIONS});
    }
    // A render of `in` through Lens into `out`, with `extra` arguments.
    CommandResult render(const std::string& in, const std::string& out,
                         const std::vector<std::string>& extra = {}) const {
        // The input is given as a full path because the command runs in dir_; the output stays as
        // it is and so ends up there.
        std::vector<std::string> args = {"render", "--effect", "lens", "-i", input(in), "-o", out};
        args.insert(args.end(), extra.begin(), extra.end());
        return zkefx(args);
    }

    static inline std::string ffmpeg_;
    static inline fs::path inputs_;
    fs::path dir_;
};

// The expected streams are compared in order and in full, so a stream too many fails as well as
// one that is missing.
TEST_F(MediaStreamsTest, EveryStreamIsCopiedConvertedOrDroppedWithANote) {
    struct Case {
        std::string input, output;
        std::vector<std::string> extra;
        std::vector<std::string> streams;  // type:codec of the output, in order
        std::vector<std::string> notes;    // each said on standard error (none: silent)
    };
    const std::vector<Case> cases = {
        {"talk.mp4", "out.mp4", {}, {"video:h264", "audio:aac", "data:tmcd"}, {}},
        {"talk.mkv",
         "out.mkv",
         {},
         {"video:h264", "audio:pcm_s16le", "subtitle:subrip", "attachment:ttf"},
         {}},
        {"talk.mkv",
         "out.mp4",
         {},
         {"video:h264", "audio:aac", "subtitle:mov_text"},
         {"audio stream 1 (pcm_s16le) re-encoded as aac",
          "subtitle stream 2 (subrip) re-encoded as mov_text",
          "cannot hold the attachment stream 3 (ttf): dropped"}},
        {"talk.mp4",
         "out.webm",
         {"--codec", "libvpx-vp9", "--encoder-option", "deadline=realtime", "--encoder-option",
          "cpu-used=8"},
         {"video:vp9", "audio:opus"},
         {"audio stream 1 (aac) re-encoded as opus"}},
        {"talk.mkv", "out.mkv", {"--no-audio", "--no-subtitles", "--no-data"}, {"video:h264"}, {}},
        {"talk.mp4", "out.y4m", {}, {"video:rawvideo"}, {"cannot hold the audio stream 1 (aac)"}},
    };
    // out.mp4 and out.mkv are each written by two rows, so the later render also has to replace an
    // existing file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input + " -> " + c.output);
        const CommandResult r = render(c.input, c.output, c.extra);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(probe(path(c.output)).codecs(), c.streams);
        for (const std::string& n : c.notes) EXPECT_NE(r.err.find(n), std::string::npos) << r.err;
        // A row with notes allows further messages beside them; only a row without notes demands
        // complete silence. Streams switched off by --no-audio, --no-subtitles or --no-data must
        // therefore go without a word.
        if (c.notes.empty()) {
            EXPECT_EQ(r.err, "");
        }
    }

    // Copied sound is the input's packets; the title, the chapters and the
    // timecode come along.
    const FileFacts in = probe(input("talk.mp4"));
    // Rendered again because the table last made out.mp4 from talk.mkv.
    ASSERT_EQ(render("talk.mp4", "out.mp4").exitCode, 0);
    // Sound that was encoded again would hardly give the same size for every packet, so equal
    // lists stand for copied packets.
    EXPECT_EQ(probe(path("out.mp4")).first("audio")->sizes, in.first("audio")->sizes);
    EXPECT_EQ(probe(path("out.mp4")).metadata["title"], "Talk");
    EXPECT_EQ(probe(path("out.mp4")).chapters, 1u);
    EXPECT_EQ(probe(path("out.mp4")).first("video")->tags.at("timecode"), "01:00:00:00");

    // Numbered pictures have no sound, and say nothing about it.
    const CommandResult numbered = render("talk.mp4", "frame_%03d.png", {"--frames", "2"});
    EXPECT_EQ(numbered.exitCode, 0);
    EXPECT_EQ(numbered.err, "");
    EXPECT_TRUE(fs::exists(path("frame_002.png")));
}

TEST_F(MediaStreamsTest, ACutKeepsTheSoundInStepWithThePicture) {
    // An AAC packet holds 1024 samples, about 21.3 ms at 48 kHz. Copied sound can only be cut
    // between packets, so the checks below allow for one or two of them.
    const double audioFrame = 1024.0 / 48000;
    struct Cut {
        std::string input, output, start;
    };
    // Each cut starts between two pictures (at 25 per second) and holds 25.
    for (const Cut& c : std::vector<Cut>{{"talk.mp4", "cut.mp4", "1.3"},
                                         {"talk.mp4", "cut.mp4", "00:00:01.300"},
                                         {"talk.mkv", "cut.mkv", "0:00.5"}}) {
        // Pictures are 40 ms apart, so 1.3 s lies halfway between pictures 32 and 33. The second
        // from 1.3 to 2.3 holds pictures 33 (1.32 s) to 57 (2.28 s), which are 25; from 0.5 s they
        // are pictures 13 to 37.
        SCOPED_TRACE(c.input + " --start " + c.start);
        const CommandResult r = render(c.input, c.output, {"--start", c.start, "--duration", "1"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const FileFacts cut = probe(path(c.output));
        // References into cut, which has to stay alive as long as they are used.
        const StreamFacts& video = *cut.first("video");
        const StreamFacts& audio = *cut.first("audio");
        ASSERT_EQ(video.times.size(), 25u);
        EXPECT_DOUBLE_EQ(video.times.front(), 0.0);
        EXPECT_NEAR(audio.times.front(), video.times.front(), audioFrame);
        // The times are packet starts: the last one must begin before the cut's end at 1.0 s, but
        // no more than two packets before it, so after about 0.957 s.
        EXPECT_LT(audio.times.back(), 1.0);
        EXPECT_GT(audio.times.back(), 1.0 - 2 * audioFrame);
    }
    // A number of frames ends the sound with the last picture.
    ASSERT_EQ(render("talk.mp4", "short.mp4", {"--frames", "10"}).exitCode, 0);
    const FileFacts shortened = probe(path("short.mp4"));
    EXPECT_EQ(shortened.first("video")->times.size(), 10u);
    // Ten pictures of 40 ms end at 0.4 s, so the last sound packet has to start between about
    // 0.357 and 0.4 s.
    EXPECT_LT(shortened.first("audio")->times.back(), 0.4);
    EXPECT_GT(shortened.first("audio")->times.back(), 0.4 - 2 * audioFrame);

    // Values that can't be read or make no sense are usage errors with exit code 2, and the
    // message has to quote the value.
    for (const auto& [option, value] : std::vector<std::pair<std::string, std::string>>{
             {"--start", "soon"}, {"--start", "-1"}, {"--duration", "0"}, {"--duration", "1:xx"}}) {
        const CommandResult bad = render("talk.mp4", "bad.mp4", {option, value});
        EXPECT_EQ(bad.exitCode, 2) << option << " " << value;
        EXPECT_NE(bad.err.find(value), std::string::npos) << bad.err;
    }
    // There is no -i here, so --start has no input to cut and counts as a usage error.
    EXPECT_EQ(zkefx({"render", "--effect", "lens", "-o", "clip.mp4", "--start", "1"}).exitCode, 2);
    // 10 s is a valid time but lies past the end of the 3 s input. That shows only while
    // rendering, so the exit code is 1 and not 2, and no output may be left behind.
    const CommandResult late = render("talk.mp4", "late.mp4", {"--start", "10"});
    EXPECT_EQ(late.exitCode, 1);
    EXPECT_NE(late.err.find("no video frame"), std::string::npos) << late.err;
    EXPECT_FALSE(fs::exists(path("late.mp4")));
}

// Frame 19 of vfr.mp4 is at 19 * 40 + 9 * 60 = 1300 ms. At a constant 25 frames per second it
// would come out at 760 ms, far outside the tolerance of half a millisecond.
TEST_F(MediaStreamsTest, EveryFrameKeepsItsOwnTime) {
    const FileFacts in = probe(input("vfr.mp4"));
    for (const std::string out : {"vfr.mp4", "vfr.mkv"}) {
        SCOPED_TRACE(out);
        ASSERT_EQ(render("vfr.mp4", out).exitCode, 0);
        const FileFacts facts = probe(path(out));
        const std::vector<double>& got = facts.first("video")->times;
        const std::vector<double>& want = in.first("video")->times;
        ASSERT_EQ(got.size(), want.size());
        for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 0.0005) << i;
    }
    // MP4 takes the input's time base; Matroska has its own.
    EXPECT_EQ(
        av_cmp_q(probe(path("vfr.mp4")).first("video")->timeBase, in.first("video")->timeBase), 0);

    // A transport stream starts late (1.4 s); as with ffmpeg, every stream of
    // the output counts from the input's first time, so the sound stays in step.
    const FileFacts ts = probe(input("talk.ts"));
    // The earlier of the two streams is the zero point. Moving each stream to its own zero would
    // hide the offset between sound and picture that the checks below look for.
    const double first =
        std::min(ts.first("video")->times.front(), ts.first("audio")->times.front());
    // Guards the test itself: if the input started near zero, the checks below would pass without
    // any shift being made.
    ASSERT_GT(first, 1.0);
    ASSERT_EQ(render("talk.ts", "from-ts.mp4").exitCode, 0);
    const FileFacts out = probe(path("from-ts.mp4"));
    EXPECT_NEAR(out.first("video")->times.front(), ts.first("video")->times.front() - first, 0.001);
    EXPECT_NEAR(out.first("audio")->times.front(), ts.first("audio")->times.front() - first, 0.001);
}

TEST_F(MediaStreamsTest, PicturesAreTurnedAsTheDisplayMatrixShowsThem) {
    // With Enabled=0 the effect should leave the pixels alone, which the exact comparisons below
    // need: a lens drawn after the turn would not match a turned copy of the upright picture.
    const std::vector<std::string> asStored = {"--set", "Enabled=0", "--frames", "1"};
    ASSERT_EQ(render("upright.mp4", "upright.png", asStored).exitCode, 0);
    ASSERT_EQ(render("turned.mp4", "turned.png", asStored).exitCode, 0);
    const Picture upright = readPicture(path("upright.png"));
    // Confirms that the input really carries a matrix; it was made with -90, which reads back as
    // 90.
    ASSERT_EQ(probe(input("turned.mp4")).first("video")->rotation, std::optional<double>(90));
    EXPECT_EQ(readPicture(path("turned.png")), turnedCounterclockwise(upright));
    ASSERT_EQ(render("turned180.mp4", "turned180.png", asStored).exitCode, 0);
    EXPECT_EQ(readPicture(path("turned180.png")),
              turnedCounterclockwise(turnedCounterclockwise(upright)));
    ASSERT_EQ(render("turned270.mp4", "turned270.png", asStored).exitCode, 0);
    // Three quarter turns counterclockwise equal one clockwise, so a single helper covers every
    // angle tested.
    EXPECT_EQ(readPicture(path("turned270.png")),
              turnedCounterclockwise(turnedCounterclockwise(turnedCounterclockwise(upright))));

    std::vector<std::string> stored = asStored;
    // All the turned files hold the packets of upright.mp4, so without the rotation the result
    // must equal the upright picture.
    stored.push_back("--no-autorotate");
    ASSERT_EQ(render("turned.mp4", "stored.png", stored).exitCode, 0);
    EXPECT_EQ(readPicture(path("stored.png")), upright);

    // A turned video has no matrix left; one read as stored keeps it for players.
    ASSERT_EQ(render("turned.mp4", "turned.mp4").exitCode, 0);
    // The pixels are already turned; a matrix left in place would make players turn them a second
    // time.
    EXPECT_FALSE(probe(path("turned.mp4")).first("video")->rotation);
    ASSERT_EQ(render("turned.mp4", "stored.mp4", {"--no-autorotate"}).exitCode, 0);
    EXPECT_EQ(probe(path("stored.mp4")).first("video")->rotation, std::optional<double>(90));
}

TEST_F(MediaStreamsTest, EncoderOptionsAreFFmpegs) {
    // An encoder by name gets the pixel format ffmpeg would give it.
    for (const auto& [codec, output, format] :
         std::vector<std::tuple<std::string, std::string, std::string>>{
             {"ffv1", "lossless.mkv", "yuv420p"},
             {"mjpeg", "jpeg.avi", "yuvj420p"},
             {"prores_ks", "prores.mov", "yuv422p10le"},
             {"libx265", "hevc.mp4", "yuv420p"}}) {
        const CommandResult r = render("talk.mp4", output, {"--codec", codec, "--frames", "3"});
        ASSERT_EQ(r.exitCode, 0) << codec << ": " << r.err;
        EXPECT_EQ(r.err, "") << codec;  // libx265 keeps its report to itself
        // Encoder and codec names differ, as with libx265 and hevc, so the expected name is looked
        // up through the encoder's codec id.
        EXPECT_EQ(probe(path(output)).first("video")->codec,
                  avcodec_get_name(avcodec_find_encoder_by_name(codec.c_str())->id));
        EXPECT_EQ(probeVideo(path(output)).pixelFormat, format) << codec;
    }
    // Of these options only the pixel format is read back; for the rest the test shows that they
    // are accepted together.
    const CommandResult tuned =
        render("talk.mp4", "tuned.mp4",
               {"--crf", "30", "--preset", "ultrafast", "--pix-fmt", "yuv444p", "--threads", "1",
                "--encoder-option", "g=5", "--frames", "3"});
    ASSERT_EQ(tuned.exitCode, 0) << tuned.err;
    EXPECT_EQ(probeVideo(path("tuned.mp4")).pixelFormat, "yuv444p");
    ASSERT_EQ(render("talk.mp4", "rate.mp4", {"--bitrate", "100k", "--frames", "3"}).exitCode, 0);

    struct Bad {
        std::vector<std::string> args;
        std::string message;
    };
    // Covers unknown names, an encoder that isn't for video, a malformed option, and options or
    // formats that exist but not for the chosen encoder.
    for (const Bad& bad : std::vector<Bad>{
             {{"--codec", "nosuch"}, "nosuch"},
             {{"--codec", "aac"}, "not a video encoder"},
             {{"--pix-fmt", "nosuch"}, "nosuch"},
             {{"--encoder-option", "nosuch=1"}, "has no option nosuch"},
             {{"--encoder-option", "=1"}, "KEY=VALUE"},
             {{"--codec", "mpeg4", "--crf", "20"}, "has no option crf"},
             {{"--codec", "libx264", "--pix-fmt", "pal8"}, "does not take"},
         }) {
        const CommandResult r = render("talk.mp4", "bad.mp4", bad.args);
        EXPECT_EQ(r.exitCode, 2) << bad.message << ": " << r.err;
        EXPECT_NE(r.err.find(bad.message), std::string::npos) << r.err;
        // A refused render must not leave even an empty file behind.
        EXPECT_FALSE(fs::exists(path("bad.mp4")));
    }
    // A still picture has no use for --crf, and the option is refused instead of being ignored.
    const CommandResult image = render("talk.mp4", "still.png", {"--crf", "20"});
    EXPECT_EQ(image.exitCode, 2);

    const CommandResult version = zkefx({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_NE(version.out.find("zkefx "), std::string::npos);
    EXPECT_NE(version.out.find("libavcodec "), std::string::npos);
}

}  // namespace
}  // namespace zk::test
