// The stream record: version text, stream order, unchecked loads, short and
// failing streams.
#include "filters/stores/stream_store.h"

#include <vector>

#include "effects/maze/maze_effect.h"
#include "tests/filters/stores/store_fixture.h"

namespace zk::test {
namespace {

// Exercises the stream record, a UTF-16 version text followed by little-endian 32-bit slots, by
// saving to and loading from in-memory streams. The helpers build the two parts as bytes and join
// them, so a test can cut, damage or extend a record at an exact offset. A wrapper stream refuses
// transfers past a byte limit, to show how failures travel back to the caller. Loads that fail are
// expected to leave the effect as it was.
std::vector<uint8_t> utf16(std::u16string_view text) {
    std::vector<uint8_t> bytes;
    for (char16_t c : text) {
        bytes.push_back(static_cast<uint8_t>(c));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    return bytes;
}

std::vector<uint8_t> slots(std::initializer_list<int32_t> values) {
    std::vector<uint8_t> bytes;
    for (int32_t v : values)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> shift));
    return bytes;
}

std::vector<uint8_t> concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A stream that answers `failure` once `limit` bytes have passed.
class FailingStream : public ByteStream {
  public:
    FailingStream(std::vector<uint8_t> bytes, size_t limit, HRESULT failure)
        : inner_(std::move(bytes)), limit_(limit), failure_(failure) {}
    HRESULT read(void* data, uint32_t count, uint32_t* done) override {
        // A transfer that would cross the limit is refused whole, before any byte moves. With a
        // limit of 24 the version text passes and the first request for record bytes fails,
        // however large that request is.
        if (passed_ + count > limit_) return failure_;
        passed_ += count;
        return inner_.read(data, count, done);
    }
    HRESULT write(const void* data, uint32_t count, uint32_t* done) override {
        if (passed_ + count > limit_) return failure_;
        passed_ += count;
        return inner_.write(data, count, done);
    }

