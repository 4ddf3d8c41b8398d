// The query engine called directly: the sized-buffer protocol of run_query,
// loading (XML text, file, standard input's text or stream; parse options,
// encodings), the get-text rules, count_query, and answers that leave
// nothing behind for the next one.
#include "zelkin.h"

#include "load/load.h"
#include "query/engine.h"

#include "engine_support.h"
#include "expected_texts.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// The same document in the ISO-8859-1 encoding its declaration names.
const std::string LATIN1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>";

class GetTextTest : public engine_rows {};

TEST_P(GetTextTest, TextAndSign) {
    expect_engine_row(GetParam());
}

// Which node does get-text take, and what of it: the first match in document
// order, an attribute's value, a text node's value?
INSTANTIATE_TEST_SUITE_P(FirstMatch, GetTextTest, ::testing::Values(
    engine_case{HELLO, "//b", 0, ACTION_GET_TEXT, "hello", false},
    engine_case{HELLO, "//b[2]", 0, ACTION_GET_TEXT, "world", false},
    engine_case{HELLO, "(//b)[last()]", 0, ACTION_GET_TEXT, "world", false},
    engine_case{HELLO, "//b/@foo", 0, ACTION_GET_TEXT, "baz", false},
    engine_case{HELLO, "//@*", 0, ACTION_GET_TEXT, "baz", false},
    engine_case{HELLO, "//b[2]/text()", 0, ACTION_GET_TEXT, "world", false},
    engine_case{HELLO, "//b[.='world']", 0, ACTION_GET_TEXT, "world", false},
    // Relative paths start at the document node.
    engine_case{HELLO, "a/b", 0, ACTION_GET_TEXT, "hello", false},
    // QUERY_RAW never changes a text or an attribute value.
    engine_case{HELLO, "//b", QUERY_RAW, ACTION_GET_TEXT, "hello", false},
    engine_case{HELLO, "//b/@foo", QUERY_RAW, ACTION_GET_TEXT, "baz", false},
    // The same answers from the same document in a file.
    engine_case{HELLO_FILE, "//b", 0, ACTION_GET_TEXT, "hello", false},
    engine_case{HELLO_FILE, "//b[2]", 0, ACTION_GET_TEXT, "world", false},
    engine_case{HELLO_FILE, "//b/@foo", 0, ACTION_GET_TEXT, "baz", false}));

// Nothing selected is an empty text, never an error.
INSTANTIATE_TEST_SUITE_P(NothingSelected, GetTextTest, ::testing::Values(
    engine_case{HELLO, "//c", 0, ACTION_GET_TEXT, "", false},
    engine_case{HELLO, "//b/@bar", 0, ACTION_GET_TEXT, "", false},
    engine_case{HELLO, "//b[3]", QUERY_RAW, ACTION_GET_TEXT, "", false},
    engine_case{HELLO, "b", 0, ACTION_GET_TEXT, "", false},
    engine_case{HELLO_FILE, "//c", 0, ACTION_GET_TEXT, "", false}));

// Which text does an element with a text child give: the first text or CDATA
// child, even after element children?
INSTANTIATE_TEST_SUITE_P(TextChild, GetTextTest, ::testing::Values(
    engine_case{"<a><c/>tail</a>", "/a", 0, ACTION_GET_TEXT, "tail", false},
    engine_case{"<a><c>in</c>tail</a>", "/a", 0, ACTION_GET_TEXT, "tail", false},
    engine_case{"<a>head<c/>tail</a>", "/a", 0, ACTION_GET_TEXT, "head", false},
    engine_case{"<a><c/><![CDATA[x<y]]>tail</a>", "/a", 0, ACTION_GET_TEXT, "x<y", false},
    engine_case{"<a><![CDATA[x<y & z]]></a>", "/a", 0, ACTION_GET_TEXT, "x<y & z", false},
    engine_case{"<a><![CDATA[x<y]]></a>", "/a/text()", 0, ACTION_GET_TEXT, "x<y", false},
    // An empty CDATA section is a text child with no value.
    engine_case{"<a><![CDATA[]]><c/></a>", "/a", 0, ACTION_GET_TEXT, "", false},
    // Text outside the document element is not kept.
    engine_case{"x<a><c/></a>y", "/", 0, ACTION_GET_TEXT, "<a>\n\t<c />\n</a>\n", false}));

// Without a text child: the XML of the children, each ending its own line
// and indented by tabs, or run together with QUERY_RAW.
INSTANTIATE_TEST_SUITE_P(ChildrenXml, GetTextTest, ::testing::Values(
    engine_case{HELLO, "/a", 0, ACTION_GET_TEXT, "<b foo=\"baz\">hello</b>\n<b>world</b>\n", false},
    engine_case{HELLO, "/a", QUERY_RAW, ACTION_GET_TEXT, "<b foo=\"baz\">hello</b><b>world</b>",
                false},
    engine_case{HELLO, "/", 0, ACTION_GET_TEXT,
                "<a>\n\t<b foo=\"baz\">hello</b>\n\t<b>world</b>\n</a>\n", false},
    engine_case{HELLO, "/", QUERY_RAW, ACTION_GET_TEXT,
                "<a><b foo=\"baz\">hello</b><b>world</b></a>", false},
    engine_case{"<r><a><b><c/></b></a><d>t</d></r>", "/r", 0, ACTION_GET_TEXT,
                "<a>\n\t<b>\n\t\t<c />\n\t</b>\n</a>\n<d>t</d>\n", false},
    engine_case{"<r><a><b><c/></b></a><d>t</d></r>", "/r", QUERY_RAW, ACTION_GET_TEXT,
                "<a><b><c/></b></a><d>t</d>", false},
    // The flag word's other bits are ignored.
    engine_case{HELLO, "/a", ~(QUERY_ASCIIFY | QUERY_RAW | QUERY_TRIM), ACTION_GET_TEXT,
                "<b foo=\"baz\">hello</b>\n<b>world</b>\n", false},
    engine_case{HELLO, "/a", QUERY_RAW | 0x1 | 0x8000, ACTION_GET_TEXT,
                "<b foo=\"baz\">hello</b><b>world</b>", false},
    engine_case{HELLO_FILE, "/a", 0, ACTION_GET_TEXT,
                "<b foo=\"baz\">hello</b>\n<b>world</b>\n", false},
    // No children at all: nothing to print.
    engine_case{"<a><b/></a>", "//b", 0, ACTION_GET_TEXT, "", false},
    engine_case{"<a><b x='1'></b></a>", "//b", QUERY_RAW, ACTION_GET_TEXT, "", false}));

// What is not in the tree: whitespace-only text, comments, processing
// instructions, the declaration and the document type.
INSTANTIATE_TEST_SUITE_P(TreeContents, GetTextTest, ::testing::Values(
    engine_case{"<a><b>  \t\n </b></a>", "//b", 0, ACTION_GET_TEXT, "", false},
    engine_case{"<a>\n  <b/>\n</a>", "/a", 0, ACTION_GET_TEXT, "<b />\n", false},
    engine_case{"<a><!--note--><?pi data?><b/></a>", "//comment()", 0, ACTION_GET_TEXT, "", false},
    engine_case{"<a><!--note--><?pi data?><b/></a>", "//processing-instruction()", 0,
                ACTION_GET_TEXT, "", false},
    engine_case{"<a><!--note--><?pi data?><b/></a>", "/a", 0, ACTION_GET_TEXT, "<b />\n", false},
    engine_case{"<a><!--note-->x</a>", "/a", 0, ACTION_GET_TEXT, "x", false},
    engine_case{"<?xml version=\"1.0\"?><!DOCTYPE a><!--c--><a><b/></a>", "/", 0, ACTION_GET_TEXT,
                "<a>\n\t<b />\n</a>\n", false},
    engine_case{"<?xml version=\"1.0\"?><!--c--><a>t</a>", "/node()[1]", 0, ACTION_GET_TEXT, "t",
                false}));

// References are expanded in a text; printed XML escapes them again.
INSTANTIATE_TEST_SUITE_P(References, GetTextTest, ::testing::Values(
    engine_case{"<a>1 &lt; 2 &amp;&gt; &#x41;&#66;</a>", "/a", 0, ACTION_GET_TEXT, "1 < 2 &> AB",
                false},
    engine_case{"<a x='&quot;q&apos; &lt;'/>", "/a/@x", 0, ACTION_GET_TEXT, "\"q' <", false},
    engine_case{"<r><a>1 &lt; 2 &amp;&gt;</a></r>", "/r", 0, ACTION_GET_TEXT,
                "<a>1 &lt; 2 &amp;&gt;</a>\n", false},
    engine_case{"<r><a x='&quot;&lt;'/></r>", "/r", QUERY_RAW, ACTION_GET_TEXT,
                "<a x=\"&quot;&lt;\"/>", false},
    engine_case{"<r><a><![CDATA[x<y]]></a></r>", "/r", 0, ACTION_GET_TEXT,
                "<a><![CDATA[x<y]]></a>\n", false}));

// Whitespace: kept by default (but tab, CR and LF in attribute values become
// blanks); trimmed and collapsed with QUERY_TRIM.
INSTANTIATE_TEST_SUITE_P(Trim, GetTextTest, ::testing::Values(
    engine_case{"<a>  x  y  </a>", "/a", 0, ACTION_GET_TEXT, "  x  y  ", false},
    engine_case{"<a>  x  y  </a>", "/a", QUERY_TRIM, ACTION_GET_TEXT, "x  y", false},
    engine_case{"<a>\n\tx\n</a>", "/a", QUERY_TRIM, ACTION_GET_TEXT, "x", false},
    engine_case{"<a v=\"\t x\n\ny\r \"/>", "/a/@v", 0, ACTION_GET_TEXT, "  x  y  ", false},
    engine_case{"<a v=\"\t x\n\ny\r \"/>", "/a/@v", QUERY_TRIM, ACTION_GET_TEXT, "x y", false},
    // A CR LF pair is one line end, so one blank.
    engine_case{"<a v=\"x\r\ny\"/>", "/a/@v", 0, ACTION_GET_TEXT, "x y", false},
    engine_case{"<a v='  x  '/>", "/a/@v", 0, ACTION_GET_TEXT, "  x  ", false},
    engine_case{"<a v='  x  '/>", "/a/@v", QUERY_TRIM, ACTION_GET_TEXT, "x", false},
    // Line ends in text become line feeds.
    engine_case{"<a>x\r\ny\rz</a>", "/a", 0, ACTION_GET_TEXT, "x\ny\nz", false},
    // Trimming happens at load, so printed children show it too.
    engine_case{"<r><a v=' 1  2 '> t </a></r>", "/r", QUERY_TRIM | QUERY_RAW, ACTION_GET_TEXT,
                "<a v=\"1 2\">t</a>", false},
    engine_case{"<r><a v=' 1  2 '> t </a></r>", "/r", QUERY_RAW, ACTION_GET_TEXT,
                "<a v=\" 1  2 \"> t </a>", false},
    // Text made of whitespace alone disappears either way.
    engine_case{"<a>   </a>", "/a", QUERY_TRIM, ACTION_GET_TEXT, "", false}));

