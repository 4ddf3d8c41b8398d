// What a character is: the UTF-8 module, and the places that must count
// characters as it does. XPath's string functions (our pugixml's
// xpath_char_size) and the columns of an error's place are held against the
// module on every class of ill-formed byte, so that a change to one of them
// alone fails here.
#include "text/text_place.h"
#include "text/utf8.h"

#include "printable.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct sequence_case {
    std::string bytes;
    // Each character's length in bytes, in order; 0 for a byte alone that
    // is no well-formed sequence.
    std::vector<size_t> characters;
};

void PrintTo(const sequence_case& c, std::ostream* os) {
    *os << visible(c.bytes);
}

// The characters that the module finds in `bytes`, as the table writes them.
std::vector<size_t> characters_of(const std::string& bytes) {
    std::vector<size_t> found;
    for (size_t at = 0; at < bytes.size();) {
        const utf8::character character = utf8::decode(bytes.data() + at, bytes.size() - at);
        found.push_back(character.well_formed ? character.length : 0);
        at += character.length;
    }
    return found;
}

// XPath's view of a string, through a variable so that no parser stands
// between the bytes and the string functions.
double xpath_number(const char* expression, const std::string& value) {
    pugi::xpath_variable_set variables;
    variables.set("s", value.c_str());
    return pugi::xpath_query(expression, &variables).evaluate_number(pugi::xml_node());
}

std::string xpath_string(const std::string& expression, const std::string& value) {
    pugi::xpath_variable_set variables;
    variables.set("s", value.c_str());
    return pugi::xpath_query(expression.c_str(), &variables).evaluate_string(pugi::xml_node());
}

class Characters : public ::testing::TestWithParam<sequence_case> {};

TEST_P(Characters, AreWhatTheModuleSays) {
    const sequence_case& c = GetParam();
    EXPECT_EQ(characters_of(c.bytes), c.characters);
}

TEST_P(Characters, AreWhatTheStringFunctionsCount) {
    const sequence_case& c = GetParam();
    // Between ASCII letters, so that a rule that swallows a neighbour shows.
    const std::string text = "a" + c.bytes + "z";
    ASSERT_EQ(xpath_number("string-length($s)", text),
              static_cast<double>(c.characters.size() + 2));
    size_t at = 1;
    for (size_t i = 0; i < c.characters.size(); ++i) {
        const size_t length = c.characters[i] == 0 ? 1 : c.characters[i];
        EXPECT_EQ(visible(xpath_string("substring($s, " + std::to_string(i + 2) + ", 1)", text)),
                  visible(text.substr(at, length)))
            << "character " << i + 1;
        at += length;
    }
}

TEST_P(Characters, AreWhatAnErrorsColumnCounts) {
    const sequence_case& c = GetParam();
    const std::string text = "a" + c.bytes + "<";
    error_explanation where;
    place_in_document(text.data(), text.size(), text.size() - 1, where);
    EXPECT_EQ(where.line, 1u);
    EXPECT_EQ(where.column, c.characters.size() + 2);
}