  private:
    MemoryByteStream inner_;
    size_t limit_, passed_ = 0;
    HRESULT failure_;
};

TEST(StreamStore, SaveWritesTheVersionTextThenTheRecordInStreamOrder) {
    TileEffect tile;
    tile.put(kTileHeight, 30);
    tile.put(kTileWidth, 40);
    MemoryByteStream stream;
    EXPECT_EQ(saveToStream(tile, stream), S_OK);
    EXPECT_EQ(stream.bytes(), concat(utf16(u"00000000000 "),
                                     slots({1, 0, 0, 0, 1, 1, 30, 40, 2, kTileDefaultColor})));
    // Twelve characters of version text take 24 bytes; ten tile slots add 40 for 64, and eight
    // maze slots add 32 for 56.
    EXPECT_EQ(streamSizeMax(kTileDescriptor), 64u);
    EXPECT_EQ(streamSizeMax(MazeEffect().descriptor()), 56u);
}

TEST(StreamStore, LoadStoresTheValuesUnchecked) {
    TileEffect tile;
    MemoryByteStream stream(
        concat(utf16(u"00000000000 "), slots({5, -1, -3, 7, 0, -9, 0, 0, 3, 0x7fffffff})));
    int32_t version = -1;
    EXPECT_EQ(loadFromStream(tile, stream, &version), S_OK);
    EXPECT_EQ(version, 0);
    // These are indexed by field, while the record is in stream order with height before width.
    // One list serves both because those two slots hold the same 0.
    const int32_t expected[] = {5, -1, -3, 7, 0, -9, 0, 0, 3, 0x7fffffff};
    for (int f = 0; f < 10; ++f) EXPECT_EQ(tile.get(f), expected[f]) << f;

    MazeEffect maze;
    MemoryByteStream mazeStream(concat(utf16(u"00000000000 "), slots({1, 0, 1, 0, 0, 1, 1, -5})));
    EXPECT_EQ(loadFromStream(maze, mazeStream), S_OK);
    EXPECT_EQ(maze.get(kMazeDivisions), -5);
}

TEST(StreamStore, VersionTextRules) {
    const struct {
        std::u16string_view text;
        HRESULT result;
        int32_t version;
    } cases[] = {
        {u"00000000000 ", S_OK, 0},
        {u"0 ", S_OK, 0},
        {u"-12\t", S_OK, -12},
        {std::u16string_view(u"7\0", 2), S_OK, 7},
        {u"3\r", S_OK, 3},
        {u"3\n", S_OK, 3},
        {u" ", S_OK, 0},
        {u"99999999999999999999 ", S_OK, INT32_MAX},
        {u"12a", VFW_E_INVALID_FILE_FORMAT, 0},
        {u"--1 ", VFW_E_INVALID_FILE_FORMAT, 0},
        {u"+1 ", VFW_E_INVALID_FILE_FORMAT, 0},
        {u"\x0660 ", VFW_E_INVALID_FILE_FORMAT, 0},  // only ASCII digits count
        {u"", VFW_E_INVALID_FILE_FORMAT, 0},
        {u"0000", VFW_E_INVALID_FILE_FORMAT, 0},  // the text ends without its terminator
    };
    for (const auto& c : cases) {
        // A fresh effect for each case has width 20, so the width tells whether the record was
        // applied: 9 after a good text, still 20 after a refused one.
        TileEffect tile;
        std::vector<uint8_t> bytes = utf16(c.text);
        // Only accepted texts get a record behind them. A refused text must be reported as a bad
        // format without one, not as a short read.
        if (c.result == S_OK) bytes = concat(bytes, slots({0, 0, 0, 0, 1, 1, 9, 9, 2, 0}));
        MemoryByteStream stream(bytes);
        // A start value that no case expects, so a version left unwritten on success would show.
        int32_t version = -99;
        EXPECT_EQ(loadFromStream(tile, stream, &version), c.result) << bytes.size();
        if (c.result == S_OK) {
            EXPECT_EQ(version, c.version);
            EXPECT_EQ(tile.get(kTileWidth), 9);
        } else {
            EXPECT_EQ(tile.get(kTileWidth), 20);
        }
    }
    // An odd byte count leaves half a character.
    TileEffect tile;
    MemoryByteStream half(std::vector<uint8_t>{'0', 0, '0'});
    EXPECT_EQ(loadFromStream(tile, half), VFW_E_INVALID_FILE_FORMAT);
}

TEST(StreamStore, AShortRecordChangesNothingAndIsReported) {
    const std::vector<uint8_t> full =
        concat(utf16(u"00000000000 "), slots({0, 1, 5, 5, 9, 9, 3, 3, 4, 1}));
    // The cuts leave no record byte, one byte, four whole slots, and all but the last byte. Even
    // the four complete slots must not reach the effect, so nothing may be stored until the full
    // record has been read.
    for (size_t cut : {24u, 25u, 40u, 63u}) {
        TileEffect tile;
        MemoryByteStream stream(std::vector<uint8_t>(full.begin(), full.begin() + cut));
        EXPECT_EQ(loadFromStream(tile, stream), STG_E_READFAULT) << cut;
        expectSameSettings(TileEffect(), tile);
    }
}

TEST(StreamStore, StreamFailuresArePassedOn) {
    const std::vector<uint8_t> full =
        concat(utf16(u"00000000000 "), slots({0, 1, 5, 5, 9, 9, 3, 3, 4, 1}));
    // The limits fail the first read, one inside the version text, the start of the record and its
    // last byte. The stream's own code must come back each time, not the format or short-read code
    // used for streams that simply end.
    for (size_t limit : {0u, 10u, 24u, 63u}) {
        TileEffect tile;
        FailingStream stream(full, limit, E_ACCESSDENIED);
        EXPECT_EQ(loadFromStream(tile, stream), E_ACCESSDENIED) << limit;
        expectSameSettings(TileEffect(), tile);
    }
    // The same points for a save: before the text, between text and record, and one byte short of
    // the full 64.
    for (size_t limit : {0u, 24u, 63u}) {
        FailingStream stream({}, limit, STG_E_WRITEFAULT);
        EXPECT_EQ(saveToStream(TileEffect(), stream), STG_E_WRITEFAULT) << limit;
    }
}

TEST(StreamStore, RandomBytesNeverLoadPastTheStream) {
    uint32_t state = 1;
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes(state % 80);
        for (auto& b : bytes) {
            // The unsigned arithmetic wraps, so the sequence is the same on each run and a failing
            // round can be repeated. The top byte is used because the low bits of such a generator
            // repeat quickly.
            state = state * 1103515245u + 12345u;
            b = static_cast<uint8_t>(state >> 24);
        }
        // Make some of them start like a version text.
        if (round % 3 == 0 && bytes.size() >= 4)
            bytes[0] = '1', bytes[1] = 0, bytes[2] = ' ', bytes[3] = 0;
        TileEffect tile;
        MemoryByteStream stream(bytes);
        const HRESULT hr = loadFromStream(tile, stream);
        EXPECT_TRUE(hr == S_OK || hr == VFW_E_INVALID_FILE_FORMAT || hr == STG_E_READFAULT) << hr;
        EXPECT_LE(stream.position(), bytes.size());
    }
}

}  // namespace
}  // namespace zk::test