// Does a query that is not a usable node-set query give the BAD_XPATH text,
// whatever the flags?
INSTANTIATE_TEST_SUITE_P(BadXpath, GetTextTest, ::testing::Values(
    engine_case{HELLO, "", 0, ACTION_GET_TEXT, BAD_NODE_TEST, true},
    engine_case{HELLO, "//b[", 0, ACTION_GET_TEXT, BAD_NODE_TEST, true},
    engine_case{HELLO, "//b)", 0, ACTION_GET_TEXT, INCORRECT_QUERY, true},
    engine_case{HELLO, "foo()", 0, ACTION_GET_TEXT, BAD_FUNCTION, true},
    engine_case{HELLO, "$x", 0, ACTION_GET_TEXT, NO_VARIABLES, true},
    engine_case{HELLO, "count(//b)", 0, ACTION_GET_TEXT, NOT_NODE_SET, true},
    engine_case{HELLO, "string(//b)", 0, ACTION_GET_TEXT, NOT_NODE_SET, true},
    engine_case{HELLO, "true()", 0, ACTION_GET_TEXT, NOT_NODE_SET, true},
    engine_case{HELLO, "'//b'", 0, ACTION_GET_TEXT, NOT_NODE_SET, true},
    engine_case{HELLO, "$x", QUERY_ASCIIFY | QUERY_RAW | QUERY_TRIM, ACTION_GET_TEXT, NO_VARIABLES,
                true},
    engine_case{HELLO, "1", QUERY_ASCIIFY, ACTION_GET_TEXT, NOT_NODE_SET, true},
    engine_case{HELLO_FILE, "//b[", 0, ACTION_GET_TEXT, BAD_NODE_TEST, true}));

// Is the input told apart correctly (any '<' makes XML text), and does each
// kind of load failure give pugixml's description as an error text?
INSTANTIATE_TEST_SUITE_P(Loading, GetTextTest, ::testing::Values(
    engine_case{"  <a>x</a>", "/a", 0, ACTION_GET_TEXT, "x", false},
    engine_case{"\n<a>x</a>\n", "/a", 0, ACTION_GET_TEXT, "x", false},
    engine_case{"x<", "/a", 0, ACTION_GET_TEXT, BAD_TAG, true},
    engine_case{"no/such/file.xml", "/a", 0, ACTION_GET_TEXT, NOT_FOUND, true},
    engine_case{data_file("engine_missing.xml"), "/a", 0, ACTION_GET_TEXT, NOT_FOUND, true},
    engine_case{"", "/a", 0, ACTION_GET_TEXT, NOT_FOUND, true},
    engine_case{"", "", 0, ACTION_GET_TEXT, NOT_FOUND, true},
    engine_case{data_file("engine_empty.xml"), "/a", 0, ACTION_GET_TEXT, NO_ELEMENT, true},
    engine_case{data_file("engine_no_element.xml"), "/a", 0, ACTION_GET_TEXT, NO_ELEMENT, true},
    engine_case{"<!-- only a comment -->", "/a", 0, ACTION_GET_TEXT, NO_ELEMENT, true},
    engine_case{"<?xml version='1.0'?>", "/a", 0, ACTION_GET_TEXT, NO_ELEMENT, true},
    engine_case{"<a><b></a>", "/a", 0, ACTION_GET_TEXT, MISMATCH, true},
    engine_case{"<a>", "/a", 0, ACTION_GET_TEXT, MISMATCH, true},
    engine_case{"<a", "/a", 0, ACTION_GET_TEXT, BAD_START_TAG, true},
    engine_case{"<a x=1/>", "/a", 0, ACTION_GET_TEXT, BAD_ATTRIBUTE, true},
    engine_case{data_file("engine_malformed.xml"), "/a", 0, ACTION_GET_TEXT, MISMATCH, true},
    // The flag word changes nothing about a load error.
    engine_case{"<a><b></a>", "/a", QUERY_ASCIIFY | QUERY_RAW | QUERY_TRIM, ACTION_GET_TEXT,
                MISMATCH, true},
    engine_case{"", "/a", QUERY_ASCIIFY, ACTION_GET_TEXT, NOT_FOUND, true},
    // A load error comes before the query is looked at.
    engine_case{"<a>", "$x", 0, ACTION_GET_TEXT, MISMATCH, true}));

// Is a character reference that names no character a load error, in text
// and in attribute values, decimal and hexadecimal, however many digits it
// has? The references around them still name their characters.
INSTANTIATE_TEST_SUITE_P(CharacterReferences, GetTextTest, ::testing::Values(
    engine_case{"<p>a&#0;b</p>", "/p", 0, ACTION_GET_TEXT, BAD_CHAR_REFERENCE, true},
    engine_case{"<p>a&#x0;b</p>", "/p", 0, ACTION_GET_TEXT, BAD_CHAR_REFERENCE, true},
    engine_case{"<p>a&#x00000;b</p>", "/p", 0, ACTION_GET_TEXT, BAD_CHAR_REFERENCE, true},
    engine_case{"<p>&#xD800;</p>", "/p", 0, ACTION_GET_TEXT, BAD_CHAR_REFERENCE, true},
    engine_case{"<p>&#xdfff;</p>", "/p", 0, ACTION_GET_TEXT, BAD_CHAR_REFERENCE, true},
    engine_case{"<p>&#55296;</p>", "/p", 0, ACTION_GET_TEXT, BAD_CHAR_REFERENCE, true},
    engine_case{"<p>&#x110000;</p>", "/p", 0, ACTION_GET_TEXT, BAD_CHAR_REFERENCE, true},
    engine_case{"<p>&#1114112;</p>", "/p", 0, ACTION_GET_TEXT, BAD_CHAR_REFERENCE, true},
    // Values that a 32-bit sum would wrap around to "A".
    engine_case{"<p>&#x100000041;</p>", "/p", 0, ACTION_GET_TEXT, BAD_CHAR_REFERENCE, true},
    engine_case{"<p>&#4294967361;</p>", "/p", 0, ACTION_GET_TEXT, BAD_CHAR_REFERENCE, true},
    engine_case{"<p x='&#0;'/>", "/p/@x", 0, ACTION_GET_TEXT, BAD_CHAR_REFERENCE, true},
    engine_case{"<p x=\"a&#xDC00;\"/>", "/p", QUERY_TRIM, ACTION_GET_TEXT, BAD_CHAR_REFERENCE,
                true},
    engine_case{"<p>ok</p><!-- -->", "/p", 0, ACTION_GET_TEXT, "ok", false},
    // The neighbours of the forbidden ranges.
    engine_case{"<p>&#xD7FF;&#xE000;&#x10FFFF;&#1114111;&#1;</p>", "/p", 0, ACTION_GET_TEXT,
                "\xED\x9F\xBF\xEE\x80\x80\xF4\x8F\xBF\xBF\xF4\x8F\xBF\xBF\x01", false},
    engine_case{"<p x='&#x10FFFF;'/>", "/p/@x", 0, ACTION_GET_TEXT, "\xF4\x8F\xBF\xBF", false},
    // What is no reference at all stays text, as it always did.
    engine_case{"<p>&#;&#x;&#12a;&#0</p>", "/p", 0, ACTION_GET_TEXT, "&#;&#x;&#12a;&#0", false}));

// Does the encoding of XML text and files get detected (BOM, declaration)?
INSTANTIATE_TEST_SUITE_P(Encodings, GetTextTest, ::testing::Values(
    engine_case{LATIN1, "/a", 0, ACTION_GET_TEXT, "caf\xC3\xA9", false},
    // The tree holds UTF-8, not the Latin-1 byte.
    engine_case{LATIN1, "//a[.='caf\xE9']", 0, ACTION_GET_TEXT, "", false},
    engine_case{data_file("engine_latin1.xml"), "/a", 0, ACTION_GET_TEXT, "caf\xC3\xA9", false},
    engine_case{data_file("engine_utf16le.xml"), "/a", 0, ACTION_GET_TEXT, "caf\xC3\xA9", false},
    engine_case{"<a>caf\xC3\xA9</a>", "/a", 0, ACTION_GET_TEXT, "caf\xC3\xA9", false}));

// Does QUERY_ASCIIFY escape a clean result, and only a clean one?
INSTANTIATE_TEST_SUITE_P(Asciify, GetTextTest, ::testing::Values(
    engine_case{HELLO, "//b", QUERY_ASCIIFY, ACTION_GET_TEXT, "hello", false},
    engine_case{"<a>caf\xC3\xA9</a>", "/a", QUERY_ASCIIFY, ACTION_GET_TEXT, "caf&#xE9;", false},
    engine_case{"<a>caf\xC3\xA9</a>", "/a", 0, ACTION_GET_TEXT, "caf\xC3\xA9", false},
    engine_case{"<a x='\xE2\x82\xAC\xF0\x9F\x98\x80'/>", "/a/@x", QUERY_ASCIIFY, ACTION_GET_TEXT,
                "&#x20AC;&#x1F600;", false},
    engine_case{LATIN1, "/a", QUERY_ASCIIFY, ACTION_GET_TEXT, "caf&#xE9;", false},
    engine_case{data_file("engine_utf16le.xml"), "/a", QUERY_ASCIIFY, ACTION_GET_TEXT, "caf&#xE9;",
                false},
    engine_case{"<a>a&amp;b</a>", "/a", QUERY_ASCIIFY, ACTION_GET_TEXT, "a&b", false},
    engine_case{"<r><\xC3\xA9 x='\xC3\xBC'/></r>", "/r", QUERY_ASCIIFY, ACTION_GET_TEXT,
                "<&#xE9; x=\"&#xFC;\" />\n", false},
    // pugixml does not check UTF-8, so a bad byte reaches the escaping.
    engine_case{"<a>ok\xFF</a>", "/a", QUERY_ASCIIFY, ACTION_GET_TEXT, "ok" + MALFORMED_UTF8, true},
    engine_case{"<a>\xC3</a>", "/a", QUERY_ASCIIFY | QUERY_RAW, ACTION_GET_TEXT, MALFORMED_UTF8,
                true},
    engine_case{"<a>ok\xFF</a>", "/a", 0, ACTION_GET_TEXT, "ok\xFF", false}));

// A list text: each value followed by one NUL.
std::string nul_ended(const std::vector<std::string>& values) {
    std::string text;
    for (const std::string& value : values) text += value + '\0';
    return text;
}

class ListTest : public engine_rows {};

TEST_P(ListTest, TextAndSignInOneLoadOrTwo) {
    expect_engine_row(GetParam());
}

