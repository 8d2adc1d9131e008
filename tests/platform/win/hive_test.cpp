// The hive's text form: what it writes, what it reads back, and what it refuses.
#include "platform/win/hive.h"

#include <gtest/gtest.h>

namespace zk::win {
namespace {

// Copying through the view's iterators keeps embedded NULs, because the length comes from the view
// and not from a terminator.
std::vector<uint8_t> bytesOf(std::string_view s) {
    return {s.begin(), s.end()};
}

// Serializes a hive, parses the text and serializes again. Equal text shows that nothing was lost
// or reordered, and the lookups then check the parsed data itself.
TEST(HiveText, RoundTripsEveryValueKindAndKeepsNameCase) {
    Hive hive;
    auto& key = hive.ensureKey("Software\\Vendor\\Product");
    // Little-endian bytes: 2a 00 00 80 is 0x8000002a, which the text form below writes as
    // dword:8000002a.
    key.set("Count", REG_DWORD, {0x2a, 0, 0, 0x80});
    // The explicit length of 10 takes in the final NUL, where a view made from the literal alone
    // would stop after "end". The name holds a quote and a backslash, both of which need escaping
    // in the text.
    key.set("Quote \"and\\ back", REG_SZ, bytesOf(std::string_view("line\x01\tend\0", 10)));
    key.set("Blob", REG_BINARY, {1, 2, 0xff});
    key.set("Odd", 7, {0x61, 0, 0});
    key.set("ShortDword", REG_DWORD, {1, 2});  // not 4 bytes: kept as hex
    key.set("", REG_BINARY, {});
    hive.ensureKey("Software\\Other");

    const std::string text = hive.serialize();
    EXPECT_NE(text.find("[Software\\Vendor\\Product]\n\"Count\"=dword:8000002a\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\"Blob\"=hex:01,02,ff\n"), std::string::npos);
    EXPECT_NE(text.find("\"Odd\"=hex(7):61,00,00\n"), std::string::npos);

    const auto back = Hive::parse(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->serialize(), text);
    // Lookup ignores case for keys and value names alike, while the stored spelling stays that of
    // the first creation.
    const RegistryKeyData* read = back->findKey("SOFTWARE\\vendor\\PRODUCT");
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->name(), "Product");  // as first created
    ASSERT_NE(read->find("quote \"AND\\ back"), nullptr);
    EXPECT_EQ(read->find("Quote \"and\\ back")->data,
              bytesOf(std::string_view("line\x01\tend\0", 10)));
    EXPECT_EQ(read->find("shortdword")->data, (std::vector<uint8_t>{1, 2}));
    EXPECT_EQ(read->find("")->type, REG_BINARY);
    EXPECT_NE(back->findKey("Software"), nullptr);  // parents exist implicitly
}

TEST(HiveText, ReadsCommentsBlankLinesAndCrLf) {
    const auto hive = Hive::parse("; comment\r\n\r\n  [A\\B]  \r\n \"x\" = dword:1\r\n# other\r\n");
    ASSERT_TRUE(hive);
    // A dword may have fewer than eight digits: "1" becomes the four bytes 01 00 00 00.
    const uint8_t one[4] = {1, 0, 0, 0};
    EXPECT_EQ(hive->findKey("a\\b")->find("X")->data, std::vector<uint8_t>(one, one + 4));
}

TEST(HiveText, RefusesMalformedText) {
    // Most texts open with a valid [A], so that the value line is what gets refused. The last one
    // needs its length of 17 to keep the NUL and the newline; cut at the NUL it would be a valid
    // dword.
    for (const std::string_view text : {
             std::string_view("\"x\"=dword:1\n"),               // value before any key
             std::string_view("[A]\n\"x\"=dword:123456789\n"),  // nine digits
             std::string_view("[A]\n\"x\"=dword:12g\n"),
             std::string_view("[A]\nx=dword:1\n"),    // unquoted name
             std::string_view("[A]\n\"x=dword:1\n"),  // unterminated name
             std::string_view("[A]\n\"x\"=\"bad \\q escape\"\n"),
             std::string_view("[A]\n\"x\"=\"text\" trailing\n"),
             std::string_view("[A]\n\"x\"=hex:1,,2\n"), std::string_view("[A]\n\"x\"=hex(zz):01\n"),
             std::string_view("[A]\n\"x\"=qword:1\n"),
             std::string_view("[A\\\\B]\n"),  // empty component
             std::string_view("[A\n"),
             std::string_view("[A]\n\"x\"=dword:1\0\n", 17),  // binary garbage
         })
        EXPECT_FALSE(Hive::parse(text)) << text;
}

TEST(HiveKeys, EraseTreeRemovesTheKeyAndItsChildrenOnly) {
    Hive hive;
    hive.ensureKey("A\\B\\C");
    // Both siblings begin with the characters "A\B" but are not below it. In byte order a space
    // and '2' come before the backslash, so they sort between "A\B" and "A\B\C", and erasing a
    // plain range or prefix would take them too.
    hive.ensureKey("A\\B2");
    hive.ensureKey("A\\B C");
    EXPECT_TRUE(hive.eraseTree("a\\b"));
    EXPECT_EQ(hive.findKey("A\\B"), nullptr);
    EXPECT_EQ(hive.findKey("A\\B\\C"), nullptr);
    EXPECT_NE(hive.findKey("A\\B2"), nullptr);
    EXPECT_NE(hive.findKey("A\\B C"), nullptr);
    EXPECT_FALSE(hive.eraseTree("A\\B"));
}

}  // namespace
}  // namespace zk::win

