// The result-too-large boundary, through run_query and the sized-buffer
// protocol, with the engine's result limit lowered for this program from
// 2 GiB less one to 64 bytes (lower_result_limit_for_testing): a result of
// exactly the limit comes back whole, one byte more gives the
// result-too-large error text. With QUERY_ASCIIFY it is the escaped text
// that counts, with the malformed-UTF-8 text appended where the escaping
// stops. A list counts the NUL after each value.
#include "zelkin.h"

#include "query/engine.h"

#include "engine_support.h"
#include "expected_texts.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// Lowered before the first case runs, and for all of them.
class SixtyFourByteResults : public testing::Environment {
public:
    void SetUp() override { lower_result_limit_for_testing(64); }
};

const testing::Environment* const sixty_four_byte_results =
    testing::AddGlobalTestEnvironment(new SixtyFourByteResults);

std::string x(size_t n) {
    return std::string(n, 'x');
}

// n times "é", two bytes each, six once escaped as "&#xE9;".
std::string e_acute(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += "\xC3\xA9";
    return out;
}

// n empty b elements inside a.
std::string empty_bs(size_t n) {
    std::string out = "<a>";
    for (size_t i = 0; i < n; ++i) out += "<b/>";
    return out + "</a>";
}

std::string nuls(size_t n) {
    return std::string(n, '\0');
}

std::string escaped_e_acute(size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += "&#xE9;";
    return out;
}

class ResultLimit : public engine_rows {};

TEST_P(ResultLimit, WholeOrTooLarge) {
    expect_engine_row(GetParam());
}

// Does get-text hand back a text, an attribute value and the children's
// XML whole at 64 bytes, and the error text at 65?
INSTANTIATE_TEST_SUITE_P(GetText, ResultLimit, testing::Values(
    engine_case{"<a>" + x(64) + "</a>", "/a", 0, ACTION_GET_TEXT, x(64), false},
    engine_case{"<a>" + x(65) + "</a>", "/a", 0, ACTION_GET_TEXT, RESULT_TOO_LARGE, true},
    engine_case{"<a v='" + x(64) + "'/>", "/a/@v", 0, ACTION_GET_TEXT, x(64), false},
    engine_case{"<a v='" + x(65) + "'/>", "/a/@v", 0, ACTION_GET_TEXT, RESULT_TOO_LARGE, true},
    // "<b>" + text + "</b>" and a line feed in indent mode.
    engine_case{"<r><b>" + x(56) + "</b></r>", "/r", 0, ACTION_GET_TEXT,
                "<b>" + x(56) + "</b>\n", false},
    engine_case{"<r><b>" + x(57) + "</b></r>", "/r", 0, ACTION_GET_TEXT, RESULT_TOO_LARGE, true},
    engine_case{"<r><b>" + x(57) + "</b></r>", "/r", QUERY_RAW, ACTION_GET_TEXT,
                "<b>" + x(57) + "</b>", false},
    engine_case{"<r><b>" + x(58) + "</b></r>", "/r", QUERY_RAW, ACTION_GET_TEXT,
                RESULT_TOO_LARGE, true},
    // Two children of 32 bytes each, then one byte more.
    engine_case{"<r><b>" + x(24) + "</b><b>" + x(24) + "</b></r>", "/r", 0, ACTION_GET_TEXT,
                "<b>" + x(24) + "</b>\n<b>" + x(24) + "</b>\n", false},
    engine_case{"<r><b>" + x(24) + "</b><b>" + x(25) + "</b></r>", "/r", 0, ACTION_GET_TEXT,
                RESULT_TOO_LARGE, true}));