// Does the list give every selected node's get-text value in document
// order, each followed by a NUL, and the empty text for no node at all?
INSTANTIATE_TEST_SUITE_P(Values, ListTest, ::testing::Values(
    engine_case{HELLO, "//b", 0, ACTION_LIST, nul_ended({"hello", "world"}), false},
    engine_case{HELLO_FILE, "//b", 0, ACTION_LIST, nul_ended({"hello", "world"}), false},
    engine_case{HELLO, "//b/@foo", 0, ACTION_LIST, nul_ended({"baz"}), false},
    engine_case{HELLO, "//c", 0, ACTION_LIST, "", false},
    engine_case{HELLO, "//@foo | //b", 0, ACTION_LIST, nul_ended({"hello", "baz", "world"}),
                false},
    engine_case{"<a><b>1</b><b>2</b><c/></a>", "//c/preceding-sibling::b", 0, ACTION_LIST,
                nul_ended({"1", "2"}), false},
    engine_case{"<a><b/><b>x</b><b/></a>", "//b", 0, ACTION_LIST, nul_ended({"", "x", ""}),
                false},
    engine_case{"<r><x><b/><c>1</c></x><x>t<d/></x></r>", "//x", 0, ACTION_LIST,
                nul_ended({"<b />\n<c>1</c>\n", "t"}), false},
    engine_case{"<r><x><b/><c>1</c></x></r>", "//x", QUERY_RAW, ACTION_LIST,
                nul_ended({"<b/><c>1</c>"}), false},
    engine_case{"<a><b> x  y </b><b v=' p\tq '/></a>", "//b/text() | //@v", QUERY_TRIM,
                ACTION_LIST, nul_ended({"x  y", "p q"}), false},
    engine_case{"<a><b>\xC3\xA9</b><b>\xE2\x82\xAC</b></a>", "//b", QUERY_ASCIIFY,
                ACTION_LIST, nul_ended({"&#xE9;", "&#x20AC;"}), false},
    engine_case{"<a><b>ok</b><b>x\xFFy</b></a>", "//b", 0, ACTION_LIST,
                nul_ended({"ok", "x\xFFy"}), false},
    // Each malformed value, as get-text escapes it alone, is its own record.
    engine_case{"<a><b>ok</b><b>x\xFFy</b><b>\xC3</b><b>\xC3\xA9</b></a>", "//b",
                QUERY_ASCIIFY, ACTION_LIST,
                nul_ended({"ok", "x" + MALFORMED_UTF8, MALFORMED_UTF8, "&#xE9;"}), false}));

// Does the list give get-text's error texts, alone and without a NUL?
INSTANTIATE_TEST_SUITE_P(Errors, ListTest, ::testing::Values(
    engine_case{"", "//b", 0, ACTION_LIST, NOT_FOUND, true},
    engine_case{"<a>", "//b", 0, ACTION_LIST, MISMATCH, true},
    engine_case{HELLO, "$x", 0, ACTION_LIST, NO_VARIABLES, true},
    engine_case{HELLO, "$x", QUERY_ASCIIFY, ACTION_LIST, NO_VARIABLES, true},
    engine_case{HELLO, "count(//b)", 0, ACTION_LIST, NOT_NODE_SET, true},
    engine_case{HELLO, "//b[", 0, ACTION_LIST, BAD_NODE_TEST, true}));

// What does run_query give for an action code other than get-text, full query
// and list?
class OtherActionTest : public ::testing::TestWithParam<int> {};

TEST_P(OtherActionTest, EmptyTextWithoutError) {
    const int action = GetParam();
    for (const int flags : {0, QUERY_ASCIIFY, QUERY_RAW | QUERY_TRIM}) {
        char buffer[4] = {'#', '#', '#', '#'};
        EXPECT_EQ(run_query(buffer, 3, HELLO.c_str(), "//b", flags, action), 0) << flags;
        EXPECT_EQ(buffer[0], '\0');
        EXPECT_EQ(buffer[1], '#');
        // The query is not even compiled.
        EXPECT_EQ(run_query(nullptr, 0, HELLO.c_str(), "$x", flags, action), 0) << flags;
    }
    // But the document is still loaded first.
    EXPECT_EQ(fetch("<a>", "//b", 0, action).text, MISMATCH);
    EXPECT_EQ(run_query(nullptr, 0, "", "//b", 0, action), -28);
}

INSTANTIATE_TEST_SUITE_P(Codes, OtherActionTest,
                         ::testing::Values(ACTION_COUNT, 4, -1, 100, INT_MIN, INT_MAX));

// One run_query request, as the protocol rows below make it.
struct request {
    std::string input;
    std::string query;
    int flags;
    int action;
};

// The text "hello" (5 bytes), the empty text, the 28-byte error text of a
// missing file, the 67-byte text of a variable reference (never escaped),
// and "ok" and the 53-byte malformed-UTF-8 text.
const request HELLO_B{HELLO, "//b", 0, ACTION_GET_TEXT};
const request NOTHING{HELLO, "//c", 0, ACTION_GET_TEXT};
const request MISSING_FILE{"", "//b", 0, ACTION_GET_TEXT};
const request VARIABLE{HELLO, "$x", 0, ACTION_GET_TEXT};
const request FULL_VARIABLE{HELLO, "$x", 0, ACTION_FULL_QUERY};
const request FULL_VARIABLE_ESCAPED{HELLO, "$x", QUERY_ASCIIFY, ACTION_FULL_QUERY};
const request MALFORMED{"<a>ok\xFF</a>", "/a", QUERY_ASCIIFY, ACTION_GET_TEXT};
// "hello", NUL, "world", NUL: 12 bytes, written straight into the buffer.
const request LIST_B{HELLO, "//b", 0, ACTION_LIST};
const request LIST_NOTHING{HELLO, "//c", 0, ACTION_LIST};

// One call of the sized-buffer protocol on a buffer of '#' bytes: {what it
// shows, the request, whether a buffer is passed, the capacity, the result,
// the bytes expected at the start of the buffer}. Every later byte must
// still be '#'.
struct protocol_case {
    std::string name;
    request req;
    bool with_buffer;
    int capacity;
    int result;
    std::string written;
};

void PrintTo(const protocol_case& c, std::ostream* os) {
    *os << c.name;
}

std::string with_nul(const std::string& text) {
    return text + '\0';
}

class Protocol : public ::testing::TestWithParam<protocol_case> {};

TEST_P(Protocol, ResultAndBytesWritten) {
    const protocol_case& c = GetParam();
    char buffer[80];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(run_query(c.with_buffer ? buffer : nullptr, c.capacity, c.req.input.c_str(),
                        c.req.query.c_str(), c.req.flags, c.req.action),
              c.result);
    const size_t n = c.written.size();
    EXPECT_EQ(std::string(buffer, n), c.written);
    EXPECT_EQ(std::string(buffer + n, sizeof buffer - n), std::string(sizeof buffer - n, '#'))
        << "written past the expected bytes";
}

std::string param_name(const ::testing::TestParamInfo<protocol_case>& info) {
    return info.param.name;
}

// With a null buffer only the signed length comes back, whatever the capacity.
INSTANTIATE_TEST_SUITE_P(LengthOnly, Protocol, ::testing::Values(
    protocol_case{"text", HELLO_B, false, 0, 5, ""},
    protocol_case{"text_capacity_ignored", HELLO_B, false, 100, 5, ""},
    protocol_case{"empty_text", NOTHING, false, 0, 0, ""},
    protocol_case{"error_text_negated", MISSING_FILE, false, 0, -28, ""},
    protocol_case{"error_text_capacity_ignored", MISSING_FILE, false, 10, -28, ""},
    protocol_case{"variable_reference", VARIABLE, false, 0, -67, ""},
    protocol_case{"full_query_variable_reference", FULL_VARIABLE, false, 0, -67, ""},
    protocol_case{"error_text_never_escaped", FULL_VARIABLE_ESCAPED, false, 0, -67, ""},
    protocol_case{"malformed_utf8", MALFORMED, false, 0, -55, ""},
    protocol_case{"list", LIST_B, false, 0, 12, ""},
    protocol_case{"list_capacity_ignored", LIST_B, false, 100, 12, ""}), param_name);

// A capacity of 0 or less writes nothing at all, even for the empty text,
// so a buffer that the caller zeroed still reads as the empty string.
std::vector<protocol_case> no_room_rows() {
    std::vector<protocol_case> rows;
    const std::pair<const char*, int> capacities[] = {
        {"0", 0}, {"minus_1", -1}, {"minus_5", -5}, {"INT_MIN", INT_MIN}};
    for (const auto& [capacity_name, capacity] : capacities) {
        const std::string suffix = std::string("_capacity_") + capacity_name;
        rows.push_back({"text" + suffix, HELLO_B, true, capacity, 5, ""});
        rows.push_back({"empty_text" + suffix, NOTHING, true, capacity, 0, ""});
        rows.push_back({"error_text" + suffix, MISSING_FILE, true, capacity, -28, ""});
        rows.push_back({"list" + suffix, LIST_B, true, capacity, 12, ""});
    }
    return rows;
}
INSTANTIATE_TEST_SUITE_P(NoRoom, Protocol, ::testing::ValuesIn(no_room_rows()), param_name);

// Too small a capacity writes one NUL and gives -1, also for an error text.
INSTANTIATE_TEST_SUITE_P(TooSmall, Protocol, ::testing::Values(
    protocol_case{"one_short", HELLO_B, true, 4, -1, with_nul("")},
    protocol_case{"far_too_short", HELLO_B, true, 1, -1, with_nul("")},
    protocol_case{"error_text_one_short", MISSING_FILE, true, 27, -1, with_nul("")},
    protocol_case{"list_one_short", LIST_B, true, 11, -1, with_nul("")},
    protocol_case{"list_first_value_only", LIST_B, true, 6, -1, with_nul("")}),
    param_name);

// Room enough: the text and its NUL, and not a byte more.
INSTANTIATE_TEST_SUITE_P(Copied, Protocol, ::testing::Values(
    protocol_case{"exact_capacity", HELLO_B, true, 5, 5, with_nul("hello")},
    protocol_case{"larger_capacity", HELLO_B, true, 30, 5, with_nul("hello")},
    protocol_case{"empty_text", NOTHING, true, 1, 0, with_nul("")},
    protocol_case{"error_text_negated", MISSING_FILE, true, 28, -28, with_nul(NOT_FOUND)},
    protocol_case{"variable_reference", VARIABLE, true, 67, -67, with_nul(NO_VARIABLES)},
    protocol_case{"list_exact_capacity", LIST_B, true, 12, 12,
                  with_nul(nul_ended({"hello", "world"}))},
    protocol_case{"list_larger_capacity", LIST_B, true, 30, 12,
                  with_nul(nul_ended({"hello", "world"}))},
    protocol_case{"list_empty", LIST_NOTHING, true, 1, 0, with_nul("")}),
    param_name);

TEST(RepeatedCalls, GiveTheSameText) {
    char buffer[40];
    char second[40];
    std::memset(buffer, '#', sizeof buffer);
    std::memset(second, '#', sizeof second);
    const char* query = "/a";
    const int first_result = run_query(buffer, 39, HELLO.c_str(), query, 0, ACTION_GET_TEXT);
    const int second_result = run_query(second, 39, HELLO.c_str(), query, 0, ACTION_GET_TEXT);
    EXPECT_EQ(first_result, 36);
    EXPECT_EQ(second_result, first_result);
    EXPECT_STREQ(buffer, "<b foo=\"baz\">hello</b>\n<b>world</b>\n");
    EXPECT_STREQ(second, buffer);
}

// A file name with '<' in it is never opened: the input is XML text.
TEST(Loading, NameWithLessThanIsXmlEvenWhenSuchAFileExists) {
    const scratch_dir folder("zelkin-engine");
    const std::string name = folder.write("a<b.xml", "<a>from the file</a>");

    const outcome got = fetch(name, "/a", 0, ACTION_GET_TEXT);
    EXPECT_EQ(got.text, BAD_START_TAG);
    EXPECT_LT(got.result, 0);
    EXPECT_EQ(count_query(name.c_str(), "/a"), -2);
}