INSTANTIATE_TEST_SUITE_P(Classes, Characters, ::testing::Values(
    // Well-formed, one to four bytes, the E0 and ED leads among them
    // (Devanagari, Hangul).
    sequence_case{"x", {1}},
    sequence_case{"\xC3\xA9", {2}},
    sequence_case{"\xE0\xA4\xB9", {3}},              // U+0939
    sequence_case{"\xED\x95\x9C", {3}},              // U+D55C
    sequence_case{"\xE6\x97\xA5\xE6\x9C\xAC", {3, 3}},
    sequence_case{"\xF0\x9F\x98\x80", {4}},
    // Stray continuation bytes.
    sequence_case{"\x80", {0}},
    sequence_case{"\xBF\x80", {0, 0}},
    sequence_case{"\xC3\xA9\xA9", {2, 0}},
    // Cut short: the lead and what came of its sequence are bytes alone.
    sequence_case{"\xC3", {0}},
    sequence_case{"\xE6\x97", {0, 0}},
    sequence_case{"\xF0\x9F\x98", {0, 0, 0}},
    sequence_case{"\xE6\x97" "a", {0, 0, 1}},
    // Overlong forms.
    sequence_case{"\xC0\xAF", {0, 0}},
    sequence_case{"\xC1\xBF", {0, 0}},
    sequence_case{"\xE0\x80\xAF", {0, 0, 0}},
    sequence_case{"\xF0\x80\x80\xAF", {0, 0, 0, 0}},
    // Surrogates.
    sequence_case{"\xED\xA0\x80", {0, 0, 0}},
    sequence_case{"\xED\xBF\xBF", {0, 0, 0}},
    // Above U+10FFFF, and leads never used.
    sequence_case{"\xF4\x90\x80\x80", {0, 0, 0, 0}},
    sequence_case{"\xF5\x80\x80\x80", {0, 0, 0, 0}},
    sequence_case{"\xF8\x88\x80\x80\x80", {0, 0, 0, 0, 0}},  // a five-byte lead
    sequence_case{"\xFE\xFF", {0, 0}},
    // Each lead's boundaries: the last ill-formed and the first well-formed
    // second byte.
    sequence_case{"\xE0\x9F\xBF", {0, 0, 0}},
    sequence_case{"\xE0\xA0\x80", {3}},              // U+0800
    sequence_case{"\xED\x9F\xBF", {3}},              // U+D7FF
    sequence_case{"\xEE\x80\x80", {3}},              // U+E000
    sequence_case{"\xF0\x8F\xBF\xBF", {0, 0, 0, 0}},
    sequence_case{"\xF0\x90\x80\x80", {4}},          // U+10000
    sequence_case{"\xF4\x8F\xBF\xBF", {4}},          // U+10FFFF
    sequence_case{"\xC2\x80", {2}},                  // U+0080
    // A lead followed by a lead: the first alone, the second whole.
    sequence_case{"\xE6\xC3\xA9", {0, 2}}));

TEST(Utf8Decode, GivesCodePointsAndTheReplacementCharacter) {
    const std::string text = "\xE6\x97\xA5\x80";
    const utf8::character first = utf8::decode(text.data(), text.size());
    EXPECT_EQ(first.code_point, 0x65E5u);
    EXPECT_EQ(first.length, 3u);
    const utf8::character stray = utf8::decode(text.data() + 3, 1);
    EXPECT_EQ(stray.code_point, utf8::REPLACEMENT_CHARACTER);
    EXPECT_FALSE(stray.well_formed);
    // Only what may be read counts: a sequence that the limit cuts is cut
    // short.
    EXPECT_FALSE(utf8::decode(text.data(), 2).well_formed);
}

TEST(Utf8Put, WritesWhatDecodeReads) {
    for (const uint32_t code : {0x41u, 0x7Fu, 0x80u, 0x7FFu, 0x800u, 0xFFFDu, 0x10000u, 0x10FFFFu}) {
        char bytes[4];
        const size_t length = static_cast<size_t>(utf8::put(bytes, code) - bytes);
        EXPECT_EQ(length, utf8::put_length(code));
        const utf8::character read = utf8::decode(bytes, length);
        EXPECT_TRUE(read.well_formed) << code;
        EXPECT_EQ(read.code_point, code);
    }
}

struct validity_case {
    std::string bytes;
    bool valid;
};

void PrintTo(const validity_case& c, std::ostream* os) {
    *os << visible(c.bytes);
}

// Is well-formed UTF-8 told from every kind of ill-formed byte, also past
// the eight-bytes-at-a-time stretch of ASCII?
class Utf8Check : public ::testing::TestWithParam<validity_case> {};

TEST_P(Utf8Check, TellsWellFormedFromIllFormed) {
    const validity_case& c = GetParam();
    EXPECT_EQ(utf8::is_valid(c.bytes.data(), c.bytes.size()), c.valid);
}

INSTANTIATE_TEST_SUITE_P(Sequences, Utf8Check, ::testing::Values(
    validity_case{"", true},
    validity_case{"plain ASCII, longer than eight bytes", true},
    validity_case{"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF", true},
    validity_case{"abcdefgh\xC3\xA9", true},
    validity_case{"\xE0\xA4\xB9\xED\x95\x9C", true},
    validity_case{"\x80", false},               // stray continuation byte
    validity_case{"abcdefgh\xC3", false},       // sequence cut short
    validity_case{"\xE2\x82", false},
    validity_case{"\xC0\xAF", false},           // overlong
    validity_case{"\xE0\x80\xAF", false},
    validity_case{"\xED\xA0\x80", false},       // surrogate
    validity_case{"\xF4\x90\x80\x80", false},   // above U+10FFFF
    validity_case{"\xFF", false},               // never used
    validity_case{"\xC3\x41", false}));

}  // namespace
