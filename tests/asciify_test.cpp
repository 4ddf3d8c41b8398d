// The UTF-8 to ASCII escaping, called directly: tables of well-formed and of
// each kind of ill-formed input, the error flag, and a sweep over every short
// byte sequence against a decoder written here from the ranges of
// well-formed UTF-8 (Unicode Table 3-7, RFC 3629).
#include "text/asciify.h"

#include "expected_texts.h"
#include "printable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <random>
#include <string>

namespace {

// {input bytes, expected output, whether the error flag ends up set}.
struct escape_case {
    std::string bytes;
    std::string output;
    bool error;
};

void PrintTo(const escape_case& c, std::ostream* os) {
    *os << "\"" << visible(c.bytes) << "\"";
}

class AsciifyTest : public ::testing::TestWithParam<escape_case> {};

TEST_P(AsciifyTest, OutputAndFlag) {
    const escape_case& c = GetParam();
    bool error = false;
    EXPECT_EQ(asciify_utf8(c.bytes, error), c.output);
    EXPECT_EQ(error, c.error);
}

// Characters below U+007F are copied, controls and XML's markup characters
// included; U+007F and up become upper-case hexadecimal references.
INSTANTIATE_TEST_SUITE_P(OneByte, AsciifyTest, ::testing::Values(
    escape_case{"", "", false},
    escape_case{"abc", "abc", false},
    escape_case{"\x01", "\x01", false},
    escape_case{"\t\n\r", "\t\n\r", false},
    escape_case{"&<>\"'", "&<>\"'", false},
    escape_case{"&#xE9;", "&#xE9;", false},
    escape_case{"\x7E", "~", false},
    escape_case{"\x7F", "&#x7F;", false},
    escape_case{"a\x7F" "b", "a&#x7F;b", false}));

INSTANTIATE_TEST_SUITE_P(TwoBytes, AsciifyTest, ::testing::Values(
    escape_case{"\xC2\x80", "&#x80;", false},
    escape_case{"\xC2\xA0", "&#xA0;", false},
    escape_case{"\xC3\xA9", "&#xE9;", false},
    escape_case{"caf\xC3\xA9", "caf&#xE9;", false},
    escape_case{"\xC4\x80", "&#x100;", false},
    escape_case{"\xDF\xBF", "&#x7FF;", false},
    escape_case{"\xC3\xA9\xC3\xA9", "&#xE9;&#xE9;", false}));

INSTANTIATE_TEST_SUITE_P(ThreeBytes, AsciifyTest, ::testing::Values(
    escape_case{"\xE0\xA0\x80", "&#x800;", false},
    escape_case{"\xE2\x82\xAC", "&#x20AC;", false},
    escape_case{"\xED\x9F\xBF", "&#xD7FF;", false},
    escape_case{"\xEE\x80\x80", "&#xE000;", false},
    escape_case{"\xEF\xBB\xBF", "&#xFEFF;", false},
    escape_case{"\xEF\xBF\xBF", "&#xFFFF;", false},
    escape_case{"1\xE2\x82\xAC=1\xE2\x82\xAC", "1&#x20AC;=1&#x20AC;", false}));

INSTANTIATE_TEST_SUITE_P(FourBytes, AsciifyTest, ::testing::Values(
    escape_case{"\xF0\x90\x80\x80", "&#x10000;", false},
    escape_case{"\xF0\x9F\x98\x80", "&#x1F600;", false},
    escape_case{"\xF3\xBF\xBF\xBF", "&#xFFFFF;", false},
    escape_case{"\xF4\x80\x80\x80", "&#x100000;", false},
    escape_case{"\xF4\x8F\xBF\xBF", "&#x10FFFF;", false},
    escape_case{"a\xC3\xA9" "b\xE2\x82\xAC" "c\xF0\x9F\x98\x80" "d",
                "a&#xE9;b&#x20AC;c&#x1F600;d", false}));

// A continuation byte where a character should begin.
INSTANTIATE_TEST_SUITE_P(StrayContinuation, AsciifyTest, ::testing::Values(
    escape_case{"\x80", MALFORMED_UTF8, true},
    escape_case{"\xBF", MALFORMED_UTF8, true},
    escape_case{"\x80z", MALFORMED_UTF8, true},
    escape_case{"x\x80y", "x" + MALFORMED_UTF8, true},
    escape_case{"\xC3\xA9\xA9", "&#xE9;" + MALFORMED_UTF8, true},
    escape_case{"\xC3\xA9\xA9z", "&#xE9;" + MALFORMED_UTF8, true},
    escape_case{"\xE2\x82\xAC\x80", "&#x20AC;" + MALFORMED_UTF8, true},
    escape_case{"\xF0\x9F\x98\x80\x80z", "&#x1F600;" + MALFORMED_UTF8, true}));

// A sequence cut off by the end of the text.
INSTANTIATE_TEST_SUITE_P(CutOffAtEnd, AsciifyTest, ::testing::Values(
    escape_case{"\xC3", MALFORMED_UTF8, true},
    escape_case{"a\xC3", "a" + MALFORMED_UTF8, true},
    escape_case{"\xE2", MALFORMED_UTF8, true},
    escape_case{"\xE2\x82", MALFORMED_UTF8, true},
    escape_case{"\xE0\xA0", MALFORMED_UTF8, true},
    escape_case{"\xED\x9F", MALFORMED_UTF8, true},
    escape_case{"\xF0\x90", MALFORMED_UTF8, true},
    escape_case{"\xF0\x9F\x98", MALFORMED_UTF8, true},
    escape_case{"ok\xF4\x8F\xBF", "ok" + MALFORMED_UTF8, true}));

// A sequence cut off by an ASCII byte or by the lead byte of another
// character: the bytes after the break are lost too.
INSTANTIATE_TEST_SUITE_P(CutOffBeforeNext, AsciifyTest, ::testing::Values(
    escape_case{"\xC3(", MALFORMED_UTF8, true},
    escape_case{"a\xC3(b", "a" + MALFORMED_UTF8, true},
    escape_case{"\xE2\x82z", MALFORMED_UTF8, true},
    escape_case{"\xE2z\x82\xAC", MALFORMED_UTF8, true},
    escape_case{"\xF0\x9F\x98z", MALFORMED_UTF8, true},
    escape_case{"\xC3\xC3\xA9", MALFORMED_UTF8, true},
    escape_case{"\xE2\x82\xC3\xA9", MALFORMED_UTF8, true},
    escape_case{"\xF0\x9F\xE2\x82\xAC", MALFORMED_UTF8, true}));

// Overlong forms: a code point written with more bytes than it needs.
INSTANTIATE_TEST_SUITE_P(Overlong, AsciifyTest, ::testing::Values(
    escape_case{"\xC0\xAF", MALFORMED_UTF8, true},
    escape_case{"\xC0\x80", MALFORMED_UTF8, true},
    escape_case{"\xC1\xBF", MALFORMED_UTF8, true},
    escape_case{"a\xC1\xBFz", "a" + MALFORMED_UTF8, true},
    escape_case{"\xE0\x80\x80", MALFORMED_UTF8, true},
    escape_case{"\xE0\x9F\xBF", MALFORMED_UTF8, true},
    escape_case{"\xE0\x9F\xBFz", MALFORMED_UTF8, true},
    escape_case{"\xF0\x80\x80\x80", MALFORMED_UTF8, true},
    escape_case{"\xF0\x8F\xBF\xBF", MALFORMED_UTF8, true},
    escape_case{"\xF0\x8F\xBF\xBFz", MALFORMED_UTF8, true}));

// Surrogate code points U+D800..U+DFFF.
INSTANTIATE_TEST_SUITE_P(Surrogate, AsciifyTest, ::testing::Values(
    escape_case{"\xED\xA0\x80", MALFORMED_UTF8, true},
    escape_case{"\xED\xA0\x80x", MALFORMED_UTF8, true},
    escape_case{"\xED\xBF\xBF", MALFORMED_UTF8, true},
    escape_case{"ok\xED\xB0\x80", "ok" + MALFORMED_UTF8, true},
    escape_case{"\xED\xA0\xBD\xED\xB8\x80", MALFORMED_UTF8, true}));

// Beyond U+10FFFF.
INSTANTIATE_TEST_SUITE_P(AboveMaximum, AsciifyTest, ::testing::Values(
    escape_case{"\xF4\x90\x80\x80", MALFORMED_UTF8, true},
    escape_case{"\xF4\x90\x80\x80x", MALFORMED_UTF8, true},
    escape_case{"\xF4\xBF\xBF\xBF", MALFORMED_UTF8, true},
    escape_case{"\xF5\x80\x80\x80", MALFORMED_UTF8, true},
    escape_case{"\xF7\xBF\xBF\xBFx", MALFORMED_UTF8, true},
    escape_case{"\xF8\x88\x80\x80\x80", MALFORMED_UTF8, true}));

// Bytes that are never valid anywhere: C0, C1, F5..FF.
INSTANTIATE_TEST_SUITE_P(NeverValid, AsciifyTest, ::testing::Values(
    escape_case{"\xC0", MALFORMED_UTF8, true},
    escape_case{"\xC1", MALFORMED_UTF8, true},
    escape_case{"\xF5", MALFORMED_UTF8, true},
    escape_case{"\xF8", MALFORMED_UTF8, true},
    escape_case{"\xFE", MALFORMED_UTF8, true},
    escape_case{"\xFF", MALFORMED_UTF8, true},
    escape_case{"\xFFx", MALFORMED_UTF8, true},
    escape_case{"ok\xFF" "rest", "ok" + MALFORMED_UTF8, true},
    escape_case{"\xC3\xA9\xFE\xC3\xA9", "&#xE9;" + MALFORMED_UTF8, true}));

// A NUL ends the text: what follows is not looked at, and a sequence that
// the NUL breaks is cut off at the end.
INSTANTIATE_TEST_SUITE_P(NulEndsText, AsciifyTest, ::testing::Values(
    escape_case{std::string("ab\0cd", 5), "ab", false},
    escape_case{std::string("\0\xFF", 2), "", false},
    escape_case{std::string("\xC3\xA9\0\xC3\xA9", 5), "&#xE9;", false},
    escape_case{std::string("\xC3\0\xA9", 3), MALFORMED_UTF8, true}));

TEST(AsciifyFlag, IsNeverCleared) {
    bool error = true;
    EXPECT_EQ(asciify_utf8("caf\xC3\xA9", error), "caf&#xE9;");
    EXPECT_TRUE(error);
    EXPECT_EQ(asciify_utf8("plain", error), "plain");
    EXPECT_TRUE(error);
}

TEST(AsciifyFlag, EmptyInputLeavesItAlone) {
    bool error = true;
    EXPECT_EQ(asciify_utf8("", error), "");
    EXPECT_TRUE(error);
    error = false;
    EXPECT_EQ(asciify_utf8("", error), "");
    EXPECT_FALSE(error);
}

TEST(AsciifyFlag, SetByIllFormedInputWhateverItWas) {
    bool error = true;
    EXPECT_EQ(asciify_utf8("\xFF", error), MALFORMED_UTF8);
    EXPECT_TRUE(error);
}

// Each call starts afresh: a sequence left open by one call does not go on
// in the next.
TEST(Asciify, NothingCarriesOverBetweenCalls) {
    bool error = false;
    EXPECT_EQ(asciify_utf8("\xC3", error), MALFORMED_UTF8);
    error = false;
    EXPECT_EQ(asciify_utf8("\xA9", error), MALFORMED_UTF8);
    error = false;
    EXPECT_EQ(asciify_utf8("\xE2\x82\xAC", error), "&#x20AC;");
    EXPECT_FALSE(error);
}

// The reference decoder: well-formed sequences by the ranges of their first
// and second bytes; every later byte is 80..BF.
struct sequence_form {
    unsigned first_low, first_high, second_low, second_high, length;
};
const sequence_form FORMS[] = {
    {0xC2, 0xDF, 0x80, 0xBF, 2},
    {0xE0, 0xE0, 0xA0, 0xBF, 3},
    {0xE1, 0xEC, 0x80, 0xBF, 3},
    {0xED, 0xED, 0x80, 0x9F, 3},
    {0xEE, 0xEF, 0x80, 0xBF, 3},
    {0xF0, 0xF0, 0x90, 0xBF, 4},
    {0xF1, 0xF3, 0x80, 0xBF, 4},
    {0xF4, 0xF4, 0x80, 0x8F, 4},
};

// Length of the well-formed character at text[at], 0 when none starts there;
// `code_point` receives its value.
size_t character_at(const std::string& text, size_t at, std::uint32_t& code_point) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    if (byte(0) < 0x80) {
        code_point = byte(0);
        return 1;
    }
    for (const sequence_form& form : FORMS) {
        if (byte(0) < form.first_low || byte(0) > form.first_high) continue;
        if (text.size() - at < form.length) return 0;
        if (byte(1) < form.second_low || byte(1) > form.second_high) return 0;
        for (size_t i = 2; i < form.length; ++i)
            if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
        // Payload bits: 5, 4 or 3 from the lead byte, then 6 from each other byte.
        code_point = byte(0) & (0x7Fu >> form.length);
        for (size_t i = 1; i < form.length; ++i) code_point = code_point * 64 + (byte(i) & 0x3F);
        return form.length;
    }
    return 0;
}