// The input text is parsed from a copy: the caller's string is not changed.
TEST(Loading, InputAndQueryAreLeftUnchanged) {
    const std::string original = "<a v='x\ty'>&lt;t&gt;</a>";
    std::vector<char> input(original.begin(), original.end());
    input.push_back('\0');
    char query[] = "/a/@v";
    EXPECT_EQ(run_query(nullptr, 0, input.data(), query, QUERY_TRIM, ACTION_GET_TEXT), 3);
    EXPECT_EQ(count_query(input.data(), query), 1);
    EXPECT_EQ(std::string(input.data()), original);
    EXPECT_STREQ(query, "/a/@v");
}

// count_query: {input, query, expected count or code}.
struct count_case {
    std::string input;
    std::string query;
    int expected;
};

void PrintTo(const count_case& c, std::ostream* os) {
    *os << "'" << visible(c.input, 48) << "' '" << visible(c.query, 48) << "'";
}

class CountTest : public ::testing::TestWithParam<count_case> {};

// The count's line: the number, the text of a code, or "**ERROR " and any
// other negative number.
std::string count_line(int count) {
    if (count == -3)
        return "**ERROR: Invalid XPath query";
    if (count == -2)
        return "**ERROR: File cannot be opened or is invalid XML";
    return (count < 0 ? "**ERROR " : "") + std::to_string(count);
}

// The engine's road gives the same count for the same argument, and its
// one record is the count's line, never flagged as an error text.
TEST_P(CountTest, Result) {
    const count_case& c = GetParam();
    EXPECT_EQ(count_query(c.input.c_str(), c.query.c_str()), c.expected);
    const answer counted = ask(source_kind::argument, c.input, c.query, 0, ACTION_COUNT);
    EXPECT_EQ(counted.count, c.expected);
    EXPECT_EQ(counted.text, count_line(c.expected));
    EXPECT_EQ(counted.record_count(), 1u);
    EXPECT_FALSE(counted.error);
}

// How many nodes does the query select?
INSTANTIATE_TEST_SUITE_P(Counts, CountTest, ::testing::Values(
    count_case{HELLO, "//b", 2},
    count_case{HELLO, "//c", 0},
    count_case{HELLO, "/", 1},
    count_case{HELLO, "//@*", 1},
    count_case{HELLO, "//node()", 5},
    count_case{HELLO, "//b | //b[1] | //a", 3},
    count_case{HELLO, "b", 0},
    count_case{"<a><!--c--><?p?> <b/></a>", "//node()", 2},
    count_case{HELLO_FILE, "//b", 2},
    count_case{HELLO_FILE, "//text()", 2}));

// Does every load failure give -2, and every XPath exception -3?
INSTANTIATE_TEST_SUITE_P(Failures, CountTest, ::testing::Values(
    count_case{"", "//b", -2},
    count_case{"no/such/file.xml", "//b", -2},
    count_case{data_file("engine_empty.xml"), "//b", -2},
    count_case{data_file("engine_no_element.xml"), "//b", -2},
    count_case{data_file("engine_malformed.xml"), "//b", -2},
    count_case{"<!-- only a comment -->", "//b", -2},
    count_case{"<a><b></a>", "//b", -2},
    count_case{"x<", "//b", -2},
    count_case{"<a>", "$x", -2},
    count_case{"<a>&#0;</a>", "//a", -2},
    count_case{HELLO, "", -3},
    count_case{HELLO, "$x", -3},
    count_case{HELLO, "//b[", -3},
    count_case{HELLO, "foo()", -3},
    count_case{HELLO, "1", -3},
    count_case{HELLO, "'//b'", -3},
    count_case{HELLO, "count(//b)", -3},
    count_case{HELLO, "//b)", -3},
    count_case{HELLO, "//b))", -3}));

// The query goes into "count(" + query + ")" unchecked, so one that closes
// the parenthesis itself counts something else: the number is truncated
// toward zero; NaN and anything outside the int range give INT_MIN. x86
// converts those to INT_MIN even without the range check, so the INT_MIN
// rows guard it only in the sanitizer build, whose float-cast-overflow
// check stops an unchecked conversion.
INSTANTIATE_TEST_SUITE_P(ClosingParenthesis, CountTest, ::testing::Values(
    count_case{HELLO, "//b) + (1", 3},
    count_case{HELLO, "//b) * (1.9", 3},
    count_case{HELLO, "//b) - (0.5", 1},
    count_case{HELLO, "//b) - (3.7", -1},
    count_case{HELLO, "//b) - (2.9", 0},
    count_case{HELLO, "//b) - (7", -5},
    count_case{HELLO, "//b) + (2147483645", INT_MAX},
    count_case{HELLO, "//b) + (2147483646", INT_MIN},
    count_case{HELLO, "//b) - (2147483649.5", -2147483647},
    count_case{HELLO, "//b) * (10000000000", INT_MIN},
    count_case{HELLO, "//b) * (-10000000000", INT_MIN},
    count_case{HELLO, "//b) div (0", INT_MIN},
    count_case{HELLO, "//b) div (-0", INT_MIN},
    count_case{HELLO, "//b) div 0 * (0", INT_MIN},
    count_case{HELLO, "//b) + number('x') + (0", INT_MIN}));

// count_query reads XML text as UTF-8 without looking for an encoding, and
// never trims; files are detected as in run_query.
INSTANTIATE_TEST_SUITE_P(Loading, CountTest, ::testing::Values(
    count_case{"  <a>x</a>", "/a", 1},
    count_case{LATIN1, "//a[.='caf\xE9']", 1},
    count_case{LATIN1, "//a[.='caf\xC3\xA9']", 0},
    count_case{data_file("engine_latin1.xml"), "//a[.='caf\xC3\xA9']", 1},
    count_case{data_file("engine_utf16le.xml"), "//a[.='caf\xC3\xA9']", 1},
    count_case{"<a v=' x  y '> t </a>", "//a[@v=' x  y ']", 1},
    count_case{"<a v=' x  y '> t </a>", "//a[.=' t ']", 1},
    count_case{"<a v=' x  y '> t </a>", "//a[.='t' or @v='x y']", 0},
    count_case{"<a v='x\ty'/>", "//a[@v='x y']", 1}));

// --- Whitespace-only text -----------------------------------------------------

// One row: a document, a query, the flag word, whether whitespace is kept
// everywhere (-k), the action, and the answer.
struct space_case {
    std::string document;
    std::string query;
    int flags;
    bool keep_space;
    int action;
    std::string expected;
};

void PrintTo(const space_case& c, std::ostream* os) {
    *os << "'" << visible(c.document, 60) << "' '" << c.query << "' flags 0x" << std::hex
        << c.flags << std::dec << (c.keep_space ? " keep-space" : "") << " action "
        << c.action;
}

class SpaceTest : public ::testing::TestWithParam<space_case> {};

TEST_P(SpaceTest, KeptWhereAsked) {
    const space_case& c = GetParam();
    query_request request;
    request.action = c.action;
    request.flags = c.flags;
    request.keep_space = c.keep_space;
    request.query = c.query.c_str();
    const answer got =
        answer_document(prepare_query(request), source_of(source_kind::argument, c.document));
    EXPECT_FALSE(got.error);
    EXPECT_EQ(c.action == ACTION_LIST ? joined_records(got) : got.text, c.expected);
}

const std::string MIXED = "<p><b>a</b> <b>b</b></p>";
const std::string MIXED_PRESERVED = "<p xml:space=\"preserve\"><b>a</b> <b>b</b></p>";
// Whitespace in a preserved element, in a default one inside it, in a
// descendant of that, and back in the preserved one once it has closed.
const std::string NESTED_SCOPES =
    "<r> <p xml:space='preserve'> <q xml:space='default'> <x> </x> </q> <s> </s> </p> <p> </p></r>";

// Does xml:space="preserve" keep whitespace-only text in its element and
// what it holds until a descendant says "default", and does -k keep all of
// it? Trimming drops it whatever asked for it; a count counts what is kept.
INSTANTIATE_TEST_SUITE_P(XmlSpace, SpaceTest, ::testing::Values(
    space_case{MIXED_PRESERVED, "string(//p)", 0, false, ACTION_FULL_QUERY, "a b"},
    space_case{MIXED, "string(//p)", 0, false, ACTION_FULL_QUERY, "ab"},
    space_case{NESTED_SCOPES, "count(//text())", 0, false, ACTION_FULL_QUERY, "4.000000"},
    space_case{NESTED_SCOPES, "count(//s/text() | //p[1]/text())", 0, false, ACTION_FULL_QUERY,
               "4.000000"},
    space_case{NESTED_SCOPES, "//text()", 0, false, ACTION_COUNT, "4"},
    // Inherited by descendants, however deep.
    space_case{"<r xml:space='preserve'><s><t>\n\t</t></s></r>", "//t", 0, false,
               ACTION_GET_TEXT, "\n\t"},
    // An empty element that says "default" changes nothing after it.
    space_case{"<r xml:space='preserve'><q xml:space='default'/> <x/></r>", "count(/r/text())",
               0, false, ACTION_FULL_QUERY, "1.000000"},
    // An element that says it twice means the first, which a query finds.
    space_case{"<r xml:space='preserve'><q xml:space='preserve' xml:space='default'> </q></r>",
               "count(//text())", 0, false, ACTION_FULL_QUERY, "1.000000"},
    space_case{"<r><q xml:space='default' xml:space='preserve'> </q></r>", "count(//text())", 0,
               false, ACTION_FULL_QUERY, "0.000000"},
    // Other values, and another attribute of that local name, mean nothing.
    space_case{"<r xml:space='keep'> <x/> </r>", "count(//text())", 0, false, ACTION_FULL_QUERY,
               "0.000000"},
    space_case{"<r space='preserve' y:space='preserve'> <x/> </r>", "count(//text())", 0, false,
               ACTION_FULL_QUERY, "0.000000"},
    // The first text child of a preserved element may be its whitespace.
    space_case{"<p xml:space='preserve'> <b>x</b></p>", "/p", 0, false, ACTION_GET_TEXT, " "},
    space_case{MIXED_PRESERVED, "string(//p)", QUERY_TRIM, false, ACTION_FULL_QUERY, "ab"},
    // -k: every whitespace-only text node, "default" or not, but none
    // outside the document element.
    space_case{MIXED, "string(//p)", 0, true, ACTION_FULL_QUERY, "a b"},
    space_case{NESTED_SCOPES, "count(//text())", 0, true, ACTION_FULL_QUERY, "10.000000"},
    space_case{" <r xml:space='default'> <x/></r> ", "count(//text())", 0, true,
               ACTION_FULL_QUERY, "1.000000"},
    space_case{MIXED, "//text()", 0, true, ACTION_COUNT, "3"},
    space_case{MIXED, "//text()", 0, false, ACTION_COUNT, "2"},
    space_case{MIXED, "//text()", 0, true, ACTION_LIST, std::string("a\0 \0b\0", 6)},
    space_case{MIXED, "string(//p)", QUERY_TRIM, true, ACTION_FULL_QUERY, "ab"},
    // A count never trims, so -k counts the same with -t.
    space_case{MIXED, "//text()", QUERY_TRIM, true, ACTION_COUNT, "3"}));

// run_query sees the Latin-1 XML text as "café"; count_query sees the raw byte.
TEST(Loading, XmlTextEncodingDiffersBetweenRunAndCount) {
    EXPECT_EQ(fetch(LATIN1, "/a", 0, ACTION_GET_TEXT).text, "caf\xC3\xA9");
    EXPECT_EQ(count_query(LATIN1.c_str(), "//a[.='caf\xC3\xA9']"), 0);
    EXPECT_EQ(count_query(LATIN1.c_str(), "//a[.='caf\xE9']"), 1);
}

