// The JSON string escaper called directly: what each character becomes,
// with and without pure ASCII, and text that is not UTF-8.
#include "text/json_escape.h"

#include "printable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct json_case {
    std::string text;
    bool ascii;
    std::string json;  // empty: refused
};

void PrintTo(const json_case& c, std::ostream* os) {
    *os << "'" << visible(c.text) << "'" << (c.ascii ? " ascii" : "");
}

class JsonString : public ::testing::TestWithParam<json_case> {};

TEST_P(JsonString, IsExactly) {
    const json_case& c = GetParam();
    std::string out = "[";
    const bool escaped = append_json_string(out, c.text, c.ascii);
    EXPECT_EQ(escaped, !c.json.empty());
    EXPECT_EQ(visible(out), visible("[" + c.json));
}

INSTANTIATE_TEST_SUITE_P(Ascii, JsonString, ::testing::Values(
    json_case{"", false, "\"\""},
    json_case{"hello world", false, "\"hello world\""},
    json_case{"say \"hi\"", false, "\"say \\\"hi\\\"\""},
    json_case{"a\\b", false, "\"a\\\\b\""},
    json_case{"a/b", false, "\"a/b\""},
    json_case{"line\nfeed", false, "\"line\\nfeed\""},
    json_case{"tab\there", false, "\"tab\\there\""},
    json_case{"\r\b\f", false, "\"\\r\\b\\f\""},
    json_case{"bell\x07", false, "\"bell\\u0007\""},
    json_case{"\x1F", false, "\"\\u001f\""},
    json_case{std::string("nul\0x", 5), false, "\"nul\\u0000x\""},
    json_case{"del\x7F", false, "\"del\x7F\""},
    json_case{"del\x7F", true, "\"del\\u007f\""}));

INSTANTIATE_TEST_SUITE_P(Unicode, JsonString, ::testing::Values(
    json_case{"caf\xC3\xA9", false, "\"caf\xC3\xA9\""},
    json_case{"caf\xC3\xA9", true, "\"caf\\u00e9\""},
    json_case{"\xE2\x82\xAC", true, "\"\\u20ac\""},
    json_case{"\xE0\xA4\xB9\xED\x95\x9C", true, "\"\\u0939\\ud55c\""},
    json_case{"\xEF\xBF\xBF", true, "\"\\uffff\""},
    // Above U+FFFF, a surrogate pair.
    json_case{"\xF0\x9F\x98\x80", false, "\"\xF0\x9F\x98\x80\""},
    json_case{"\xF0\x9F\x98\x80", true, "\"\\ud83d\\ude00\""},
    json_case{"\xF0\x90\x80\x80", true, "\"\\ud800\\udc00\""},
    json_case{"\xF4\x8F\xBF\xBF", true, "\"\\udbff\\udfff\""},
    // JavaScript's line ends, escaped either way.
    json_case{"a\xE2\x80\xA8" "b\xE2\x80\xA9", false, "\"a\\u2028b\\u2029\""},
    json_case{"\xE2\x80\xA8", true, "\"\\u2028\""}));

// Text that is not UTF-8 is refused, whatever else it holds, and nothing
// is left of it.
INSTANTIATE_TEST_SUITE_P(NotUtf8, JsonString, ::testing::Values(
    json_case{"\xFF", false, ""},
    json_case{"ok\x80", false, ""},
    json_case{"\xC3", true, ""},
    json_case{"a\xC3z", false, ""},
    json_case{"\xC0\xAF", false, ""},
    json_case{"\xE0\x80\xAF", false, ""},
    json_case{"\xED\xA0\x80", false, ""},
    json_case{"\xF4\x90\x80\x80", false, ""},
    json_case{"\xF8\x88\x80\x80\x80", false, ""},
    json_case{"caf\xC3\xA9 \xE9", true, ""}));

// Every case above again at each place in a longer text, with plain ASCII
// before and after it of every length from 0 to 19: the escaper looks at
// the text a word at a time where it can, so a character that needs a
// look must be found, and a run that needs none copied whole, wherever
// the words fall. Each case also meets itself twice in a row.
class JsonStringPlaced : public ::testing::TestWithParam<json_case> {};

