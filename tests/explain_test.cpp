// Where and why an answer is an error, as --verbose explains it: places in
// a text (line, column, the line cut to a window), the engine's findings
// for every kind of error answer and source, and the words the driver makes
// of them. The end-to-end rows of cli_test run the same through the binary.
#include "cli/explain.h"
#include "text/pugixml_decoding.h"
#include "text/text_place.h"

#include "engine_support.h"
#include "expected_texts.h"
#include "printable.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

using subject = error_explanation::subject;

const char* subject_name(subject about) {
    switch (about) {
    case subject::document: return "document";
    case subject::file: return "file";
    case subject::conversion: return "conversion";
    case subject::query: return "query";
    case subject::match_query: return "match query";
    case subject::answer: return "answer";
    }
    return "?";
}

// Every field, so that a row names what differs.
void expect_same(const error_explanation& got, const error_explanation& expected) {
    EXPECT_STREQ(subject_name(got.about), subject_name(expected.about));
    EXPECT_EQ(got.reason, expected.reason);
    EXPECT_EQ(got.line, expected.line);
    EXPECT_EQ(got.column, expected.column);
    EXPECT_EQ(visible(got.excerpt), visible(expected.excerpt));
    EXPECT_EQ(got.excerpt_column, expected.excerpt_column);
    EXPECT_EQ(got.cut_before, expected.cut_before);
    EXPECT_EQ(got.cut_after, expected.cut_after);
    EXPECT_EQ(got.encoding, expected.encoding);
    EXPECT_EQ(got.byte_offset, expected.byte_offset);
}

error_explanation placed(size_t line, size_t column, const std::string& excerpt,
                         size_t excerpt_column, bool cut_before = false, bool cut_after = false) {
    error_explanation where;
    where.line = line;
    where.column = column;
    where.excerpt = excerpt;
    where.excerpt_column = excerpt_column;
    where.cut_before = cut_before;
    where.cut_after = cut_after;
    return where;
}

// ---------------------------------------------------------------------------
// Places in a document.

struct place_case {
    std::string text;
    size_t offset;
    error_explanation expected;  // line, column, excerpt and cuts only
};

void PrintTo(const place_case& c, std::ostream* os) {
    *os << "'" << visible(c.text, 60) << "' at " << c.offset;
}

class DocumentPlace : public ::testing::TestWithParam<place_case> {};

TEST_P(DocumentPlace, IsWhereItsAuthorSeesIt) {
    const place_case& c = GetParam();
    error_explanation got;
    place_in_document(c.text.data(), c.text.size(), c.offset, got);
    expect_same(got, c.expected);
}

// Which line and column does an offset fall on, whatever ends the lines?
INSTANTIATE_TEST_SUITE_P(Lines, DocumentPlace, ::testing::Values(
    place_case{"<a>\n  <b>x</c>\n</a>\n", 12, placed(2, 9, "  <b>x</c>", 9)},
    place_case{"<a></b>", 0, placed(1, 1, "<a></b>", 1)},
    place_case{"<a></b>", 5, placed(1, 6, "<a></b>", 6)},
    // CR LF is one line end, and so is a CR alone.
    place_case{"<r>\r\n<a>&amp;</a>\r\n<b></c>\r\n</r>\r\n", 24, placed(3, 6, "<b></c>", 6)},
    place_case{"<r>\r<a/>\r<b></c>", 14, placed(3, 6, "<b></c>", 6)},
    place_case{"<r>\n\r\n\r<b></c>", 12, placed(4, 6, "<b></c>", 6)},
    // An offset on a line end is one past the line's last character; the LF
    // of a CR LF ends the CR's line.
    place_case{"<a>\n<b\n", 6, placed(2, 3, "<b", 3)},
    place_case{"<a>\r\n<b\r\n", 7, placed(2, 3, "<b", 3)},
    place_case{"<a>\r\n<b\r\n", 8, placed(2, 3, "<b", 3)},
    // The end of the text, after its last line end: an empty line.
    place_case{"<a>\n<b>\n", 8, placed(3, 1, "", 1)},
    place_case{"<a>\n<b>\n", 100, placed(3, 1, "", 1)},
    place_case{"", 0, placed(1, 1, "", 1)}));

const std::string BAD3_LINE = "\t<\xC3\xA9>\xC3\xBC</\xC3\xAB>";
const std::string EURO_AND_SMILE = "<a>\xE2\x82\xAC\xF0\x9F\x98\x80</b>";