// Standard input's text loads as XML text given as an argument does, but
// it is converted from a declared legacy encoding, and for every action
// alike: a count finds what get-text and the list find.
TEST(Loading, StandardInputGivesOneAnswerWhateverTheAction) {
    const std::string koi8 = "<?xml version='1.0' encoding='KOI8-R'?><t>\xF0\xD2\xC9\xD7\xC5\xD4</t>";
    const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    const std::string query = "//t[contains(., '" + privet + "')]";
    EXPECT_EQ(ask(source_kind::stdin_text, koi8, query, 0, ACTION_COUNT).count, 1);
    EXPECT_EQ(ask(source_kind::stdin_text, koi8, query, 0, ACTION_GET_TEXT).text, privet);
    EXPECT_EQ(joined_records(ask(source_kind::stdin_text, koi8, query, 0, ACTION_LIST)),
              privet + '\0');
    EXPECT_EQ(ask(source_kind::stdin_text, koi8, "count(" + query + ")", 0, ACTION_FULL_QUERY)
                  .text,
              "1.000000");
    // Declared ISO-8859-1, which pugixml decodes itself.
    EXPECT_EQ(ask(source_kind::stdin_text, LATIN1, "//a[.='caf\xC3\xA9']", 0, ACTION_COUNT)
                  .count,
              1);
    // Text given as an argument keeps the count's reading as UTF-8.
    EXPECT_EQ(ask(source_kind::argument, LATIN1, "//a[.='caf\xE9']", 0, ACTION_COUNT).count, 1);
}

// Standard input's text ends at its first NUL, and without a '<' it names a
// file.
TEST(Loading, StandardInputTextEndsAtItsFirstNulAndMayNameAFile) {
    const std::string text = HELLO + std::string("\0<x/>", 5);
    EXPECT_EQ(ask(source_kind::stdin_text, text, "//b[2]", 0, ACTION_GET_TEXT).text, "world");
    EXPECT_EQ(ask(source_kind::stdin_text, text, "//x", 0, ACTION_COUNT).count, 0);
    EXPECT_EQ(ask(source_kind::stdin_text, HELLO_FILE, "//b", 0, ACTION_COUNT).count, 2);
    const answer missing = ask(source_kind::stdin_text, HELLO_FILE + "\n", "//b", 0, 0);
    EXPECT_EQ(missing.text, NOT_FOUND);
    EXPECT_TRUE(missing.error);
    EXPECT_EQ(ask(source_kind::stdin_text, "", "//b", 0, ACTION_COUNT).count, -2);
}

// A path is never taken for XML text.
TEST(Loading, PathIsNeverXmlText) {
    const answer got = ask(source_kind::path, HELLO, "//b", 0, ACTION_GET_TEXT);
    EXPECT_EQ(got.text, NOT_FOUND);
    EXPECT_EQ(ask(source_kind::path, HELLO_FILE, "//b[2]", 0, ACTION_GET_TEXT).text, "world");
}

// Nothing of one answer is left for the next: the printing format, the
// trimming and the action each come from their own request.
TEST(Answers, LeaveNothingBehind) {
    EXPECT_EQ(ask(source_kind::argument, HELLO, "/a", QUERY_RAW, ACTION_GET_TEXT).text,
              "<b foo=\"baz\">hello</b><b>world</b>");
    EXPECT_EQ(ask(source_kind::argument, HELLO, "/a", 0, ACTION_GET_TEXT).text,
              "<b foo=\"baz\">hello</b>\n<b>world</b>\n");
    EXPECT_EQ(ask(source_kind::argument, "<a> t </a>", "/a", QUERY_TRIM, 0).text, "t");
    EXPECT_EQ(ask(source_kind::argument, "<a> t </a>", "/a", 0, 0).text, " t ");
    // A count never trims, whatever the flags.
    EXPECT_EQ(ask(source_kind::argument, "<a> t </a>", "/a[.=' t ']", QUERY_TRIM, ACTION_COUNT)
                  .count,
              1);
}

// One request, prepared once, answers document after document alike.
TEST(Answers, PreparedQueryServesManyDocuments) {
    query_request request;
    request.query = "//b[last()]";
    const prepared_query prepared = prepare_query(request);
    for (const char* doc : {"<a><b>1</b></a>", "<a><b>1</b><b>2</b></a>", "<a/>"}) {
        document_source source;
        source.text = doc;
        const answer got = answer_document(prepared, source);
        EXPECT_FALSE(got.error);
        EXPECT_EQ(got.text, std::string(doc).find("<b>2") != std::string::npos ? "2"
                            : std::string(doc).find("<b>") != std::string::npos ? "1"
                                                                                 : "");
    }
}

// A match query: one record per match, in document order, for every
// action (a list's values one each); its errors once, as the action reports
// them.
TEST(Answers, OneRecordPerMatch) {
    const std::string deps =
        "<p><dep><g>x</g><a>y</a></dep><dep><g>m</g><a>n</a><v>1</v></dep></p>";
    const answer got = ask(source_kind::argument, deps, "a", 0, ACTION_GET_TEXT, "//dep");
    EXPECT_EQ(got.text, "yn");
    EXPECT_EQ(got.ends, (std::vector<size_t>{1, 2}));
    EXPECT_FALSE(got.error);
    EXPECT_EQ(joined_records(
                  ask(source_kind::argument, deps, "concat(g, v)", 0, ACTION_FULL_QUERY, "//dep")),
              std::string("x\0m1\0", 5));
    EXPECT_EQ(joined_records(ask(source_kind::argument, deps, "*", 0, ACTION_LIST, "//dep[v]")),
              std::string("m\0n\0" "1\0", 6));
    // Each match's count as the count's line shows a number.
    const answer counts = ask(source_kind::argument, deps, "v", 0, ACTION_COUNT, "//dep");
    EXPECT_EQ(joined_records(counts), std::string("0\0" "1\0", 4));
    EXPECT_FALSE(counts.error);
    // A negative one too, even -2 and -3, which are codes only as a whole
    // document's count.
    EXPECT_EQ(joined_records(ask(source_kind::argument, deps, "v) - (3", 0, ACTION_COUNT,
                                 "//dep")),
              std::string("**ERROR -3\0**ERROR -2\0", 22));
    // Matches in document order, whatever order the match query gives.
    EXPECT_EQ(joined_records(
                  ask(source_kind::argument, deps, "g", 0, ACTION_GET_TEXT, "//v/../.. | //dep")),
              std::string("\0x\0m\0", 5));
    const answer none = ask(source_kind::argument, deps, "a", 0, ACTION_GET_TEXT, "//none");
    EXPECT_EQ(none.text, "");
    EXPECT_EQ(none.record_count(), 0u);
    const answer bad = ask(source_kind::argument, deps, "a", 0, ACTION_GET_TEXT, "//dep[");
    EXPECT_EQ(bad.text, BAD_NODE_TEST);
    EXPECT_TRUE(bad.error);
    EXPECT_EQ(bad.record_count(), 1u);
    const answer bad_count = ask(source_kind::argument, deps, "a", 0, ACTION_COUNT, "1 + 1");
    EXPECT_EQ(bad_count.count, COUNT_QUERY_FAILED);
    EXPECT_EQ(joined_records(bad_count), COUNT_BAD_QUERY.substr(0, COUNT_BAD_QUERY.size() - 1) +
                                             '\0');
    const answer unloaded = ask(source_kind::argument, "<a>", "a", 0, ACTION_COUNT, "//dep");
    EXPECT_EQ(unloaded.count, COUNT_LOAD_FAILED);
    EXPECT_EQ(joined_records(unloaded),
              COUNT_LOAD_ERROR.substr(0, COUNT_LOAD_ERROR.size() - 1) + '\0');
}

// Does each match's answer see where the match stands among the matches:
// position() from 1 in document order, last() their number? And without a
// match query, is the document node at 1 of 1?
TEST(Answers, MatchPositionAndSize) {
    const std::string doc = "<r><d>x</d><e/><d>y</d><d>z</d></r>";
    const char* numbered = "concat(position(), '/', last(), '=', .)";
    EXPECT_EQ(
        joined_records(ask(source_kind::argument, doc, numbered, 0, ACTION_FULL_QUERY, "//d")),
        nul_ended({"1/3=x", "2/3=y", "3/3=z"}));
    // A union handed over in reverse order is numbered in document order.
    EXPECT_EQ(joined_records(ask(source_kind::argument, doc, numbered, 0, ACTION_FULL_QUERY,
                                 "//d[3] | //d[1]")),
              nul_ended({"1/2=x", "2/2=z"}));
    // A predicate has a context of its own, as ever.
    EXPECT_EQ(joined_records(ask(source_kind::argument, doc, "string(/r/d[last()])", 0,
                                 ACTION_FULL_QUERY, "//d[1]")),
              nul_ended({"z"}));
    EXPECT_EQ(
        ask(source_kind::argument, doc, "concat(position(), '/', last())", 0, ACTION_FULL_QUERY)
            .text,
        "1/1");
}

// Under -a, is each match's answer escaped on its own, so that a malformed
// value spoils its own record and no other?
TEST(Answers, MatchRecordsEscapedOneByOne) {
    const std::string doc = "<r><v>a</v><v>b\xFF</v><v>\xC3\xA9</v></r>";
    const std::vector<std::string> expected = {"a", "b" + MALFORMED_UTF8, "&#xE9;"};
    EXPECT_EQ(
        joined_records(ask(source_kind::argument, doc, ".", QUERY_ASCIIFY, ACTION_GET_TEXT, "//v")),
        nul_ended(expected));
    EXPECT_EQ(joined_records(ask(source_kind::argument, doc, "string(.)", QUERY_ASCIIFY,
                                 ACTION_FULL_QUERY, "//v")),
              nul_ended(expected));
    EXPECT_EQ(joined_records(
                  ask(source_kind::argument, doc, "text()", QUERY_ASCIIFY, ACTION_LIST, "//v")),
              nul_ended(expected));
    // Without -a the bytes pass as they are.
    EXPECT_EQ(joined_records(ask(source_kind::argument, doc, ".", 0, ACTION_GET_TEXT, "//v")),
              nul_ended({"a", "b\xFF", "\xC3\xA9"}));
}

// An error answer carries what it is an error of and why, as data, beside
// the text it prints: the reason is that text without its frame.
struct error_kind_case {
    const char* name;
    std::string document;
    const char* query;
    int flags;
    int action;
    const char* match;
    error_kind kind;
    std::string reason;
};

class ErrorKinds : public ::testing::TestWithParam<error_kind_case> {};