// Does the full query count printed nodes, attribute lines and strings
// against the limit, each alone and all of a node set together?
INSTANTIATE_TEST_SUITE_P(FullQuery, ResultLimit, testing::Values(
    engine_case{"<r><b>" + x(56) + "</b></r>", "//b", 0, ACTION_FULL_QUERY,
                "<b>" + x(56) + "</b>\n", false},
    engine_case{"<r><b>" + x(57) + "</b></r>", "//b", 0, ACTION_FULL_QUERY, RESULT_TOO_LARGE, true},
    engine_case{"<r><b>" + x(24) + "</b><b>" + x(24) + "</b></r>", "//b", 0, ACTION_FULL_QUERY,
                "<b>" + x(24) + "</b>\n<b>" + x(24) + "</b>\n", false},
    engine_case{"<r><b>" + x(24) + "</b><b>" + x(25) + "</b></r>", "//b", 0, ACTION_FULL_QUERY,
                RESULT_TOO_LARGE, true},
    // x="value" and a line feed in indent mode, nothing after it in raw mode.
    engine_case{"<a x='" + x(59) + "'/>", "//@x", 0, ACTION_FULL_QUERY,
                "x=\"" + x(59) + "\"\n", false},
    engine_case{"<a x='" + x(60) + "'/>", "//@x", 0, ACTION_FULL_QUERY, RESULT_TOO_LARGE, true},
    engine_case{"<a x='" + x(60) + "'/>", "//@x", QUERY_RAW, ACTION_FULL_QUERY,
                "x=\"" + x(60) + "\"", false},
    engine_case{"<a x='" + x(61) + "'/>", "//@x", QUERY_RAW, ACTION_FULL_QUERY,
                RESULT_TOO_LARGE, true},
    // An attribute line of 25 bytes, then an element of 39 and of 40.
    engine_case{"<r><a x='" + x(20) + "'/><b>" + x(31) + "</b></r>", "//a/@x | //b", 0,
                ACTION_FULL_QUERY, "x=\"" + x(20) + "\"\n<b>" + x(31) + "</b>\n", false},
    engine_case{"<r><a x='" + x(20) + "'/><b>" + x(32) + "</b></r>", "//a/@x | //b", 0,
                ACTION_FULL_QUERY, RESULT_TOO_LARGE, true},
    // The other way round: an element of 39 bytes, then an attribute line
    // of 25 and of 26.
    engine_case{"<r><b>" + x(31) + "</b><a x='" + x(20) + "'/></r>", "//b | //a/@x", 0,
                ACTION_FULL_QUERY, "<b>" + x(31) + "</b>\nx=\"" + x(20) + "\"\n", false},
    engine_case{"<r><b>" + x(31) + "</b><a x='" + x(21) + "'/></r>", "//b | //a/@x", 0,
                ACTION_FULL_QUERY, RESULT_TOO_LARGE, true},
    engine_case{"<a>" + x(64) + "</a>", "string(/a)", 0, ACTION_FULL_QUERY, x(64), false},
    engine_case{"<a>" + x(65) + "</a>", "string(/a)", 0, ACTION_FULL_QUERY, RESULT_TOO_LARGE,
                true}));

// Is it the escaped text that is measured, when the raw text is well
// within the limit? And the malformed-UTF-8 text with what comes before it?
INSTANTIATE_TEST_SUITE_P(Asciify, ResultLimit, testing::Values(
    // 10 times 6 bytes, then 4 and 5 ASCII bytes: 64 and 65 escaped, 24 and 25 raw.
    engine_case{"<a>" + e_acute(10) + "abcd</a>", "/a", QUERY_ASCIIFY, ACTION_GET_TEXT,
                escaped_e_acute(10) + "abcd", false},
    engine_case{"<a>" + e_acute(10) + "abcde</a>", "/a", QUERY_ASCIIFY, ACTION_GET_TEXT,
                RESULT_TOO_LARGE, true},
    // "<a>" + 9 times 6 bytes + "xy" + "</a>" and a line feed.
    engine_case{"<r><a>" + e_acute(9) + "xy</a></r>", "//a", QUERY_ASCIIFY, ACTION_FULL_QUERY,
                "<a>" + escaped_e_acute(9) + "xy</a>\n", false},
    engine_case{"<r><a>" + e_acute(9) + "xyz</a></r>", "//a", QUERY_ASCIIFY, ACTION_FULL_QUERY,
                RESULT_TOO_LARGE, true},
    engine_case{"<a x='" + e_acute(9) + "abcde'/>", "//@x", QUERY_ASCIIFY, ACTION_FULL_QUERY,
                "x=\"" + escaped_e_acute(9) + "abcde\"\n", false},
    engine_case{"<a x='" + e_acute(9) + "abcdef'/>", "//@x", QUERY_ASCIIFY, ACTION_FULL_QUERY,
                RESULT_TOO_LARGE, true},
    // 11 bytes before the bad byte and the 53-byte malformed-UTF-8 text: 64.
    engine_case{"<a>" + x(11) + "\xFF</a>", "/a", QUERY_ASCIIFY, ACTION_GET_TEXT,
                x(11) + MALFORMED_UTF8, true},
    engine_case{"<a>" + x(12) + "\xFF</a>", "/a", QUERY_ASCIIFY, ACTION_GET_TEXT,
                RESULT_TOO_LARGE, true},
    engine_case{"<a>" + e_acute(1) + x(5) + "\xFF</a>", "/a", QUERY_ASCIIFY, ACTION_GET_TEXT,
                escaped_e_acute(1) + x(5) + MALFORMED_UTF8, true},
    engine_case{"<a>" + e_acute(1) + x(6) + "\xFF</a>", "/a", QUERY_ASCIIFY, ACTION_GET_TEXT,
                RESULT_TOO_LARGE, true},
    // The escaping stops at the bad byte, long before the text that follows
    // it would have passed the limit.
    engine_case{"<a>ok\xFF" + e_acute(20) + "</a>", "/a", QUERY_ASCIIFY, ACTION_GET_TEXT,
                "ok" + MALFORMED_UTF8, true}));

// Does a list count each value and its NUL, stop at the value that would
// pass the limit, and measure escaped values before building them?
class ListLimit : public engine_rows {};

TEST_P(ListLimit, WholeOrTooLargeInOneLoadOrTwo) {
    expect_engine_row(GetParam());
}