// Is a column counted in characters: each UTF-8 sequence one, an offset
// inside one that character's column, a byte that continues no sequence
// one of its own, and a byte order mark none?
INSTANTIATE_TEST_SUITE_P(Characters, DocumentPlace, ::testing::Values(
    place_case{"<r>\n" + BAD3_LINE, 13, placed(2, 8, BAD3_LINE, 8)},
    place_case{"<r>\n" + BAD3_LINE, 14, placed(2, 8, BAD3_LINE, 8)},
    place_case{EURO_AND_SMILE, 11, placed(1, 7, EURO_AND_SMILE, 7)},
    place_case{"<a>\xF0\x9F\x98\x80</b>", 6, placed(1, 4, "<a>\xF0\x9F\x98\x80</b>", 4)},
    // A stray continuation byte, and a lead byte with too few.
    place_case{"<t>\x80</t><b></c>", 13, placed(1, 14, "<t>\x80</t><b></c>", 14)},
    place_case{"<t>\xE9t\xC3\xA9\xA9</b>", 10, placed(1, 10, "<t>\xE9t\xC3\xA9\xA9</b>", 10)},
    place_case{"\xEF\xBB\xBF<a></b>", 8, placed(1, 6, "<a></b>", 6)},
    place_case{"\xEF\xBB\xBF<a>\n</b>", 9, placed(2, 3, "</b>", 3)}));

// A line of `count` characters, each of them `character`, and the text of
// the characters from the `first`-th to the `last`-th (from 1).
std::string characters(const std::string& character, size_t count) {
    std::string line;
    for (size_t i = 0; i < count; ++i)
        line += character;
    return line;
}

// The line "x" + the rest: a mix of one- to four-byte characters, so that a
// window cut in bytes rather than characters shows.
const std::vector<std::string> MIXED = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"};

std::string mixed_line(size_t count) {
    std::string line;
    for (size_t i = 0; i < count; ++i)
        line += MIXED[i % MIXED.size()];
    return line;
}

std::string mixed_window(size_t first, size_t last) {
    std::string window;
    for (size_t i = first; i <= last; ++i)
        window += MIXED[(i - 1) % MIXED.size()];
    return window;
}

// The byte offset of the `column`-th character of a mixed line.
size_t mixed_offset(size_t column) {
    size_t offset = 0;
    for (size_t i = 1; i < column; ++i)
        offset += MIXED[(i - 1) % MIXED.size()].size();
    return offset;
}

const std::string LONG_MIXED = "<r>\n" + mixed_line(300) + "\n</r>";
size_t long_mixed_at(size_t column) {
    return 4 + mixed_offset(column);
}

// Is a line of at most 200 characters shown whole, and a longer one cut to
// 200 around the column, 100 before it, or the first or last 200?
INSTANTIATE_TEST_SUITE_P(LongLines, DocumentPlace, ::testing::Values(
    place_case{characters("a", 199) + "<", 200, placed(1, 201, characters("a", 199) + "<", 201)},
    place_case{characters("a", 201) + "<", 201,
               placed(1, 202, characters("a", 199) + "<", 200, true)},
    place_case{LONG_MIXED, long_mixed_at(250), placed(2, 250, mixed_window(101, 300), 150, true)},
    place_case{LONG_MIXED, long_mixed_at(150),
               placed(2, 150, mixed_window(50, 249), 101, true, true)},
    place_case{LONG_MIXED, long_mixed_at(10), placed(2, 10, mixed_window(1, 200), 10, false, true)},
    place_case{LONG_MIXED, long_mixed_at(101),
               placed(2, 101, mixed_window(1, 200), 101, false, true)},
    place_case{LONG_MIXED, long_mixed_at(102),
               placed(2, 102, mixed_window(2, 201), 101, true, true)},
    // At the line's end, and one past it: the last 200.
    place_case{LONG_MIXED, long_mixed_at(300), placed(2, 300, mixed_window(101, 300), 200, true)},
    place_case{LONG_MIXED, long_mixed_at(301), placed(2, 301, mixed_window(101, 300), 201, true)},
    // A line far longer than what is read of it after the column.
    place_case{mixed_line(50000), mixed_offset(7),
               placed(1, 7, mixed_window(1, 200), 7, false, true)},
    place_case{mixed_line(50000), mixed_offset(40000),
               placed(1, 40000, mixed_window(39900, 40099), 101, true, true)}));

// ---------------------------------------------------------------------------
// Places in a query.

struct query_place_case {
    std::string query;
    size_t offset;
    error_explanation expected;
};

void PrintTo(const query_place_case& c, std::ostream* os) {
    *os << "'" << visible(c.query, 60) << "' at " << c.offset;
}

class QueryPlace : public ::testing::TestWithParam<query_place_case> {};