TEST_P(ErrorKinds, KindAndReason) {
    const error_kind_case& c = GetParam();
    const answer got = ask(source_kind::argument, c.document, c.query, c.flags, c.action, c.match);
    EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(c.kind));
    EXPECT_EQ(got.reason, c.reason);
    EXPECT_TRUE(got.record_errors.empty());
    // The framed text, where there is one, is the reason framed.
    if (got.error) {
        EXPECT_NE(got.text.find(c.reason + "**"), std::string::npos) << got.text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    EveryKind, ErrorKinds,
    ::testing::Values(
        error_kind_case{"none", HELLO, "//b", 0, ACTION_GET_TEXT, nullptr, error_kind::none, ""},
        error_kind_case{"missing_file", "nofile.xml", "//b", 0, ACTION_GET_TEXT, nullptr,
                        error_kind::load_failed, "File was not found"},
        error_kind_case{"bad_document", "<a>", "//b", 0, ACTION_LIST, nullptr,
                        error_kind::load_failed, "Start-end tags mismatch"},
        error_kind_case{"bad_query", HELLO, "//b[", 0, ACTION_FULL_QUERY, nullptr,
                        error_kind::bad_xpath, "Unrecognized node test"},
        error_kind_case{"bad_match", HELLO, "b", 0, ACTION_GET_TEXT, "//a[", error_kind::bad_xpath,
                        "Unrecognized node test"},
        error_kind_case{"no_node_set", HELLO, "name(/*)", 0, ACTION_GET_TEXT, nullptr,
                        error_kind::bad_xpath, "Expression does not evaluate to node set"},
        error_kind_case{"malformed", "<a>ok\xFF</a>", "/a", QUERY_ASCIIFY, ACTION_GET_TEXT,
                        nullptr, error_kind::malformed_utf8,
                        "Malformed or illegal UTF-8 sequence in XML"},
        error_kind_case{"count_load", "<a>", "//b", 0, ACTION_COUNT, nullptr,
                        error_kind::load_failed, "File cannot be opened or is invalid XML"},
        error_kind_case{"count_query", HELLO, "//b[", 0, ACTION_COUNT, nullptr,
                        error_kind::bad_xpath, "Invalid XPath query"},
        error_kind_case{"count_nan", HELLO, "//b) div (0", 0, ACTION_COUNT, nullptr,
                        error_kind::no_count,
                        "The count is not a whole number from 0 to 2147483647"},
        // A count that happens to be a code's number is still no count.
        error_kind_case{"count_minus_2", HELLO, "//b) - (4", 0, ACTION_COUNT, nullptr,
                        error_kind::no_count,
                        "The count is not a whole number from 0 to 2147483647"}),
    [](const ::testing::TestParamInfo<error_kind_case>& info) { return info.param.name; });

// An error record among records is listed with its kind, and the answer as a
// whole is no error.
TEST(ErrorKinds, ErrorRecordsAmongRecords) {
    const std::string doc = "<r><v>a</v><v>b\xFF</v><v>\xC3\xA9</v><v>\xFE</v></r>";
    const answer listed = ask(source_kind::argument, doc, "//v", QUERY_ASCIIFY, ACTION_LIST);
    EXPECT_EQ(static_cast<int>(listed.kind), static_cast<int>(error_kind::none));
    ASSERT_EQ(listed.record_errors.size(), 2u);
    EXPECT_EQ(listed.record_errors[0].record, 1u);
    EXPECT_EQ(listed.record_errors[1].record, 3u);
    EXPECT_EQ(static_cast<int>(listed.record_errors[1].kind),
              static_cast<int>(error_kind::malformed_utf8));
    EXPECT_STREQ(listed.record_errors[1].reason, "Malformed or illegal UTF-8 sequence in XML");
    // Without -a the bytes are the values, and no record is an error.
    EXPECT_TRUE(ask(source_kind::argument, doc, "//v", 0, ACTION_LIST).record_errors.empty());
    // A match's count that is no count.
    const answer counts =
        ask(source_kind::argument, "<r><d/><d><v/></d></r>", "v) - (1", 0, ACTION_COUNT, "//d");
    ASSERT_EQ(counts.record_errors.size(), 1u);
    EXPECT_EQ(counts.record_errors[0].record, 0u);
    EXPECT_EQ(static_cast<int>(counts.record_errors[0].kind),
              static_cast<int>(error_kind::no_count));
    EXPECT_EQ(static_cast<int>(counts.kind), static_cast<int>(error_kind::none));
}

// Does the answer say whether anything matched, as XPath's boolean() says
// of its value, for every action, and with a match query whether any match
// was found?
struct matched_case {
    const char* query;
    int action;
    const char* match;
    bool matched;
};

class Matched : public ::testing::TestWithParam<matched_case> {};

TEST_P(Matched, AsBooleanSays) {
    const matched_case& c = GetParam();
    const std::string doc = "<a><b foo='baz'>hello</b><b/></a>";
    EXPECT_EQ(ask(source_kind::argument, doc, c.query, 0, c.action, c.match).matched, c.matched)
        << c.query;
}

INSTANTIATE_TEST_SUITE_P(EveryAction, Matched, ::testing::Values(
    matched_case{"//b", ACTION_GET_TEXT, nullptr, true},
    matched_case{"//b[2]", ACTION_GET_TEXT, nullptr, true},  // an empty text, but a node
    matched_case{"//zz", ACTION_GET_TEXT, nullptr, false},
    matched_case{"//b", ACTION_FULL_QUERY, nullptr, true},
    matched_case{"//zz", ACTION_FULL_QUERY, nullptr, false},
    matched_case{"count(//b)", ACTION_FULL_QUERY, nullptr, true},
    matched_case{"count(//zz)", ACTION_FULL_QUERY, nullptr, false},
    matched_case{"0 div 0", ACTION_FULL_QUERY, nullptr, false},
    matched_case{"0 - 1", ACTION_FULL_QUERY, nullptr, true},
    matched_case{"string(//b[2])", ACTION_FULL_QUERY, nullptr, false},
    matched_case{"'x'", ACTION_FULL_QUERY, nullptr, true},
    matched_case{"1 = 1", ACTION_FULL_QUERY, nullptr, true},
    matched_case{"1 = 2", ACTION_FULL_QUERY, nullptr, false},
    matched_case{"//b", ACTION_COUNT, nullptr, true},
    matched_case{"//zz", ACTION_COUNT, nullptr, false},
    matched_case{"//b) - (5", ACTION_COUNT, nullptr, false},
    matched_case{"//b", ACTION_LIST, nullptr, true},
    matched_case{"//zz", ACTION_LIST, nullptr, false},
    matched_case{"zz", ACTION_GET_TEXT, "//b", true},
    matched_case{".", ACTION_COUNT, "//zz", false},
    matched_case{"//b[", ACTION_GET_TEXT, nullptr, false}));

// Under JSON each record is one JSON value: the engine's side of -j.
TEST(Json, EachRecordIsOneValue) {
    query_request request;
    request.json = true;
    request.query = "//b";
    request.action = ACTION_LIST;
    document_source source;
    source.text = HELLO.c_str();
    const answer listed = answer_document(prepare_query(request), source);
    EXPECT_EQ(listed.text, "[\"hello\",\"world\"]");
    EXPECT_EQ(listed.record_count(), 1u);
    request.match = "//b";
    request.action = ACTION_GET_TEXT;
    request.query = "@foo";
    const answer matched = answer_document(prepare_query(request), source);
    EXPECT_EQ(matched.text, "\"baz\"null");
    EXPECT_EQ(matched.ends, (std::vector<size_t>{5, 9}));
    source.text = "<a>";
    const answer failed = answer_document(prepare_query(request), source);
    EXPECT_EQ(failed.text, "{\"error\": \"Start-end tags mismatch\"}");
    EXPECT_TRUE(failed.error);
}

// Variables are strings bound once for every query of the request; a
// quote in a value is part of the string, never of the query.
TEST(Answers, VariablesBindStrings) {
    const std::string doc = "<r><n v=\"it's &quot;x&quot;\">1</n><n v=\"y\">2</n></r>";
    EXPECT_EQ(ask(source_kind::argument, doc, "//n[@v=$v]", 0, ACTION_GET_TEXT, nullptr,
                  {{"v", "it's \"x\""}})
                  .text,
              "1");
    EXPECT_EQ(ask(source_kind::argument, doc, "$a", 0, ACTION_FULL_QUERY, nullptr,
                  {{"a", "first"}, {"a", "last"}})
                  .text,
              "last");
    EXPECT_EQ(ask(source_kind::argument, doc, "count(//n[@v=$v])", 0, ACTION_FULL_QUERY, nullptr,
                  {{"v", "' or '1'='1"}})
                  .text,
              "0.000000");
    EXPECT_EQ(joined_records(ask(source_kind::argument, doc, ".", 0, ACTION_GET_TEXT,
                                 "//n[@v=$v]", {{"v", "y"}})),
              std::string("2\0", 2));
    EXPECT_EQ(ask(source_kind::argument, doc, "//n[position() = $i]", 0, ACTION_COUNT, nullptr,
                  {{"i", "2"}})
                  .count,
              1);
}

// The document of the namespace rows: default namespaces nested and
// undeclared, a prefix declared again for another URI, attributes with and
// without a prefix, and the xml prefix, which needs no declaration.
const std::string NAMESPACED =
    "<r xmlns='urn:d1' xmlns:p='urn:p1' xml:lang='en'>"
    "<e n='1'/>"
    "<s xmlns='urn:d2'><e n='2'/><t xmlns=''><e n='3'/></t></s>"
    "<p:e n='4' p:a='x4'/>"
    "<q xmlns:p='urn:p2'><p:e n='5'/><e n='6' p:a='x6' a='y6' xml:space='preserve'/></q>"
    "</r>";

const char XML_NAMESPACE[] = "http://www.w3.org/XML/1998/namespace";

// One namespace row: the prefixes bound, a query, and what it selects from
// NAMESPACED, each node as name=@n for an element and name=value for an
// attribute.
struct namespace_case {
    std::vector<namespace_binding> namespaces;
    std::string query;
    std::vector<std::string> nodes;
};

void PrintTo(const namespace_case& c, std::ostream* os) {
    for (const namespace_binding& b : c.namespaces) *os << b.prefix << "=" << b.uri << " ";
    *os << "'" << c.query << "'";
}

class NamespaceTest : public ::testing::TestWithParam<namespace_case> {};

// The query is the match query here, and a bound name in the main query
// (count, full query) is asked of the same document too.
TEST_P(NamespaceTest, SelectsByUriAndLocalName) {
    const namespace_case& c = GetParam();
    const answer got = ask(source_kind::argument, NAMESPACED, "concat(name(), '=', @n, .)", 0,
                           ACTION_FULL_QUERY, c.query.c_str(), {}, c.namespaces);
    EXPECT_FALSE(got.error) << got.text;
    EXPECT_EQ(joined_records(got), nul_ended(c.nodes));
    EXPECT_EQ(ask(source_kind::argument, NAMESPACED, c.query, 0, ACTION_COUNT, nullptr, {},
                  c.namespaces)
                  .count,
              static_cast<int>(c.nodes.size()));
}