TEST_P(JsonStringPlaced, IsTheSameAnywhere) {
    const json_case& c = GetParam();
    const std::string inner = c.json.empty() ? "" : c.json.substr(1, c.json.size() - 2);
    for (size_t before = 0; before < 20; ++before) {
        for (size_t after = 0; after < 20; ++after) {
            for (int times = 1; times <= 2; ++times) {
                std::string text(before, 'x');
                std::string json = "\"" + std::string(before, 'x');
                for (int i = 0; i < times; ++i) {
                    text += c.text;
                    json += inner;
                }
                text += std::string(after, 'y');
                json += std::string(after, 'y') + "\"";
                std::string out = "[";
                const bool escaped = append_json_string(out, text, c.ascii);
                SCOPED_TRACE(visible(text));
                EXPECT_EQ(escaped, !c.json.empty());
                EXPECT_EQ(visible(out), visible(c.json.empty() ? "[" : "[" + json));
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Ascii, JsonStringPlaced, ::testing::Values(
    json_case{"\"", false, "\"\\\"\""},
    json_case{"\\", false, "\"\\\\\""},
    json_case{"\n", true, "\"\\n\""},
    json_case{std::string("\0", 1), false, "\"\\u0000\""},
    json_case{"\x1F", false, "\"\\u001f\""},
    json_case{" ", false, "\" \""},
    json_case{"!#[]~", false, "\"!#[]~\""},
    json_case{"\x7F", false, "\"\x7F\""},
    json_case{"\x7F", true, "\"\\u007f\""}));

INSTANTIATE_TEST_SUITE_P(Unicode, JsonStringPlaced, ::testing::Values(
    json_case{"\xC2\x80", false, "\"\xC2\x80\""},
    json_case{"\xC3\xA9", false, "\"\xC3\xA9\""},
    json_case{"\xC3\xA9", true, "\"\\u00e9\""},
    json_case{"\xE2\x80\xA7", false, "\"\xE2\x80\xA7\""},
    json_case{"\xE2\x80\xA8", false, "\"\\u2028\""},
    json_case{"\xE2\x80\xA9", false, "\"\\u2029\""},
    json_case{"\xE2\x80\xAA", false, "\"\xE2\x80\xAA\""},
    json_case{"\xE2\x81\xA8", false, "\"\xE2\x81\xA8\""},
    json_case{"\xE6\x9D\xB1", false, "\"\xE6\x9D\xB1\""},
    json_case{"\xEF\xBF\xBF", false, "\"\xEF\xBF\xBF\""},
    json_case{"\xF0\x9F\x98\x80", false, "\"\xF0\x9F\x98\x80\""},
    json_case{"\xF0\x9F\x98\x80", true, "\"\\ud83d\\ude00\""},
    json_case{"\xF4\x8F\xBF\xBF", false, "\"\xF4\x8F\xBF\xBF\""},
    // What follows a character that stands as it is, with nothing between.
    json_case{"\xC3\xA9\xE2\x80\xA8", false, "\"\xC3\xA9\\u2028\""},
    json_case{"\xE6\x9D\xB1\"", false, "\"\xE6\x9D\xB1\\\"\""},
    json_case{"\xD0\xB4\n", false, "\"\xD0\xB4\\n\""},
    json_case{"\xF0\x9F\x98\x80\xC3\xA9\x7F", true, "\"\\ud83d\\ude00\\u00e9\\u007f\""}));

INSTANTIATE_TEST_SUITE_P(NotUtf8, JsonStringPlaced, ::testing::Values(
    json_case{"\x80", false, ""},
    json_case{"\xC3", false, ""},
    json_case{"\xC3y", false, ""},
    json_case{"\xE2\x80", false, ""},
    json_case{"\xE0\x80\xAF", false, ""},
    json_case{"\xED\xA0\x80", false, ""},
    json_case{"\xF0\x9F\x98", false, ""},
    json_case{"\xF4\x90\x80\x80", false, ""},
    json_case{"\xFF", true, ""},
    json_case{"\xC3\xA9\xC3", false, ""},
    json_case{"\xE6\x9D\xB1\xBF", false, ""}));

// A name that is not UTF-8 is still written, each stray byte as U+FFFD.
TEST(JsonStringReplacing, WritesEveryName) {
    std::string out;
    append_json_string_replacing(out, "a\xFF\xC3\xA9\xC3", false);
    EXPECT_EQ(out, "\"a\xEF\xBF\xBD\xC3\xA9\xEF\xBF\xBD\"");
    out.clear();
    append_json_string_replacing(out, "x\xFEy", true);
    EXPECT_EQ(out, "\"x\\ufffdy\"");
    out.clear();
    append_json_string_replacing(out, "plain \"name\"", false);
    EXPECT_EQ(out, "\"plain \\\"name\\\"\"");
}

}  // namespace