TEST_P(QueryPlace, CountsCharactersOfTheQueryAsWritten) {
    const query_place_case& c = GetParam();
    error_explanation got;
    place_in_query(c.query, c.offset, got);
    expect_same(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Queries, QueryPlace, ::testing::Values(
    query_place_case{"//b[", 4, placed(0, 5, "//b[", 5)},
    query_place_case{"//b[@x=\"1]", 7, placed(0, 8, "//b[@x=\"1]", 8)},
    query_place_case{"//\xC3\xA9[", 5, placed(0, 5, "//\xC3\xA9[", 5)},
    query_place_case{"//\xC3\xA9[", 99, placed(0, 5, "//\xC3\xA9[", 5)},
    // Line ends count as characters and show as blanks.
    query_place_case{"//b[\r\n@x = ]", 11, placed(0, 12, "//b[  @x = ]", 12)},
    query_place_case{"", 0, placed(0, 1, "", 1)},
    query_place_case{characters("a", 300), 250,
                     placed(0, 251, characters("a", 200), 200 - 49, true)}));

// ---------------------------------------------------------------------------
// pugixml's own conversion, which its error offsets count in.

std::string utf16(const std::vector<uint16_t>& units, bool big_endian) {
    std::string bytes;
    for (const uint16_t unit : units) {
        const char low = static_cast<char>(unit & 0xFF), high = static_cast<char>(unit >> 8);
        bytes += big_endian ? high : low;
        bytes += big_endian ? low : high;
    }
    return bytes;
}

std::string utf32(const std::vector<uint32_t>& codes, bool big_endian) {
    std::string bytes;
    for (const uint32_t code : codes) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(code >> (8 * (big_endian ? 3 - i : i)));
    }
    return bytes;
}

template <typename T>
std::vector<T> with_markup(std::vector<T> payload) {
    std::vector<T> units = {0xFEFF, '<', 'a', '>'};
    units.insert(units.end(), payload.begin(), payload.end());
    for (const char c : std::string("</a>"))
        units.push_back(static_cast<T>(c));
    return units;
}

// What pugixml makes of the payload, as the text of the element <a> that
// holds it, beside what utf8_as_pugixml_converts makes of it: the document
// converted whole, the byte order mark and the markup around it taken away.
void expect_converted_as_pugixml(const std::string& document, pugi::xml_encoding encoding) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(document.data(), document.size(), pugi::parse_default, encoding));
    const std::string text = utf8_as_pugixml_converts(document.data(), document.size(), encoding);
    ASSERT_EQ(text.substr(0, 6), "\xEF\xBB\xBF<a>");
    ASSERT_EQ(text.substr(text.size() - 4), "</a>");
    EXPECT_EQ(visible(text.substr(6, text.size() - 10)), visible(doc.child("a").child_value()));
}

// Is every code unit, a surrogate pair or a lone surrogate, made into the
// UTF-8 that pugixml makes of it, in either byte order?
TEST(PugixmlConversion, Utf16AsPugixmlConvertsIt) {
    const std::vector<uint16_t> payload = {'x',    0xE9,   0x20AC, 0xD83D, 0xDE00, 'y', 0xDC00,
                                           0xD800, 'z',    0xD800, 0xD800, 0xDFFF, 0xFFFF};
    for (const bool big_endian : {false, true}) {
        expect_converted_as_pugixml(utf16(with_markup(payload), big_endian),
                                    big_endian ? pugi::encoding_utf16_be : pugi::encoding_utf16_le);
    }
    // A lead surrogate last of all, and an odd byte after the last unit.
    EXPECT_EQ(utf8_as_pugixml_converts(utf16({'a', 0xD800}, false).c_str(), 4,
                                       pugi::encoding_utf16_le),
              "a");
    EXPECT_EQ(utf8_as_pugixml_converts("a\0b\0c", 5, pugi::encoding_utf16_le), "ab");
}

// Decoded a block at a time, split anywhere (inside a code unit, between a
// surrogate pair's halves), a document gives the UTF-8 of its whole.
TEST(PugixmlConversion, BlocksDecodeAsTheWhole) {
    const std::vector<uint16_t> units = {'x',    0xE9, 0xD83D, 0xDE00, 'y',    0xDC00, 0xD800,
                                         'z',    0xD800, 0xD800, 0xDFFF, 0xFFFF, 0xD800};
    const std::vector<uint32_t> codes = {'x', 0xE9, 0x20AC, 0x1F600, 0x10FFFF, 0x110000};
    struct encoded {
        std::string bytes;
        pugi::xml_encoding encoding;
    };
    const std::vector<encoded> documents = {
        {utf16(units, false) + "\x41", pugi::encoding_utf16_le},
        {utf16(units, true), pugi::encoding_utf16_be},
        {utf32(codes, false) + "\x41\x42", pugi::encoding_utf32_le},
        {utf32(codes, true), pugi::encoding_utf32_be},
        {"caf\xE9 \xFF", pugi::encoding_latin1},
    };
    for (const encoded& d : documents) {
        const std::string whole =
            utf8_as_pugixml_converts(d.bytes.data(), d.bytes.size(), d.encoding);
        for (size_t split = 0; split <= d.bytes.size(); ++split) {
            std::string utf8;
            const size_t used =
                append_as_pugixml_decodes(d.bytes.data(), split, d.encoding, false, utf8);
            ASSERT_LE(used, split);
            const std::string rest = d.bytes.substr(used);
            EXPECT_EQ(append_as_pugixml_decodes(rest.data(), rest.size(), d.encoding, true, utf8),
                      rest.size());
            EXPECT_EQ(visible(utf8), visible(whole)) << "encoding " << d.encoding << ", split at "
                                                     << split;
        }
    }
}