// Does a bound prefix select by namespace URI and local name, whatever
// prefix the document writes, on every axis, while other names match as
// written?
INSTANTIATE_TEST_SUITE_P(Namespaces, NamespaceTest, ::testing::Values(
    // As written: unprefixed names whatever their namespace, prefixed names
    // by their prefix, with or without bindings of other prefixes.
    namespace_case{{}, "//e", {"e=1", "e=2", "e=3", "e=6"}},
    namespace_case{{}, "//p:e", {"p:e=4", "p:e=5"}},
    namespace_case{{{"d", "urn:d1"}}, "//p:e | //@p:a", {"p:e=4", "p:a=x4", "p:e=5", "p:a=x6"}},
    // The default namespace in scope, nested and undeclared with xmlns=''.
    namespace_case{{{"d", "urn:d1"}}, "//d:e", {"e=1", "e=6"}},
    namespace_case{{{"d", "urn:d2"}}, "//d:e", {"e=2"}},
    namespace_case{{{"d", "urn:d1"}}, "//d:*", {"r=", "e=1", "q=", "e=6"}},
    namespace_case{{{"d", "urn:d2"}}, "/d:r", {}},
    // A prefix declared again: its URI in scope decides, and a bound prefix
    // wins over the same prefix as written.
    namespace_case{{{"d", "urn:p1"}}, "//d:e", {"p:e=4"}},
    namespace_case{{{"p", "urn:p2"}}, "//p:e", {"p:e=5"}},
    namespace_case{{{"p", "urn:p2"}}, "//p:*", {"p:e=5"}},
    // The last binding of a prefix wins.
    namespace_case{{{"d", "urn:d2"}, {"d", "urn:d1"}}, "//d:e", {"e=1", "e=6"}},
    namespace_case{{{"d", "urn:d1"}, {"d", "urn:none"}}, "//d:e", {}},
    // Attributes: a prefixed one by its prefix's URI, an unprefixed one in
    // no namespace, never in the default one; xmlns declarations are no
    // attributes at all.
    namespace_case{{{"z", "urn:p2"}}, "//@z:a", {"p:a=x6"}},
    namespace_case{{{"z", "urn:p1"}}, "//@z:*", {"p:a=x4"}},
    namespace_case{{{"d", "urn:d1"}}, "//@d:*", {}},
    namespace_case{{{"d", "urn:d1"}}, "//d:e[@a]/@*",
                   {"n=6", "p:a=x6", "a=y6", "xml:space=preserve"}},
    namespace_case{{{"z", "urn:p2"}}, "//*[@z:a = 'x6']", {"e=6"}},
    // The xml prefix, bound without a declaration, under any prefix.
    namespace_case{{{"x", XML_NAMESPACE}}, "//@x:lang", {"xml:lang=en"}},
    namespace_case{{{"xml", XML_NAMESPACE}}, "//@xml:*", {"xml:lang=en", "xml:space=preserve"}},
    // Other axes: a bound test is a node test like any other.
    namespace_case{{{"d", "urn:d1"}}, "//*[@n='6']/ancestor::d:*", {"r=", "q="}},
    namespace_case{{{"d", "urn:d1"}}, "//*[@n='5']/following-sibling::d:e", {"e=6"}},
    namespace_case{{{"d", "urn:d2"}}, "//e/parent::d:*", {"s="}},
    namespace_case{{{"d", "urn:d1"}}, "//e/self::d:e[@n > 1]", {"e=6"}},
    namespace_case{{{"d", "urn:d1"}}, "//@p:a/ancestor-or-self::d:*", {"r=", "q=", "e=6"}},
    namespace_case{{{"d", "urn:d1"}}, "//d:q/descendant-or-self::d:*", {"q=", "e=6"}},
    namespace_case{{{"d", "urn:d2"}}, "/*/preceding::d:e | //t/following::d:e", {}},
    namespace_case{{{"d", "urn:d1"}}, "//t/following::d:e", {"e=6"}}));

// The main query and the match query are both compiled with the bindings.
TEST(Answers, NamespacesBindBothQueries) {
    const std::vector<namespace_binding> d1 = {{"d", "urn:d1"}};
    EXPECT_EQ(joined_records(ask(source_kind::argument, NAMESPACED, "count(d:e)", 0,
                                 ACTION_FULL_QUERY, "//d:q", {}, d1)),
              nul_ended({"1.000000"}));
    EXPECT_EQ(joined_records(ask(source_kind::argument, NAMESPACED, "//d:e/@n", 0, ACTION_LIST,
                                 nullptr, {}, d1)),
              nul_ended({"1", "6"}));
    EXPECT_EQ(joined_records(
                  ask(source_kind::argument, NAMESPACED, "//d:e", 0, ACTION_COUNT, "/", {}, d1)),
              nul_ended({"2"}));
}

// Elements nested 40 deep, @n their level, each with an element f after the
// ones below it: the default namespace is urn:a from level 1, urn:b from 12
// and none from 25; level 30 binds p to urn:a, and levels 31 to 40 are p:e.
// A bound name must find the declaration above it however far up it is,
// whichever prefix the element writes, and in whatever order the nodes
// come.
std::string deep_scopes_document() {
    std::string open, close;
    for (int level = 1; level <= 40; ++level) {
        const std::string n = std::to_string(level);
        const char* declared = level == 1    ? " xmlns='urn:a'"
                               : level == 12 ? " xmlns='urn:b'"
                               : level == 25 ? " xmlns=''"
                               : level == 30 ? " xmlns:p='urn:a'"
                                             : "";
        const std::string name = level > 30 ? "p:e" : "e";
        open += "<" + name + " n='" + n + "'" + declared + ">";
        close = "<f n='" + n + "'/></" + name + ">" + close;
    }
    return open + close;
}

// Each row: the URI bound to d, a node-set query, and that set's count and
// the sum of its levels.
TEST(Answers, NamespacesDeclaredFarUp) {
    const std::string document = deep_scopes_document();
    const struct {
        const char* uri;
        std::string query;
        const char* count_and_sum;
    } rows[] = {
        {"urn:a", "//d:e", "21 421"},  // levels 1 to 11 and 31 to 40
        {"urn:a", "//d:f", "11 66"},
        {"urn:a", "//d:*", "32 487"},
        {"urn:b", "//d:e", "13 234"},  // levels 12 to 24
        {"urn:b", "//d:f", "13 234"},
        {"urn:a", "//*[@n='40']/ancestor-or-self::d:e", "21 421"},
        {"urn:b", "//*[@n='40']/ancestor::d:*", "13 234"},
        {"urn:a", "//*[@n='40']/following::d:f", "11 66"},
        {"urn:b", "//d:f[@n > 20]/preceding::d:e", "3 69"},  // 22 to 24, not the ancestors
    };
    for (const auto& row : rows) {
        const answer got =
            ask(source_kind::argument, document,
                "concat(count(" + row.query + "), ' ', sum(" + row.query + "/@n))", 0,
                ACTION_FULL_QUERY, nullptr, {}, {{"d", row.uri}});
        EXPECT_EQ(got.text, row.count_and_sum) << row.uri << " " << row.query;
    }
}

// The request's strings may go once it is prepared: the queries, the
// variables and the namespace bindings keep copies of their own.
TEST(Answers, PreparedQueryOwnsWhatItNeeds) {
    query_request request;
    std::string query = "//m:n[@v=$v]";
    std::string match = "/r";
    request.query = query.c_str();
    request.match = match.c_str();
    request.variables.push_back({"v", "y"});
    request.namespaces.push_back({"m", "urn:m"});
    const prepared_query prepared = prepare_query(request);
    query.assign(query.size(), '#');
    match.assign(match.size(), '#');
    request.variables[0] = {"#", "#"};
    request.namespaces[0] = {"#", "#"};
    document_source source;
    source.text = "<r xmlns:x='urn:m'><x:n v=\"y\">2</x:n><n v=\"y\">3</n></r>";
    EXPECT_EQ(joined_records(answer_document(prepared, source)), std::string("2\0", 2));
}

// The inner operations, called on a loaded document.
class Inner : public hello_document {};

TEST_F(Inner, GetTextLeavesTheFlagAloneOnSuccess) {
    bool error = false;
    EXPECT_EQ(get_text_query(pugi::xpath_query("//b[2]"), pugi::xpath_node(doc),
                             pugi::format_indent, error),
              "world");
    EXPECT_FALSE(error);
    EXPECT_EQ(get_text_query(pugi::xpath_query("//c"), pugi::xpath_node(doc),
                             pugi::format_indent, error),
              "");
    EXPECT_FALSE(error);
}

TEST_F(Inner, GetTextSetsTheFlagForAValueThatIsNoNodeSet) {
    bool error = false;
    EXPECT_EQ(get_text_query(pugi::xpath_query("name(/*)"), pugi::xpath_node(doc),
                             pugi::format_indent, error),
              NOT_NODE_SET);
    EXPECT_TRUE(error);
}

TEST_F(Inner, NodeTextOfEachKindOfEntry) {
    const pugi::xml_node a = doc.child("a");
    const pugi::xml_node b = a.child("b");
    const unsigned int indent = pugi::format_indent;
    EXPECT_EQ(node_text(pugi::xpath_node(), indent), "");
    EXPECT_EQ(node_text(pugi::xpath_node(b), indent), "hello");
    EXPECT_EQ(node_text(pugi::xpath_node(b.first_child()), indent), "hello");
    EXPECT_EQ(node_text(pugi::xpath_node(b.attribute("foo"), b), indent), "baz");
    EXPECT_EQ(node_text(pugi::xpath_node(a), indent),
              "<b foo=\"baz\">hello</b>\n<b>world</b>\n");
    EXPECT_EQ(node_text(pugi::xpath_node(a), pugi::format_raw),
              "<b foo=\"baz\">hello</b><b>world</b>");
}

// One node printed alone by print_node.
std::string printed(const pugi::xml_node& node, unsigned int format = pugi::format_indent) {
    xml_string_writer writer;
    print_node(writer, node, format);
    return writer.text;
}

TEST_F(Inner, PrintNodeFollowsTheFormatFlags) {
    const pugi::xml_node a = doc.child("a");
    EXPECT_EQ(printed(a), "<a>\n\t<b foo=\"baz\">hello</b>\n\t<b>world</b>\n</a>\n");
    EXPECT_EQ(printed(a.child("b")), "<b foo=\"baz\">hello</b>\n");
    EXPECT_EQ(printed(a.child("b").first_child()), "hello");
    EXPECT_EQ(printed(pugi::xml_node()), "");
    EXPECT_EQ(printed(a, pugi::format_raw), "<a><b foo=\"baz\">hello</b><b>world</b></a>");
    EXPECT_EQ(printed(doc, pugi::format_raw), "<a><b foo=\"baz\">hello</b><b>world</b></a>");
}

TEST(StringWriter, AppendsPiecesInOrderUnchanged) {
    xml_string_writer writer;
    writer.write("ab", 2);
    writer.write("", 0);
    writer.write("c\0d", 3);
    writer.append("ef");
    EXPECT_EQ(writer.text, std::string("abc\0def", 7));
}