namespace zk::win {
namespace {

// Depth counts components, so 3 gives "k\k\k"; a depth of 0 still gives "k".
std::string nestedPath(size_t depth) {
    std::string path = "k";
    for (size_t i = 1; i < depth; ++i) path += "\\k";
    return path;
}

// "[path]" and a line end.
std::string keyLine(const std::string& path) {
    std::string line = "[";
    line += path;
    line += "]\n";
    return line;
}

TEST(HiveLimits, DeepPathsAndLongLinesAreRefusedWithTheirLine) {
    // 50 000 nested keys in one line of 100 KB: every prefix would be a key.
    const std::string deep = "; header\n" + keyLine(nestedPath(50000));
    HiveParseError error;
    EXPECT_FALSE(Hive::parse(deep, &error));
    EXPECT_EQ(error.line, 2u);
    EXPECT_NE(error.reason.find("too deep"), std::string::npos) << error.reason;

    std::string longLine = "[A]\n\"x\"=hex:";
    // The digits alone fill the limit, and the "x"=hex: before them takes the line over it.
    longLine.append(kMaxHiveLineLength, '0').append("\n");
    EXPECT_FALSE(Hive::parse(longLine, &error));
    EXPECT_EQ(error.line, 2u);

    const std::string longName(kMaxKeyNameLength + 1, 'n');
    EXPECT_FALSE(Hive::parse(keyLine(longName)));
    EXPECT_FALSE(Hive::validKeyPath(nestedPath(kMaxKeyDepth + 1)));

    // At the limits the keys are kept, parents included.
    const std::string name(kMaxKeyNameLength, 'n');
    // One text holds both extremes, the deepest path and the longest name, so a limit that is off
    // by one in either makes the whole parse fail.
    const auto hive = Hive::parse(keyLine(nestedPath(kMaxKeyDepth)) + keyLine(name));
    ASSERT_TRUE(hive);
    EXPECT_NE(hive->findKey(nestedPath(kMaxKeyDepth)), nullptr);
    EXPECT_NE(hive->findKey(nestedPath(kMaxKeyDepth / 2)), nullptr);
}

}  // namespace
}  // namespace zk::win