INSTANTIATE_TEST_SUITE_P(List, ListLimit, testing::Values(
    engine_case{"<a><b>" + x(63) + "</b></a>", "//b", 0, ACTION_LIST, x(63) + nuls(1), false},
    engine_case{"<a><b>" + x(64) + "</b></a>", "//b", 0, ACTION_LIST, RESULT_TOO_LARGE, true},
    engine_case{"<a><b>" + x(31) + "</b><b>" + x(31) + "</b></a>", "//b", 0, ACTION_LIST,
                x(31) + nuls(1) + x(31) + nuls(1), false},
    engine_case{"<a><b>" + x(31) + "</b><b>" + x(32) + "</b></a>", "//b", 0, ACTION_LIST,
                RESULT_TOO_LARGE, true},
    // Empty values take their NUL's room.
    engine_case{empty_bs(64), "//b", 0, ACTION_LIST, nuls(64), false},
    engine_case{empty_bs(65), "//b", 0, ACTION_LIST, RESULT_TOO_LARGE, true},
    // Children's XML: "<b>" + text + "</b>" and a line feed.
    engine_case{"<x><r><b>" + x(55) + "</b></r></x>", "//r", 0, ACTION_LIST,
                "<b>" + x(55) + "</b>\n" + nuls(1), false},
    engine_case{"<x><r><b>" + x(56) + "</b></r></x>", "//r", 0, ACTION_LIST, RESULT_TOO_LARGE,
                true},
    engine_case{"<x><r><b>" + x(57) + "</b></r></x>", "//r", 0, ACTION_LIST, RESULT_TOO_LARGE,
                true},
    // 10 times 6 bytes and 3 or 4 ASCII bytes escaped, then the NUL.
    engine_case{"<a><b>" + e_acute(10) + "abc</b></a>", "//b", QUERY_ASCIIFY, ACTION_LIST,
                escaped_e_acute(10) + "abc" + nuls(1), false},
    engine_case{"<a><b>" + e_acute(10) + "abcd</b></a>", "//b", QUERY_ASCIIFY, ACTION_LIST,
                RESULT_TOO_LARGE, true},
    engine_case{"<a><b>" + e_acute(20) + "</b></a>", "//b", QUERY_ASCIIFY, ACTION_LIST,
                RESULT_TOO_LARGE, true},
    // A malformed value is a record like any other: 10 bytes, the 53-byte
    // malformed-UTF-8 text and the NUL fit, 11 bytes do not.
    engine_case{"<a><b>" + x(10) + "\xFF</b></a>", "//b", QUERY_ASCIIFY, ACTION_LIST,
                x(10) + MALFORMED_UTF8 + nuls(1), false},
    engine_case{"<a><b>" + x(11) + "\xFF</b></a>", "//b", QUERY_ASCIIFY, ACTION_LIST,
                RESULT_TOO_LARGE, true},
    // After a first value of 8 bytes and its NUL, 55 bytes are left.
    engine_case{"<a><b>" + x(8) + "</b><b>y\xFF</b></a>", "//b", QUERY_ASCIIFY, ACTION_LIST,
                x(8) + nuls(1) + "y" + MALFORMED_UTF8 + nuls(1), false},
    engine_case{"<a><b>" + x(9) + "</b><b>y\xFF</b></a>", "//b", QUERY_ASCIIFY, ACTION_LIST,
                RESULT_TOO_LARGE, true}));

// Do the records of a match query count together, each with its NUL, so
// that all that one document answers stays within the limit?
TEST(MatchLimit, RecordsCountTogether) {
    const std::string doc = "<a><b>" + x(31) + "</b><b>" + x(31) + "</b></a>";
    const answer whole = ask(source_kind::argument, doc, ".", 0, ACTION_GET_TEXT, "//b");
    EXPECT_EQ(joined_records(whole), x(31) + nuls(1) + x(31) + nuls(1));
    EXPECT_FALSE(whole.error);
    const std::string longer = "<a><b>" + x(31) + "</b><b>" + x(32) + "</b></a>";
    const answer too_large = ask(source_kind::argument, longer, ".", 0, ACTION_GET_TEXT, "//b");
    EXPECT_EQ(too_large.text, RESULT_TOO_LARGE);
    EXPECT_TRUE(too_large.error);
    const answer listed = ask(source_kind::argument, longer, "text()", 0, ACTION_LIST, "//b");
    EXPECT_EQ(listed.text, RESULT_TOO_LARGE);
    const answer full = ask(source_kind::argument, longer, "string(.)", 0, ACTION_FULL_QUERY,
                            "//b");
    EXPECT_EQ(full.text, RESULT_TOO_LARGE);
    // 64 counts of one digit and their NULs take 128 bytes.
    const answer counts = ask(source_kind::argument, empty_bs(40), "*", 0, ACTION_COUNT, "//b");
    EXPECT_EQ(counts.text, RESULT_TOO_LARGE);
    EXPECT_TRUE(counts.error);
}

}  // namespace