// Does a file load exactly as pugixml's own load_file would load it (the
// same status, the same tree), whatever its bytes: encodings detected from a
// byte order mark, from the first bytes or from the declaration, files
// shorter than four bytes, NUL bytes, and documents cut short anywhere?
std::vector<std::string> documents_of_every_kind() {
    std::vector<std::string> contents = {
        "", "<", "a", "<a", "<a/", std::string("<\0x", 3), std::string("\0<a", 3),
        "\xFE\xFF<", std::string("\xFF\xFE\0", 3), "\xEF\xBB\xBF", "<?xm", "<?xml",
        "<a/>", "<a>t", "<a>t</a>x", "<a/><", "<a x='1", "<a><![CDATA[x", "<a><!-- c",
        "<a><?pi x", "<!DOCTYPE a [<!ENTITY e 'v'>]><a>&e;</a>", "<a>\r\n t \r</a>",
        std::string("<a>x\0y</a>", 10), "\xEF\xBB\xBF<a>\xC3\xA9</a>",
        std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18),
        std::string("\xFF\xFE<\0a\0/\0>\0x", 11),                        // odd length
        std::string("\0<\0a\0/\0>", 8),                                    // UTF-16BE, no mark
        std::string("<\0\0\0a\0\0\0/\0\0\0>\0\0\0", 16),                  // UTF-32LE
        "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>",
        "<?xml version='1.0' encoding='latin1'?><a>t</a>",
        "<?xml version='1.0' encoding='latin1'?><a",
        "<?xml encoding=\"LATIN1\"><a>x</a>",                             // no '?' at all
        "<?xml version='1.0'    encoding = 'latin1' ?><a>\xE9</a>",
        "<?xml version='1.0'?><a encoding='latin1'>\xC3\xA9</a>",
    };
    // Every document above cut after each of its bytes.
    const size_t whole = contents.size();
    for (size_t i = 0; i < whole; ++i)
        for (size_t cut = 1; cut < contents[i].size(); ++cut)
            contents.push_back(contents[i].substr(0, cut));
    // Declarations that run on past the first few kilobytes.
    const std::string blanks(5000, ' ');
    contents.push_back("<?xml version='1.0'" + blanks + "encoding='latin1'?><a>\xE9</a>");
    contents.push_back("<?xml version='1.0'" + blanks + "encoding='latin1'><a>\xE9</a>");
    contents.push_back("<?xml version='1.0'" + blanks + "?><a>\xC3\xA9</a>");
    return contents;
}

TEST(Loading, FileLoadsAsPugixmlLoadFileWould) {
    const std::vector<std::string> contents = documents_of_every_kind();

    const scratch_dir folder("zelkin-engine");
    for (const std::string& bytes : contents) {
        const std::string name = folder.write("doc.xml", bytes);
        for (const int flags : {0, QUERY_TRIM}) {
            const outcome got = fetch(name, "/", flags, ACTION_FULL_QUERY);
            pugi::xml_document doc;
            const pugi::xml_parse_result loaded = doc.load_file(
                name.c_str(), flags ? pugi::parse_default | pugi::parse_wnorm_attribute |
                                          pugi::parse_trim_pcdata
                                    : pugi::parse_default);
            const std::string expected =
                loaded ? full_query(pugi::xpath_query("/"), pugi::xpath_node(doc),
                                    pugi::format_indent)
                       : std::string("**ERROR:") + loaded.description() + "**";
            EXPECT_EQ(got.text, expected) << visible(bytes) << " flags " << flags;
            EXPECT_EQ(got.result < 0, !loaded) << visible(bytes) << " flags " << flags;
        }
    }
}

// --- Documents read whole from a stream ----------------------------------------

// A result from a stream's bytes, given up to the engine.
outcome fetch_bytes(const std::string& bytes, const std::string& query, int flags,
                    int action) {
    const answer got = ask(source_kind::stream, bytes, query, flags, action);
    return {got.text, signed_length(got)};
}

int count_bytes(const std::string& bytes, const std::string& query) {
    return ask(source_kind::stream, bytes, query, 0, ACTION_COUNT).count;
}

// A stream's bytes: {bytes, query, expected get-text, error, expected count}.
struct stream_case {
    std::string bytes;
    std::string query;
    std::string text;
    bool error;
    int count;
};

void PrintTo(const stream_case& c, std::ostream* os) {
    *os << "'" << visible(c.bytes, 48) << "' '" << visible(c.query, 48) << "'";
}

class StreamTest : public ::testing::TestWithParam<stream_case> {};

TEST_P(StreamTest, TextCountAndList) {
    const stream_case& c = GetParam();
    const outcome got = fetch_bytes(c.bytes, c.query, 0, ACTION_GET_TEXT);
    EXPECT_EQ(got.text, c.text);
    const int length = static_cast<int>(c.text.size());
    EXPECT_EQ(got.result, c.error ? -length : length);
    EXPECT_EQ(count_bytes(c.bytes, c.query), c.count);
    // Each query selects one node at most, so the list is get-text's value
    // and its NUL, or the same error text.
    const answer listed = ask(source_kind::stream, c.bytes, c.query, 0, ACTION_LIST);
    EXPECT_EQ(c.error ? listed.text : joined_records(listed), c.error ? c.text : c.text + '\0');
    EXPECT_EQ(listed.error, c.error);
}

// Are a stream's bytes always the document, whole: never a file name, not
// ended by a NUL, and in the encoding that they show?
INSTANTIATE_TEST_SUITE_P(Streams, StreamTest, ::testing::Values(
    stream_case{HELLO, "//b[2]", "world", false, 1},
    // No '<': still the document, not the name of the example file.
    stream_case{"hello.xml", "//b", NO_ELEMENT, true, -2},
    stream_case{"", "//b", NO_ELEMENT, true, -2},
    stream_case{"   \n", "//b", NO_ELEMENT, true, -2},
    // UTF-16 holds NUL bytes; its mark, or its first bytes, tell it.
    stream_case{std::string("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0", 18), "/a",
                "\xC3\xA9", false, 1},
    stream_case{std::string("\0<\0a\0>\0\xE9\0<\0/\0a\0>", 16), "//a[.='\xC3\xA9']",
                "\xC3\xA9", false, 1},
    stream_case{"<?xml version='1.0' encoding='ISO-8859-1'?><a>caf\xE9</a>",
                "//a[.='caf\xC3\xA9']", "caf\xC3\xA9", false, 1},
    // Unlike XML text, the encoding is detected for a count too.
    stream_case{"\xEF\xBB\xBF<a>\xC3\xA9</a>", "//a[.='\xC3\xA9']", "\xC3\xA9", false, 1},
    // A legacy encoding is converted as in a file, for a count too.
    stream_case{"<?xml version='1.0' encoding='windows-1252'?><a>caf\xE9 \x80</a>",
                "//a[.='caf\xC3\xA9 \xE2\x82\xAC']", "caf\xC3\xA9 \xE2\x82\xAC", false, 1},
    stream_case{"<a><b></a>", "//b", MISMATCH, true, -2}));

// Does a stream answer exactly as a file of the same bytes does, for every
// kind of document the file loader is checked with, in get-text, full query
// and count?
TEST(Loading, StreamLoadsAsAFileOfTheSameBytes) {
    char folder[] = "/tmp/zelkin_engine_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string name = std::string(folder) + "/doc.xml";
    for (const std::string& bytes : documents_of_every_kind()) {
        std::remove(name.c_str());  // rather than cut short: see scratch_dir::write
        FILE* file = std::fopen(name.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
        std::fclose(file);
        for (const int flags : {0, QUERY_TRIM}) {
            const outcome from_file = fetch(name, "/", flags, ACTION_FULL_QUERY);
            const outcome from_stream = fetch_bytes(bytes, "/", flags, ACTION_FULL_QUERY);
            EXPECT_EQ(from_stream.text, from_file.text) << visible(bytes) << " flags " << flags;
            EXPECT_EQ(from_stream.result, from_file.result) << visible(bytes);
        }
        EXPECT_EQ(fetch_bytes(bytes, "//*[1]", 0, ACTION_GET_TEXT).text,
                  fetch(name, "//*[1]", 0, ACTION_GET_TEXT).text)
            << visible(bytes);
        EXPECT_EQ(count_bytes(bytes, "//node()"), count_query(name.c_str(), "//node()"))
            << visible(bytes);
    }
    std::remove(name.c_str());
    rmdir(folder);
}

// --- A document's format sniffed: -p auto ------------------------------------

struct sniff_case {
    std::string bytes;
    bool html;
};

void PrintTo(const sniff_case& c, std::ostream* os) {
    *os << visible(c.bytes);
}

// Is a document read as an HTML page exactly when its first markup, after a
// byte-order mark, whitespace and comments, is <!DOCTYPE html or <html?
class SniffedFormat : public ::testing::TestWithParam<sniff_case> {};

TEST_P(SniffedFormat, HtmlByItsFirstMarkup) {
    EXPECT_EQ(starts_as_html(GetParam().bytes.data(), GetParam().bytes.size()), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(FirstMarkup, SniffedFormat, ::testing::Values(
    sniff_case{"<!DOCTYPE html><p>", true},
    sniff_case{"<!doctype HTML>", true},
    sniff_case{"<!DOCTYPE\n  html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\">", true},
    sniff_case{"<html>", true},
    sniff_case{"<HTML lang=en>", true},
    sniff_case{"<html/>", true},
    sniff_case{"<html", true},
    sniff_case{" \t\r\n\f<html>", true},
    sniff_case{"\xEF\xBB\xBF<html>", true},
    sniff_case{"<!-- a -- b --> <!----><!--><!---> <html>", true},
    sniff_case{std::string("\xFF\xFE<\0h\0t\0m\0l\0>\0", 14), true},
    sniff_case{std::string("\xFE\xFF\0<\0H\0T\0M\0L", 12), true},
    sniff_case{std::string("<\0!\0d\0o\0c\0t\0y\0p\0e\0 \0h\0t\0m\0l\0", 28), true},
    sniff_case{"", false},
    sniff_case{"<htmlx>", false},
    sniff_case{"<!DOCTYPE htmlx>", false},
    sniff_case{"<!DOCTYPEhtml>", false},
    sniff_case{"<!DOCTYPE svg>", false},
    sniff_case{"<?xml version='1.0'?><html>", false},
    sniff_case{"<head><html>", false},
    sniff_case{"text <html>", false},
    sniff_case{"<!-- <html> never closed", false},
    sniff_case{"\xEF\xBB<html>", false},
    sniff_case{std::string("\xFF\xFE<\0h\0t\x01m\0l\0>\0", 14), false}));

// Does a sniffed document answer exactly as the format it is sniffed as,
// from every kind of source? XML of every kind loads as -p xml loads it.
TEST(SniffedFormat, AnswersAsTheFormatItIs) {
    const scratch_dir folder("zelkin-sniff");
    std::vector<std::string> contents = documents_of_every_kind();
    contents.push_back("<!DOCTYPE html><p>a<br>b");
    contents.push_back("<html><title>T</title><svg><title>i</title></svg>");
    for (const std::string& bytes : contents) {
        const document_format as =
            starts_as_html(bytes.data(), bytes.size()) ? document_format::html
                                                       : document_format::xml;
        const std::string path = folder.write("doc", bytes);
        for (const source_kind kind : {source_kind::argument, source_kind::path,
                                       source_kind::stdin_text, source_kind::stream}) {
            const bool named = kind == source_kind::path;
            // Text given on the command line ends at its first NUL.
            const std::string given = named ? path : std::string(bytes.c_str());
            if (!named && kind != source_kind::stream && given.find('<') == std::string::npos)
                continue;
            const std::string& document = kind == source_kind::stream ? bytes : given;
            for (const int action : {ACTION_FULL_QUERY, ACTION_COUNT}) {
                const answer sniffed = ask(kind, document, "//node()", 0, action, nullptr, {}, {},
                                           false, document_format::sniffed);
                const document_format text_as =
                    kind == source_kind::stream || named
                        ? as
                        : starts_as_html(given.data(), given.size()) ? document_format::html
                                                                     : document_format::xml;
                const answer expected =
                    ask(kind, document, "//node()", 0, action, nullptr, {}, {}, false, text_as);
                EXPECT_EQ(sniffed.text, expected.text) << visible(bytes);
                EXPECT_EQ(sniffed.count, expected.count) << visible(bytes);
                EXPECT_EQ(sniffed.error, expected.error) << visible(bytes);
            }
        }
    }
}

}  // namespace