TEST(PugixmlConversion, Utf32AndLatin1AsPugixmlConvertsThem) {
    const std::vector<uint32_t> payload = {'x', 0xE9, 0x20AC, 0x1F600, 0x10FFFF, 0x110000};
    for (const bool big_endian : {false, true}) {
        expect_converted_as_pugixml(utf32(with_markup(payload), big_endian),
                                    big_endian ? pugi::encoding_utf32_be : pugi::encoding_utf32_le);
    }
    std::string latin1 = "\xEF\xBB\xBF<a>";  // read as Latin-1, the mark is three characters
    for (int c = 0x20; c < 0x100; ++c) {
        if (c != '<' && c != '&')
            latin1 += static_cast<char>(c);
    }
    latin1 += "</a>";
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_buffer(latin1.data(), latin1.size(), pugi::parse_default,
                                pugi::encoding_latin1));
    const std::string text =
        utf8_as_pugixml_converts(latin1.data(), latin1.size(), pugi::encoding_latin1);
    EXPECT_EQ(text.substr(0, 9), "\xC3\xAF\xC2\xBB\xC2\xBF<a>");
    EXPECT_EQ(visible(text.substr(9, text.size() - 13)), visible(doc.child("a").child_value()));
    EXPECT_EQ(utf8_as_pugixml_converts("a\0b", 3, pugi::encoding_utf8), std::string("a\0b", 3));
}

// ---------------------------------------------------------------------------
// The engine's findings, for each kind of error answer and source.

answer explained_answer(source_kind kind, const std::string& document, const std::string& query,
                        int flags, int action, const char* match, bool explain) {
    return ask(kind, document, query, flags, action, match, {}, {}, explain);
}

error_explanation about(subject what, const std::string& reason, error_explanation where = {}) {
    where.about = what;
    where.reason = reason;
    return where;
}

error_explanation converting(const std::string& encoding, std::optional<size_t> offset,
                             const std::string& reason) {
    error_explanation why = about(subject::conversion, reason);
    why.encoding = encoding;
    why.byte_offset = offset;
    return why;
}

// One error answer: the document, from a source of `kind` (for a path, the
// bytes of a file written for the row), the queries, and what the engine
// finds.
struct explained_case {
    source_kind kind;
    std::string document;
    std::string query;
    int action;
    const char* match;
    error_explanation expected;
    int flags = 0;
};

void PrintTo(const explained_case& c, std::ostream* os) {
    *os << "source " << static_cast<int>(c.kind) << " '" << visible(c.document, 48) << "' '"
        << visible(c.query, 32) << "' action " << c.action;
    if (c.match != nullptr)
        *os << " match '" << visible(c.match) << "'";
}

class Explained : public ::testing::TestWithParam<explained_case> {
protected:
    answer asked(bool explain) {
        const explained_case& c = GetParam();
        if (c.kind != source_kind::path)
            return explained_answer(c.kind, c.document, c.query, c.flags, c.action, c.match,
                                    explain);
        const std::string path = dir_.write("document.xml", c.document);
        return explained_answer(c.kind, path, c.query, c.flags, c.action, c.match, explain);
    }

private:
    scratch_dir dir_{"zelkin-explain"};
};

TEST_P(Explained, SaysWhereAndWhy) {
    const answer got = asked(true);
    ASSERT_TRUE(got.explanation.has_value()) << visible(got.text);
    expect_same(*got.explanation, GetParam().expected);
}

// Asked for or not, the answer is the same; not asked for, it has none.
TEST_P(Explained, ChangesNothingElse) {
    const answer with = asked(true);
    const answer without = asked(false);
    EXPECT_FALSE(without.explanation.has_value());
    EXPECT_EQ(with.text, without.text);
    EXPECT_EQ(with.ends, without.ends);
    EXPECT_EQ(with.error, without.error);
    EXPECT_EQ(with.count, without.count);
}

const char MISMATCH_TEXT[] = "Start-end tags mismatch";
const char NODE_TEST[] = "Unrecognized node test";
const char NOT_A_NODE_SET[] = "Expression does not evaluate to node set";
const std::string BAD1 = "<a>\n  <b>x</c>\n</a>\n";

