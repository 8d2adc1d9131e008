/*
 * Checks text conversion between UTF-8 and length-prefixed UTF-16 strings, and the conversion and
 * copying of variants that may hold such strings. The string tests cover lengths, embedded zeros,
 * null and malformed input. The variant tests then convert text and numbers through
 * VariantChangeType, looking at the result code first and the value after it. Ownership runs
 * through both halves: Bstr and Variant hold their own data, while a plain VARIANT here only
 * borrows it.
 */
#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace {

using zk::com::Bstr;
using zk::com::Variant;

TEST(Bstr, RoundTripsTextThroughUtf16) {
    // The samples cover empty text and UTF-8 sequences of one, two, three and four bytes.
    const char* cases[] = {"", "NELM Video EFX Maze Filter", "caf\xC3\xA9", "\xF0\x9F\x8E\xAC reel",
                           "\xE6\xBC\xA2\xE5\xAD\x97"};
    for (const char* text : cases) {
        Bstr s(text);
        ASSERT_NE(s.get(), nullptr) << text;
        EXPECT_EQ(s.utf8(), text);
        EXPECT_EQ(s.get()[SysStringLen(s.get())], u'\0') << "terminated";
        // The byte length leaves out the terminator: four characters give 8, not 10.
        EXPECT_EQ(SysStringByteLen(s.get()), 2 * SysStringLen(s.get()));
    }
    EXPECT_EQ(SysStringLen(Bstr("\xF0\x9F\x8E\xAC").get()), 2u) << "one surrogate pair";
}

TEST(Bstr, KeepsEmbeddedZerosAndTreatsNullAsEmpty) {
    // The zero in the middle would end a scan for a terminator after one character, so the length
    // must come from the stored prefix.
    const OLECHAR raw[] = {u'a', 0, u'b'};
    BSTR s = SysAllocStringLen(raw, 3);
    EXPECT_EQ(SysStringLen(s), 3u);
    EXPECT_EQ(zk::com::bstrView(s), std::u16string_view(raw, 3));
    SysFreeString(s);

    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(zk::com::utf8FromBstr(nullptr), "");
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    SysFreeString(nullptr);
}

TEST(Bstr, ReplacesMalformedUtf8) {
    EXPECT_EQ(zk::com::utf16FromUtf8("a\xFF"
                                     "b"),
              u"a\uFFFDb");
    EXPECT_EQ(zk::com::utf16FromUtf8("\xC3"), u"\uFFFD") << "truncated sequence";
    // Two bad bytes give a single replacement character here, not one for each byte.
    EXPECT_EQ(zk::com::utf16FromUtf8("\xC0\x80"), u"\uFFFD") << "overlong zero";
    EXPECT_EQ(zk::com::utf8FromUtf16(u"\xD800x"), "\xEF\xBF\xBDx") << "lone surrogate";
}

// Wraps the string without copying it. The caller keeps ownership, so the result must not be
// cleared and must not outlive the string.
VARIANT stringVariant(BSTR s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = s;
    return v;
}

TEST(Variant, ChangeTypeToIntegerAndBoolean) {
    struct Case {
        const char* text;
        VARTYPE to;
        HRESULT hr;
        LONG value;  // lVal for VT_I4, boolVal for VT_BOOL
    };
    const Case cases[] = {
        {"42", VT_I4, S_OK, 42},
        {" -7 ", VT_I4, S_OK, -7},
        {"+5", VT_I4, S_OK, 5},
        {"true", VT_I4, S_OK, -1},
        {"False", VT_BOOL, S_OK, 0},
        {"3", VT_BOOL, S_OK, -1},
        {"0", VT_BOOL, S_OK, 0},
        {"2147483648", VT_I4, DISP_E_OVERFLOW, 0},
        {"99999999999999999999", VT_I4, DISP_E_OVERFLOW, 0},
        {"12abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
        {"", VT_I4, DISP_E_TYPEMISMATCH, 0},
    };
    for (const Case& c : cases) {
        Bstr text(c.text);
        VARIANT src = stringVariant(text.get());
        // A new, empty destination for every case, so that VT_EMPTY after a failure shows nothing
        // was written.
        Variant out;
        EXPECT_EQ(VariantChangeType(&out, &src, 0, c.to), c.hr) << c.text;
        if (c.hr != S_OK) {
            EXPECT_EQ(out.vt, VT_EMPTY) << "unchanged on failure: " << c.text;
            continue;
        }
        ASSERT_EQ(out.vt, c.to) << c.text;
        // boolVal is a 16-bit value and is widened to LONG so that both branches have one type;
        // true then compares as -1.
        EXPECT_EQ(c.to == VT_I4 ? out.lVal : LONG{out.boolVal}, c.value) << c.text;
    }
}

TEST(Variant, ChangeTypeBetweenNumbersFollowsReferences) {
    Variant b = Variant::fromBool(true);
    Variant n;
    ASSERT_EQ(VariantChangeType(&n, &b, 0, VT_I4), S_OK);
    EXPECT_EQ(n.lVal, -1);

    Variant five(5);
    Variant flag;
    ASSERT_EQ(VariantChangeType(&flag, &five, 0, VT_BOOL), S_OK);
    EXPECT_EQ(flag.boolVal, VARIANT_TRUE);

    // 300 fits VT_I4 but exceeds 255, so the same reference converts to one type and overflows the
    // other.
    LONG target = 300;
    VARIANT ref;
    VariantInit(&ref);
    ref.vt = VT_BYREF | VT_I4;
    ref.plVal = &target;
    Variant copy;
    ASSERT_EQ(VariantChangeType(&copy, &ref, 0, VT_I4), S_OK);
    EXPECT_EQ(copy.lVal, 300);
    EXPECT_EQ(VariantChangeType(&copy, &ref, 0, VT_UI1), DISP_E_OVERFLOW);

    Variant text;
    ASSERT_EQ(VariantChangeType(&text, &five, 0, VT_BSTR), S_OK);
    EXPECT_EQ(zk::com::utf8FromBstr(text.bstrVal), "5");
}

TEST(Variant, ChangeTypeInPlaceAndCopyOwnTheirStrings) {
    Variant v = Variant::fromString("17");
    // Source and destination are the same variant, so the text has to be read before the string is
    // released and the number stored.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 17);

    Variant s = Variant::fromString("Rain");
    Variant copy;
    ASSERT_EQ(VariantCopy(&copy, &s), S_OK);
    ASSERT_EQ(copy.vt, VT_BSTR);
    // Both variants own their string; a shared pointer would be freed twice.
    EXPECT_NE(copy.bstrVal, s.bstrVal) << "deep copy";
    EXPECT_EQ(zk::com::utf8FromBstr(copy.bstrVal), "Rain");
}

}  // namespace