std::string reference_escape(const std::string& bytes, bool& well_formed) {
    // A NUL ends the text, as it does for the C strings the results become.
    const std::string text = bytes.substr(0, bytes.find('\0'));
    std::string out;
    well_formed = true;
    for (size_t at = 0; at < text.size();) {
        std::uint32_t code_point = 0;
        const size_t length = character_at(text, at, code_point);
        if (length == 0) {
            well_formed = false;
            return out + MALFORMED_UTF8;
        }
        if (code_point < 0x7F) {
            out += text[at];
        } else {
            char reference[16];
            std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(code_point));
            out += reference;
        }
        at += length;
    }
    return out;
}

// Compares one input with the reference; returns a message when they differ.
::testing::AssertionResult agrees(const std::string& input) {
    bool well_formed = true;
    const std::string expected = reference_escape(input, well_formed);
    bool error = false;
    const std::string got = asciify_utf8(input, error);
    if (got == expected && error == !well_formed) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "input \"" << visible(input) << "\": got \"" << visible(got) << "\" flag "
           << error << ", expected \"" << visible(expected) << "\" flag " << !well_formed;
}

// The reference's own anchors, so that a fault in it cannot hide one in the
// code under test.
TEST(Reference, KnownAnswers) {
    bool well_formed = false;
    EXPECT_EQ(reference_escape("a\xC3\xA9\xE2\x82\xAC\xF4\x8F\xBF\xBF\x7F", well_formed),
              "a&#xE9;&#x20AC;&#x10FFFF;&#x7F;");
    EXPECT_TRUE(well_formed);
    EXPECT_EQ(reference_escape("\xF0\x90\x80\x80", well_formed), "&#x10000;");
    EXPECT_EQ(reference_escape("x\xED\xA0\x80", well_formed), "x" + MALFORMED_UTF8);
    EXPECT_FALSE(well_formed);
    EXPECT_EQ(reference_escape("\xE0\x9F\xBF", well_formed), MALFORMED_UTF8);
    EXPECT_EQ(reference_escape("\xC3", well_formed), MALFORMED_UTF8);
    EXPECT_EQ(reference_escape(std::string("a\0\xFF", 3), well_formed), "a");
    EXPECT_TRUE(well_formed);
}