// A document that does not parse, from every source, and in each encoding
// that pugixml converts: the place is in the text as its author sees it.
INSTANTIATE_TEST_SUITE_P(Documents, Explained, ::testing::Values(
    explained_case{source_kind::argument, BAD1, "//b", ACTION_GET_TEXT, nullptr,
                   about(subject::document, MISMATCH_TEXT, placed(2, 9, "  <b>x</c>", 9))},
    explained_case{source_kind::argument, BAD1, "//b", ACTION_COUNT, nullptr,
                   about(subject::document, MISMATCH_TEXT, placed(2, 9, "  <b>x</c>", 9))},
    explained_case{source_kind::stdin_text, BAD1, "//b", ACTION_LIST, nullptr,
                   about(subject::document, MISMATCH_TEXT, placed(2, 9, "  <b>x</c>", 9))},
    explained_case{source_kind::stream, BAD1, "//b", ACTION_FULL_QUERY, nullptr,
                   about(subject::document, MISMATCH_TEXT, placed(2, 9, "  <b>x</c>", 9))},
    explained_case{source_kind::path, BAD1, "//b", ACTION_GET_TEXT, nullptr,
                   about(subject::document, MISMATCH_TEXT, placed(2, 9, "  <b>x</c>", 9))},
    // Parsed where they stand: entities and CR LF compacted before the fault.
    explained_case{source_kind::stdin_text, "<r>\r\n<a x='&amp;\r\n'>&lt;&#233;</a>\r\n<b></c>",
                   "//b", ACTION_GET_TEXT, nullptr,
                   about(subject::document, MISMATCH_TEXT, placed(4, 6, "<b></c>", 6))},
    explained_case{source_kind::path, "<r>\r\n<a x='&amp;\r\n'>&lt;&#233;</a>\r\n<b></c>",
                   "//b", ACTION_GET_TEXT, nullptr,
                   about(subject::document, MISMATCH_TEXT, placed(4, 6, "<b></c>", 6)),
                   QUERY_TRIM},
    explained_case{source_kind::stream,
                   "\xFF\xFE" + utf16({'<', 'a', '>', '\n', '<', 0xE9, '>', '<', '/', 0xEB, '>'},
                                      false),
                   "//b", ACTION_GET_TEXT, nullptr,
                   about(subject::document, MISMATCH_TEXT,
                         placed(2, 6, "<\xC3\xA9></\xC3\xAB>", 6))},
    explained_case{source_kind::path,
                   utf16({'<', 'a', '>', 0xD83D, 0xDE00, 0xD800, '<', '/', 'b', '>'}, true),
                   "//b", ACTION_GET_TEXT, nullptr,
                   about(subject::document, MISMATCH_TEXT,
                         placed(1, 7, "<a>\xF0\x9F\x98\x80</b>", 7))},
    explained_case{source_kind::stream, utf32({'<', 'a', '>', 0x20AC, '<', '/', 'b', '>'}, false),
                   "//b", ACTION_GET_TEXT, nullptr,
                   about(subject::document, MISMATCH_TEXT,
                         placed(1, 7, "<a>\xE2\x82\xAC</b>", 7))},
    explained_case{source_kind::path,
                   "<?xml version='1.0' encoding='ISO-8859-1'?>\n<r>\n<\xE9>\xFC</\xEB>\n</r>\n",
                   "//b", ACTION_GET_TEXT, nullptr,
                   about(subject::document, MISMATCH_TEXT,
                         placed(3, 7, "<\xC3\xA9>\xC3\xBC</\xC3\xAB>", 7))},
    explained_case{source_kind::argument, "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</b>",
                   "//b", ACTION_GET_TEXT, nullptr,
                   about(subject::document, MISMATCH_TEXT,
                         placed(1, 50, "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xC3\xA9</b>",
                                50))},
    // A count reads XML text given as an argument as UTF-8.
    explained_case{source_kind::argument, "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</b>",
                   "//b", ACTION_COUNT, nullptr,
                   about(subject::document, MISMATCH_TEXT,
                         placed(1, 50, "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</b>",
                                50))},
    explained_case{source_kind::argument, "<!-- nothing -->", "//b", ACTION_GET_TEXT, nullptr,
                   about(subject::document, "No document element found",
                         placed(1, 17, "<!-- nothing -->", 17))},
    explained_case{source_kind::path, "", "//b", ACTION_GET_TEXT, nullptr,
                   about(subject::document, "No document element found", placed(1, 1, "", 1))}));

const std::string W1252_DECLARED = "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n";
const std::string SJIS_DECLARED = "<?xml version='1.0' encoding='Shift_JIS'?>";

// A document in a legacy encoding is placed in its own text; one that
// cannot be converted says its encoding and the byte it refused.
INSTANTIATE_TEST_SUITE_P(LegacyDocuments, Explained, ::testing::Values(
    explained_case{source_kind::path, W1252_DECLARED + "<r>\n<t>\x80</t><b></c>\n</r>\n", "//b",
                   ACTION_GET_TEXT, nullptr,
                   about(subject::document, MISMATCH_TEXT,
                         placed(3, 14, "<t>\xE2\x82\xAC</t><b></c>", 14))},
    explained_case{source_kind::stream, SJIS_DECLARED + "\n<p>\x93\x8C\x8B\x9E</q>", "//p",
                   ACTION_GET_TEXT, nullptr,
                   about(subject::document, MISMATCH_TEXT,
                         placed(2, 8, "<p>\xE6\x9D\xB1\xE4\xBA\xAC</q>", 8))},
    explained_case{source_kind::path, W1252_DECLARED + "<p>caf\x81</p>", "//p", ACTION_GET_TEXT,
                   nullptr,
                   converting("windows-1252", W1252_DECLARED.size() + 6,
                              "Invalid byte sequence for the document's declared encoding")},
    explained_case{source_kind::stdin_text, W1252_DECLARED + "<p>caf\x81</p>", "//p", ACTION_COUNT,
                   nullptr,
                   converting("windows-1252", W1252_DECLARED.size() + 6,
                              "Invalid byte sequence for the document's declared encoding")},
    explained_case{source_kind::stream, SJIS_DECLARED + "<p/>\x93", "//p", ACTION_LIST, nullptr,
                   converting("Shift_JIS", SJIS_DECLARED.size() + 4,
                              "Invalid byte sequence for the document's declared encoding")}));

// Which query failed, where in it as written (a count's included), and
// what a query that gives no node set is told.
INSTANTIATE_TEST_SUITE_P(Queries, Explained, ::testing::Values(
    explained_case{source_kind::argument, HELLO, "//b[", ACTION_GET_TEXT, nullptr,
                   about(subject::query, NODE_TEST, placed(0, 5, "//b[", 5))},
    explained_case{source_kind::argument, HELLO, "//b[@x=\"1]", ACTION_LIST, nullptr,
                   about(subject::query, NODE_TEST, placed(0, 8, "//b[@x=\"1]", 8))},
    explained_case{source_kind::argument, HELLO, "//b[", ACTION_COUNT, nullptr,
                   about(subject::query, NODE_TEST, placed(0, 5, "//b[", 5))},
    explained_case{source_kind::argument, HELLO, "//b[@x=\"1] | //c", ACTION_COUNT, nullptr,
                   about(subject::query, NODE_TEST, placed(0, 8, "//b[@x=\"1] | //c", 8))},
    explained_case{source_kind::argument, HELLO, "//b) + (", ACTION_COUNT, nullptr,
                   about(subject::query, NODE_TEST, placed(0, 9, "//b) + (", 9))},
    explained_case{source_kind::argument, HELLO, "$x", ACTION_FULL_QUERY, nullptr,
                   about(subject::query, "Unknown variable: variable set is not provided",
                         placed(0, 1, "$x", 1))},
    explained_case{source_kind::argument, HELLO, ".", ACTION_FULL_QUERY, "//\xC3\xA9[",
                   about(subject::match_query, NODE_TEST, placed(0, 5, "//\xC3\xA9[", 5))},
    explained_case{source_kind::argument, HELLO, ".", ACTION_COUNT, "//\xC3\xA9[",
                   about(subject::match_query, NODE_TEST, placed(0, 5, "//\xC3\xA9[", 5))},
    // Both fail: the match query's error is the answer.
    explained_case{source_kind::argument, HELLO, "a[", ACTION_GET_TEXT, "b[",
                   about(subject::match_query, NODE_TEST, placed(0, 3, "b[", 3))},
    explained_case{source_kind::argument, HELLO, "count(//b)", ACTION_GET_TEXT, nullptr,
                   about(subject::query, NOT_A_NODE_SET, placed(0, 1, "count(//b)", 1))},
    explained_case{source_kind::argument, HELLO, "'x'", ACTION_LIST, nullptr,
                   about(subject::query, NOT_A_NODE_SET, placed(0, 1, "'x'", 1))},
    explained_case{source_kind::argument, HELLO, "string(.)", ACTION_GET_TEXT, "//b",
                   about(subject::query, NOT_A_NODE_SET, placed(0, 1, "string(.)", 1))},
    explained_case{source_kind::argument, HELLO, ".", ACTION_GET_TEXT, "count(//b)",
                   about(subject::match_query, NOT_A_NODE_SET, placed(0, 1, "count(//b)", 1))},
    explained_case{source_kind::argument, HELLO, ".", ACTION_COUNT, "count(//b)",
                   about(subject::match_query, NOT_A_NODE_SET, placed(0, 1, "count(//b)", 1))}));

// What the answer itself refused has no place but the input.
INSTANTIATE_TEST_SUITE_P(Answers, Explained, ::testing::Values(
    explained_case{source_kind::argument, "<a><b>x\xFF</b></a>", "//b", ACTION_GET_TEXT, nullptr,
                   about(subject::answer, "Malformed or illegal UTF-8 sequence in XML"),
                   QUERY_ASCIIFY},
    explained_case{source_kind::argument, "<a><b>x\xFF</b></a>", "//b", ACTION_FULL_QUERY,
                   nullptr, about(subject::answer, "Malformed or illegal UTF-8 sequence in XML"),
                   QUERY_ASCIIFY}));