TEST(Sweep, EveryOneAndTwoByteSequence) {
    std::string input;
    for (unsigned first = 0; first < 256; ++first) {
        input.assign(1, static_cast<char>(first));
        ASSERT_TRUE(agrees(input));
        for (unsigned second = 0; second < 256; ++second) {
            input.assign({static_cast<char>(first), static_cast<char>(second)});
            ASSERT_TRUE(agrees(input));
        }
    }
}

TEST(SlowSweep, EveryThreeByteSequence) {
    std::string input(3, '\0');
    for (unsigned first = 0; first < 256; ++first) {
        input[0] = static_cast<char>(first);
        for (unsigned second = 0; second < 256; ++second) {
            input[1] = static_cast<char>(second);
            for (unsigned third = 0; third < 256; ++third) {
                input[2] = static_cast<char>(third);
                ASSERT_TRUE(agrees(input));
            }
        }
    }
}

// Every lead byte from F0 to F7 with every second byte, and third and fourth
// bytes from each range that matters (ASCII, each continuation range and its
// edges, lead bytes, never-valid bytes).
TEST(Sweep, FourByteSequences) {
    const unsigned later[] = {0x00, 0x41, 0x7F, 0x80, 0x81, 0x8F, 0x90, 0x9F, 0xA0,
                              0xBE, 0xBF, 0xC0, 0xC2, 0xE0, 0xF0, 0xF4, 0xFF};
    std::string input(4, '\0');
    for (unsigned first = 0xF0; first <= 0xF7; ++first) {
        input[0] = static_cast<char>(first);
        for (unsigned second = 0; second < 256; ++second) {
            input[1] = static_cast<char>(second);
            for (const unsigned third : later) {
                input[2] = static_cast<char>(third);
                for (const unsigned fourth : later) {
                    input[3] = static_cast<char>(fourth);
                    ASSERT_TRUE(agrees(input));
                }
            }
        }
    }
}

// Longer texts: random mixtures of well-formed characters of every length
// and single arbitrary bytes. The output must also be pure ASCII without NUL.
TEST(Sweep, RandomTexts) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<unsigned> any_byte(1, 255);
    std::uniform_int_distribution<std::uint32_t> bmp(0x80, 0xFFFF);
    std::uniform_int_distribution<std::uint32_t> astral(0x10000, 0x10FFFF);
    for (int round = 0; round < 100000; ++round) {
        std::string input;
        for (int n = length(random); n > 0; --n) {
            const int kind = pick(random);
            if (kind == 0) {
                input += static_cast<char>(any_byte(random));
                continue;
            }
            std::uint32_t cp = kind < 4 ? any_byte(random) & 0x7F : kind < 7 ? bmp(random)
                                                                             : astral(random);
            if (cp == 0) cp = 1;
            if (cp >= 0xD800 && cp <= 0xDFFF) cp -= 0x800;  // no surrogates
            if (cp < 0x80) {
                input += static_cast<char>(cp);
            } else if (cp < 0x800) {
                input += static_cast<char>(0xC0 | (cp >> 6));
                input += static_cast<char>(0x80 | (cp & 0x3F));
            } else if (cp < 0x10000) {
                input += static_cast<char>(0xE0 | (cp >> 12));
                input += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                input += static_cast<char>(0x80 | (cp & 0x3F));
            } else {
                input += static_cast<char>(0xF0 | (cp >> 18));
                input += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
                input += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                input += static_cast<char>(0x80 | (cp & 0x3F));
            }
        }
        ASSERT_TRUE(agrees(input));
        bool error = false;
        for (const char c : asciify_utf8(input, error))
            ASSERT_TRUE(c >= 0x01 && c <= 0x7E) << visible(input);
    }
}

// Does the size check, which never builds the escaped text, agree with the
// length of the text asciify_utf8 builds, for every limit around it?
TEST(EscapedSize, AgreesWithTheBuiltTextAtEveryLimit) {
    const std::string texts[] = {
        "",
        "plain ascii",
        std::string(20, '\x7F'),                      // six bytes each
        "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xF4\x8F\xBF\xBF",
        "ok\x80then more text",                        // stray continuation byte
        "cut short \xE2\x82",                          // sequence cut by the end
        "\xC0\xAF overlong",                           // malformed at once
        std::string(30, 'a') + "\xED\xA0\x80",        // surrogate after a run
        std::string("nul\0after", 9),                  // a NUL ends the text
        std::string(12, '\x7F') + "\xF5",              // DEL run, then a never-valid byte
    };
    for (const std::string& text : texts) {
        bool error = false;
        const size_t built = asciify_utf8(text, error).size();
        // Up to past the bound where the check stops walking the text.
        for (size_t limit = 0; limit <= 6 * text.size() + 70; ++limit)
            ASSERT_EQ(asciified_size_exceeds(text, limit), built > limit)
                << visible(text) << " limit " << limit;
    }
}

}  // namespace