// Is a file that cannot be read explained by the system's reason, or by
// what it is instead of a document?
struct file_case {
    std::string path;
    int action;
    std::string reason;
};

void PrintTo(const file_case& c, std::ostream* os) {
    *os << c.path << " action " << c.action;
}

class ExplainedFile : public ::testing::TestWithParam<file_case> {};

TEST_P(ExplainedFile, SaysTheReason) {
    const file_case& c = GetParam();
    for (const source_kind kind : {source_kind::path, source_kind::argument}) {
        const answer got = explained_answer(kind, c.path, "//b", 0, c.action, nullptr, true);
        ASSERT_TRUE(got.explanation.has_value());
        expect_same(*got.explanation, about(subject::file, c.reason));
        EXPECT_FALSE(explained_answer(kind, c.path, "//b", 0, c.action, nullptr, false)
                         .explanation.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ExplainedFile, ::testing::Values(
    file_case{"nope.xml", ACTION_GET_TEXT, std::strerror(ENOENT)},
    file_case{"", ACTION_COUNT, std::strerror(ENOENT)},
    file_case{data_file("namespaces.xml") + "/x", ACTION_GET_TEXT, std::strerror(ENOTDIR)},
    file_case{ZELKIN_TEST_DATA, ACTION_LIST, std::strerror(EISDIR)},
    file_case{"/dev/null", ACTION_GET_TEXT, "Not a regular file, pipe or socket"}));

// Standard input's text without a '<' names a file, which is explained as
// a file.
TEST(FileNamedByStandardInput, IsExplainedAsAFile) {
    const answer got =
        explained_answer(source_kind::stdin_text, "nope.xml\n", "//b", 0, ACTION_GET_TEXT,
                         nullptr, true);
    ASSERT_TRUE(got.explanation.has_value());
    expect_same(*got.explanation, about(subject::file, std::strerror(ENOENT)));
}

// An answer that is no error has nothing to explain.
TEST(NoError, HasNothingToExplain) {
    for (const int action : {ACTION_GET_TEXT, ACTION_FULL_QUERY, ACTION_COUNT, ACTION_LIST}) {
        const answer got =
            explained_answer(source_kind::argument, HELLO, "//b", 0, action, nullptr, true);
        EXPECT_FALSE(got.error);
        EXPECT_FALSE(got.explanation.has_value()) << action;
    }
}

// A count whose value is out of range prints an error code as its count,
// which is explained as the answer's own error.
TEST(NoCount, IsExplainedAsTheAnswers) {
    const answer huge = explained_answer(source_kind::argument, HELLO, "//b) * (1 div 0",
                                         0, ACTION_COUNT, nullptr, true);
    EXPECT_EQ(huge.count, INT_MIN);
    EXPECT_FALSE(huge.error);
    ASSERT_TRUE(huge.explanation.has_value());
    expect_same(*huge.explanation,
                about(subject::answer, "The count is not a whole number from 0 to 2147483647"));
    const answer unexplained = explained_answer(source_kind::argument, HELLO, "//b) * (1 div 0",
                                                0, ACTION_COUNT, nullptr, false);
    EXPECT_FALSE(unexplained.explanation.has_value());
}

// ---------------------------------------------------------------------------
// The words.

struct words_case {
    error_explanation why;
    std::string name;
    std::string text;
};

void PrintTo(const words_case& c, std::ostream* os) {
    *os << subject_name(c.why.about) << " '" << visible(c.why.excerpt, 40) << "'";
}

class Words : public ::testing::TestWithParam<words_case> {};

TEST_P(Words, AreExactly) {
    const words_case& c = GetParam();
    EXPECT_EQ(visible(explanation_text(c.why, c.name.c_str())), visible(c.text));
}

error_explanation at_line(size_t line, size_t column, const std::string& excerpt,
                          size_t excerpt_column, bool cut_before = false, bool cut_after = false) {
    return about(subject::document, MISMATCH_TEXT,
                 placed(line, column, excerpt, excerpt_column, cut_before, cut_after));
}

INSTANTIATE_TEST_SUITE_P(Subjects, Words, ::testing::Values(
    words_case{at_line(2, 9, "  <b>x</c>", 9), "bad1.xml",
               "zelkin: bad1.xml:2:9: Start-end tags mismatch\n  <b>x</c>\n        ^\n"},
    words_case{about(subject::query, NODE_TEST, placed(0, 5, "//b[", 5)), "hello.xml",
               "zelkin: query:5: Unrecognized node test\n//b[\n    ^\n"},
    words_case{about(subject::match_query, NODE_TEST, placed(0, 1, "", 1)), "x",
               "zelkin: match query:1: Unrecognized node test\n\n^\n"},
    words_case{about(subject::file, "Is a directory"), ".", "zelkin: .: Is a directory\n"},
    words_case{about(subject::answer, "Result too large (2 GiB or more)"), "(argument)",
               "zelkin: (argument): Result too large (2 GiB or more)\n"},
    words_case{converting("windows-1252", 57, "Invalid byte sequence"), "old.xml",
               "zelkin: old.xml: windows-1252, byte offset 57: Invalid byte sequence\n"},
    words_case{converting("windows-1252", 0, "Invalid byte sequence"), "old.xml",
               "zelkin: old.xml: windows-1252, byte offset 0: Invalid byte sequence\n"},
    words_case{converting("KOI8-R", std::nullopt, "Could not allocate memory"), "(standard input)",
               "zelkin: (standard input): KOI8-R: Could not allocate memory\n"}));

// An error record among records is named by its number, from 1.
TEST(Words, OfAnErrorRecord) {
    EXPECT_EQ(record_explanation_text(3, "Malformed or illegal UTF-8 sequence in XML", "f.xml"),
              "zelkin: f.xml: record 3: Malformed or illegal UTF-8 sequence in XML\n");
}

// Does the caret land under the column's character as a terminal shows the
// line: tabs kept, wide characters two columns, combining marks none, each
// byte that is no UTF-8 one; and after "..." when the line was cut?
INSTANTIATE_TEST_SUITE_P(Carets, Words, ::testing::Values(
    words_case{at_line(3, 8, "\t<\xC3\xA9>\xC3\xBC</\xC3\xAB>", 8), "bad3.xml",
               "zelkin: bad3.xml:3:8: Start-end tags mismatch\n\t<\xC3\xA9>\xC3\xBC</\xC3\xAB>\n"
               "\t      ^\n"},
    words_case{at_line(1, 7, "<\xE6\x97\xA5\xE6\x9C\xAC></x>", 7), "cjk.xml",
               "zelkin: cjk.xml:1:7: Start-end tags mismatch\n<\xE6\x97\xA5\xE6\x9C\xAC></x>\n"
               "        ^\n"},
    words_case{at_line(1, 6, "<e\xCC\x81></x>", 6), "mark.xml",
               "zelkin: mark.xml:1:6: Start-end tags mismatch\n<e\xCC\x81></x>\n    ^\n"},
    words_case{at_line(1, 6, "<\xF0\x9F\x98\x80\x80></x>", 6), "emoji.xml",
               "zelkin: emoji.xml:1:6: Start-end tags mismatch\n<\xF0\x9F\x98\x80\x80></x>\n"
               "      ^\n"},
    words_case{at_line(1, 5, "<\xE9\xFF></x>", 5), "latin1.xml",
               "zelkin: latin1.xml:1:5: Start-end tags mismatch\n<\xE9\xFF></x>\n    ^\n"},
    words_case{at_line(2, 250, "abc</x>def", 5, true, true), "long.xml",
               "zelkin: long.xml:2:250: Start-end tags mismatch\n...abc</x>def...\n       ^\n"},
    words_case{at_line(2, 5, "abc</x>def", 5, false, true), "long.xml",
               "zelkin: long.xml:2:5: Start-end tags mismatch\nabc</x>def...\n    ^\n"},
    words_case{at_line(1, 12, "abc</x>def", 11, true), "long.xml",
               "zelkin: long.xml:1:12: Start-end tags mismatch\n...abc</x>def\n             ^\n"}));

// Do the engine's columns and the driver's caret count characters alike,
// whatever bytes a line holds: in a line of bytes that make one-column
// characters, well-formed or not, the caret has one blank per character
// before the column.
TEST(Caret, AgreesWithTheEnginesColumnOnAnyBytes) {
    const char pieces[] = {'a', '\xC3', '\xA9', '\x80', '\xE2', '\x82', '\xAC', '\xF4', '\xFF'};
    std::mt19937 random(34);
    for (int round = 0; round < 2000; ++round) {
        std::string line;
        const size_t length = random() % 12;
        for (size_t i = 0; i < length; ++i)
            line += pieces[random() % sizeof pieces];
        // No character that these bytes make is wide or combining:
        // U+0080..U+00FF, U+2000..U+2B2C, U+100000.. (F4 80..) and U+FFFD,
        // which stands for everything else, are one column each.
        const size_t offset = random() % (line.size() + 1);
        error_explanation where;
        place_in_query(line, offset, where);
        const std::string caret = caret_line(where.excerpt, where.excerpt_column, 0);
        EXPECT_EQ(caret, std::string(where.column - 1, ' ') + "^\n")
            << visible(line) << " at " << offset;
    }
}

}  // namespace
