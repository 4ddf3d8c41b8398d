// The full query called through run_query and directly: every XPath value
// type and how it is written, node-set rendering, and number_to_string.
#include "zelkin.h"

#include "query/engine.h"

#include "engine_support.h"
#include "expected_texts.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace {

// The example document printed in indent mode: each element ends its line,
// nested ones are indented by one tab per level.
const std::string HELLO_INDENTED = "<a>\n\t<b foo=\"baz\">hello</b>\n\t<b>world</b>\n</a>\n";
const std::string HELLO_RAW = "<a><b foo=\"baz\">hello</b><b>world</b></a>";

outcome fetch(const std::string& input, const std::string& query, int flags) {
    return ::fetch(input, query, flags, ACTION_FULL_QUERY);
}

class FullQueryTest : public engine_rows {};

TEST_P(FullQueryTest, TextAndSign) {
    expect_engine_row(GetParam());
}

// How is a node set of elements printed, indented or raw?
INSTANTIATE_TEST_SUITE_P(Elements, FullQueryTest, ::testing::Values(
    engine_case{HELLO, "//b", 0, ACTION_FULL_QUERY, "<b foo=\"baz\">hello</b>\n<b>world</b>\n",
                false},
    engine_case{HELLO, "//b", QUERY_RAW, ACTION_FULL_QUERY, "<b foo=\"baz\">hello</b><b>world</b>",
                false},
    engine_case{HELLO, "/a", 0, ACTION_FULL_QUERY, HELLO_INDENTED, false},
    engine_case{HELLO, "/a", QUERY_RAW, ACTION_FULL_QUERY, HELLO_RAW, false},
    // Every evaluation starts at the document node.
    engine_case{HELLO, "a", 0, ACTION_FULL_QUERY, HELLO_INDENTED, false},
    engine_case{HELLO, "b", 0, ACTION_FULL_QUERY, "", false},
    engine_case{HELLO, "/", 0, ACTION_FULL_QUERY, HELLO_INDENTED, false},
    engine_case{HELLO, "/", QUERY_RAW, ACTION_FULL_QUERY, HELLO_RAW, false},
    engine_case{HELLO, "//b[2]", 0, ACTION_FULL_QUERY, "<b>world</b>\n", false},
    engine_case{HELLO, "//c", 0, ACTION_FULL_QUERY, "", false},
    engine_case{HELLO, "//c", QUERY_RAW, ACTION_FULL_QUERY, "", false},
    engine_case{"<r><a><b><c/></b></a></r>", "//a", 0, ACTION_FULL_QUERY,
                "<a>\n\t<b>\n\t\t<c />\n\t</b>\n</a>\n", false},
    engine_case{"<r><a><b><c/></b></a></r>", "//a | //c", QUERY_RAW, ACTION_FULL_QUERY,
                "<a><b><c/></b></a><c/>", false},
    // Printed XML escapes what the load expanded.
    engine_case{"<a t='&quot;&lt;'>1 &lt; 2 &amp;&gt;</a>", "/a", 0, ACTION_FULL_QUERY,
                "<a t=\"&quot;&lt;\">1 &lt; 2 &amp;&gt;</a>\n", false},
    engine_case{HELLO_FILE, "//b", 0, ACTION_FULL_QUERY,
                "<b foo=\"baz\">hello</b>\n<b>world</b>\n", false},
    // Other flag bits are ignored.
    engine_case{HELLO, "//b", ~(QUERY_ASCIIFY | QUERY_RAW | QUERY_TRIM), ACTION_FULL_QUERY,
                "<b foo=\"baz\">hello</b>\n<b>world</b>\n", false}));

// Attributes are name="value" lines: a line feed after each in indent mode,
// nothing in raw mode, and the value copied without escaping.
INSTANTIATE_TEST_SUITE_P(Attributes, FullQueryTest, ::testing::Values(
    engine_case{HELLO, "//b/@foo", 0, ACTION_FULL_QUERY, "foo=\"baz\"\n", false},
    engine_case{HELLO, "//b/@foo", QUERY_RAW, ACTION_FULL_QUERY, "foo=\"baz\"", false},
    engine_case{"<a x='1' y='2'/>", "//@*", 0, ACTION_FULL_QUERY, "x=\"1\"\ny=\"2\"\n", false},
    engine_case{"<a x='1' y='2'/>", "//@*", QUERY_RAW, ACTION_FULL_QUERY, "x=\"1\"y=\"2\"", false},
    engine_case{"<a x='a&quot;b'/>", "//@x", 0, ACTION_FULL_QUERY, "x=\"a\"b\"\n", false},
    engine_case{"<a x='&lt;&amp;&gt;&apos;'/>", "//@x", QUERY_RAW, ACTION_FULL_QUERY, "x=\"<&>'\"",
                false},
    engine_case{"<a x=''/>", "//@x", 0, ACTION_FULL_QUERY, "x=\"\"\n", false},
    engine_case{"<a x='  1  2 '/>", "//@x", QUERY_TRIM, ACTION_FULL_QUERY, "x=\"1 2\"\n", false},
    engine_case{"<a x='  1\t2 '/>", "//@x", 0, ACTION_FULL_QUERY, "x=\"  1 2 \"\n", false}));

// Text and CDATA nodes get no line end and no separator, so they run together.
INSTANTIATE_TEST_SUITE_P(TextNodes, FullQueryTest, ::testing::Values(
    engine_case{HELLO, "//b/text()", 0, ACTION_FULL_QUERY, "helloworld", false},
    engine_case{HELLO, "//b/text()", QUERY_RAW, ACTION_FULL_QUERY, "helloworld", false},
    engine_case{"<a>1 &lt; 2</a>", "/a/text()", 0, ACTION_FULL_QUERY, "1 &lt; 2", false},
    engine_case{"<a><![CDATA[x<y]]></a>", "/a/text()", 0, ACTION_FULL_QUERY, "<![CDATA[x<y]]>",
                false},
    engine_case{"<a>x<b/>y</a>", "/a/text()", 0, ACTION_FULL_QUERY, "xy", false},
    engine_case{"<a>  x  </a>", "/a/text()", QUERY_TRIM, ACTION_FULL_QUERY, "x", false}));

// A set of several kinds prints each entry as its kind, in the set's order.
INSTANTIATE_TEST_SUITE_P(MixedSets, FullQueryTest, ::testing::Values(
    engine_case{"<r><a x='1'>t</a></r>", "//a | //a/@x | //a/text()", 0, ACTION_FULL_QUERY,
                "<a x=\"1\">t</a>\nx=\"1\"\nt", false},
    engine_case{"<r><a x='1'>t</a></r>", "//a | //a/@x | //a/text()", QUERY_RAW, ACTION_FULL_QUERY,
                "<a x=\"1\">t</a>x=\"1\"t", false},
    engine_case{"<r><a x='1'>t</a><b/></r>", "//@x | //text() | //b", 0, ACTION_FULL_QUERY,
                "x=\"1\"\nt<b />\n", false},
    // pugixml 1.13 keeps a union of two single nodes in the order written;
    // the set is printed in that order, not re-sorted.
    engine_case{HELLO, "//b[2] | //b[1]", 0, ACTION_FULL_QUERY,
                "<b>world</b>\n<b foo=\"baz\">hello</b>\n", false}));

// Numbers in fixed notation with six decimals, whatever their size or sign.
INSTANTIATE_TEST_SUITE_P(Numbers, FullQueryTest, ::testing::Values(
    engine_case{HELLO, "count(//b)", 0, ACTION_FULL_QUERY, "2.000000", false},
    engine_case{HELLO, "count(//c)", 0, ACTION_FULL_QUERY, "0.000000", false},
    engine_case{HELLO, "count(//b)", QUERY_RAW | QUERY_ASCIIFY, ACTION_FULL_QUERY, "2.000000",
                false},
    engine_case{HELLO, "1 div 3", 0, ACTION_FULL_QUERY, "0.333333", false},
    engine_case{HELLO, "2 div 3", 0, ACTION_FULL_QUERY, "0.666667", false},
    engine_case{HELLO, "0.5", 0, ACTION_FULL_QUERY, "0.500000", false},
    engine_case{HELLO, "-1.25", 0, ACTION_FULL_QUERY, "-1.250000", false},
    engine_case{HELLO, "100000000000000000000", 0, ACTION_FULL_QUERY,
                "100000000000000000000.000000", false},
    engine_case{HELLO, "1234567.891", 0, ACTION_FULL_QUERY, "1234567.891000", false},
    engine_case{HELLO, "-0", 0, ACTION_FULL_QUERY, "-0.000000", false},
    engine_case{HELLO, "-0.0000004", 0, ACTION_FULL_QUERY, "-0.000000", false},
    engine_case{HELLO, "0.0000004", 0, ACTION_FULL_QUERY, "0.000000", false},
    engine_case{HELLO, "0.0000006", 0, ACTION_FULL_QUERY, "0.000001", false},
    engine_case{HELLO, "999999.9999996", 0, ACTION_FULL_QUERY, "1000000.000000", false},
    engine_case{HELLO, "string-length(//b)", 0, ACTION_FULL_QUERY, "5.000000", false},
    engine_case{HELLO, "number('x')", 0, ACTION_FULL_QUERY, "nan", false},
    engine_case{HELLO, "0 div 0", 0, ACTION_FULL_QUERY, "nan", false},
    engine_case{HELLO, "1 div 0", 0, ACTION_FULL_QUERY, "inf", false},
    engine_case{HELLO, "-1 div 0", 0, ACTION_FULL_QUERY, "-inf", false}));

// Strings come back as they are: no escaping, no line end.
INSTANTIATE_TEST_SUITE_P(Strings, FullQueryTest, ::testing::Values(
    engine_case{HELLO, "string(//b[2])", 0, ACTION_FULL_QUERY, "world", false},
    engine_case{HELLO, "string(//b)", 0, ACTION_FULL_QUERY, "hello", false},
    engine_case{HELLO, "string(/a)", QUERY_RAW, ACTION_FULL_QUERY, "helloworld", false},
    engine_case{HELLO, "name(/*)", 0, ACTION_FULL_QUERY, "a", false},
    engine_case{HELLO, "string(//c)", 0, ACTION_FULL_QUERY, "", false},
    engine_case{HELLO, "''", 0, ACTION_FULL_QUERY, "", false},
    engine_case{HELLO, "concat('<', //b/@foo, '&', \"'\")", 0, ACTION_FULL_QUERY, "<baz&'", false},
    engine_case{"<a>1 &lt; 2</a>", "string(/a)", 0, ACTION_FULL_QUERY, "1 < 2", false},
    engine_case{"<a>caf\xC3\xA9</a>", "string(/a)", 0, ACTION_FULL_QUERY, "caf\xC3\xA9", false}));

// Do string-length(), substring() and translate() count characters (code
// points), and count each byte that begins or continues no well-formed
// sequence as one, without reading past the text or cutting a character?
engine_case length(const std::string& doc, const std::string& count) {
    return engine_case{doc, "string-length(/a)", 0, ACTION_FULL_QUERY, count + ".000000", false};
}
engine_case value(const std::string& doc, const std::string& query, const std::string& text) {
    return engine_case{doc, query, 0, ACTION_FULL_QUERY, text, false};
}
INSTANTIATE_TEST_SUITE_P(CharacterLengths, FullQueryTest, ::testing::Values(
    // Well-formed: 1-, 2-, 3- and 4-byte characters.
    length("<a>abc</a>", "3"), length("<a>caf\xC3\xA9</a>", "4"),
    length("<a>\xE6\x97\xA5\xE6\x9C\xAC</a>", "2"), length("<a>\xF0\x9F\x98\x80x</a>", "2"),
    length("<a>\xEF\xBF\xBF\xF4\x8F\xBF\xBF</a>", "2"),  // U+FFFF and U+10FFFF
    // Leads whose second byte has a narrower range: U+0939 and U+D55C, and
    // each lead's first and last character (U+0800, U+0FFF, U+D000, U+D7FF).
    length("<a>\xE0\xA4\xB9x</a>", "2"), length("<a>\xED\x95\x9Cx</a>", "2"),
    length("<a>\xE0\xA0\x80\xE0\xBF\xBF</a>", "2"),
    length("<a>\xED\x80\x80\xED\x9F\xBF</a>", "2"),
    // Ill-formed, each byte its own character, with and without a byte after.
    length("<a>\xFF</a>", "1"), length("<a>x\xFFy</a>", "3"),
    length("<a>\x80\xBF</a>", "2"),                    // stray continuation bytes
    length("<a>caf\xC3</a>", "4"),                      // cut short by the end
    length("<a>\xE6\x97</a>", "2"), length("<a>\xE6\x97x</a>", "3"),
    length("<a>\xF0\x9F\x98</a>", "3"),
    length("<a>\xC0\xAF</a>", "2"), length("<a>\xE0\x80\xAF</a>", "3"),  // overlong
    length("<a>\xED\xA0\x80</a>", "3"),                // surrogate
    length("<a>\xF4\x90\x80\x80</a>", "4"),            // above U+10FFFF
    length("<a>\xF8\x88\x80\x80\x80</a>", "5"),
    value("<a>\xC3\xA9t\xC3\xA9</a>", "string-length()", "3.000000")));  // the context's

INSTANTIATE_TEST_SUITE_P(CharacterSubstrings, FullQueryTest, ::testing::Values(
    value("<a>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E" "abc</a>", "substring(/a, 2, 2)",
          "\xE6\x9C\xAC\xE8\xAA\x9E"),
    value("<a>\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E</a>", "substring(/a, 3)",
          "\xE8\xAA\x9E"),
    value("<a>\xF0\x9F\x98\x80x</a>", "substring(/a, 2)", "x"),
    value("<a>\xF0\x9F\x98\x80x</a>", "substring(/a, 1, 1)", "\xF0\x9F\x98\x80"),
    value("<a>\xE0\xA4\xB9\xED\x95\x9Cx</a>", "substring(/a, 1, 1)", "\xE0\xA4\xB9"),
    value("<a>\xE0\xA4\xB9\xED\x95\x9Cx</a>", "substring(/a, 2, 1)", "\xED\x95\x9C"),
    value("<a>\xE0\xA4\xB9\xED\x95\x9Cx</a>", "substring(/a, 3)", "x"),
    value("<a>x\xFFy\xC3\xA9</a>", "substring(/a, 2, 1)", "\xFF"),
    value("<a>x\xFFy\xC3\xA9</a>", "substring(/a, 3)", "y\xC3\xA9"),
    value("<a>\xE6\x97x</a>", "substring(/a, 2)", "\x97x"),
    value("<a>ab\xC3</a>", "substring(/a, 3, 5)", "\xC3"),
    value("<a>ab\xC3</a>", "substring(/a, 4)", ""),
    // Rounding and the ends, as before.
    value("<a>12345</a>", "substring(/a, 1.5, 2.6)", "234"),
    value("<a>12345</a>", "substring(/a, 0, 3)", "12"),
    value("<a>\xC3\xA9\xC3\xA8</a>", "substring(/a, -1, 3)", "\xC3\xA9"),
    value("<a>\xC3\xA9\xC3\xA8</a>", "substring(/a, 1, 0 div 0)", ""),
    value("<a>\xC3\xA9\xC3\xA8</a>", "substring(/a, -1 div 0, 1 div 0)", "")));

INSTANTIATE_TEST_SUITE_P(CharacterTranslations, FullQueryTest, ::testing::Values(
    // ASCII: the compiled table.
    value("<a>bar</a>", "translate(/a, 'ab', 'AB')", "BAr"),
    value("<a>b\xC3\xA9r</a>", "translate(/a, 'br', 'B')", "B\xC3\xA9"),
    // A longer or shorter replacement than the character it replaces.
    value("<a>abc</a>", "translate(/a, 'ab', '\xC3\xA1\xC3\xA9')", "\xC3\xA1\xC3\xA9" "c"),
    value("<a>\xC3\x84rger</a>", "translate(/a, '\xC3\x84\xC3\x96', 'a')", "arger"),
    // U+0939 and U+D55C beside U+093A and U+D55B, which begin with the same
    // two bytes: a character cut short would match one of those.
    value("<a>\xE0\xA4\xB9\xED\x95\x9C</a>",
          "translate(/a, '\xE0\xA4\xBA\xE0\xA4\xB9\xED\x95\x9B\xED\x95\x9C', 'abcd')", "bd"),
    value("<a>a\xC3\xA9</a>", "translate(/a, '\xC3\xA9', '')", "a"),
    // The first occurrence in the second argument wins.
    value("<a>\xC3\xA9</a>", "translate(/a, '\xC3\xA9\xC3\xA9', 'xy')", "x"),
    // Arguments from the document, so no table applies.
    value("<a f='\xE6\x9D\xB1' t='\xE8\xA5\xBF'>\xE6\x9D\xB1\xE4\xBA\xAC</a>",
          "translate(/a, /a/@f, /a/@t)", "\xE8\xA5\xBF\xE4\xBA\xAC"),
    value("<a f='ab' t='BA'>abc</a>", "translate(/a, /a/@f, /a/@t)", "BAc"),
    // Ill-formed bytes are characters of their own and never match part of
    // a well-formed one.
    value("<a>x\xFFy</a>", "translate(/a, 'y', '\xC3\xA9')", "x\xFF\xC3\xA9"),
    value("<a>\xC3\xA9\xC3</a>", "translate(/a, '\xC3\xA9', 'e')", "e\xC3"),
    value("<a>\xE6\x97\xE6\x97\xA5</a>", "translate(/a, '\xE6\x97\xA5', 'd')", "\xE6\x97" "d")));

// Do contains(), starts-with(), substring-before() and substring-after()
// find a needle only as whole characters, a byte that is not UTF-8 being a
// character of its own, as the other string functions count them?
const std::string SUN = "\xE6\x97\xA5";  // U+65E5, whose middle byte is 0x97
INSTANTIATE_TEST_SUITE_P(CharacterSearches, FullQueryTest, ::testing::Values(
    // A stray byte never matches inside a well-formed character.
    value("<a>" + SUN + "</a>", "contains(/a, '\x97')", "false"),
    value("<a>" + SUN + "</a>", "substring-before(/a, '\x97')", ""),
    value("<a>" + SUN + "</a>", "substring-after(/a, '\x97')", ""),
    value("<a>" + SUN + "</a>", "starts-with(/a, '\xE6')", "false"),
    value("<a>" + SUN + "</a>", "starts-with(/a, '\xE6\x97')", "false"),
    value("<a>" + SUN + "</a>", "contains(/a, '\x97\xA5')", "false"),
    // ... but the same byte standing alone is found, after a character that
    // held it too.
    value("<a>" + SUN + "\x97x</a>", "contains(/a, '\x97')", "true"),
    value("<a>" + SUN + "\x97x</a>", "substring-before(/a, '\x97')", SUN),
    value("<a>" + SUN + "\x97x</a>", "substring-after(/a, '\x97')", "x"),
    value("<a>\x97" + SUN + "</a>", "starts-with(/a, '\x97')", "true"),
    // A sequence cut short is one character per byte, so each byte matches.
    value("<a>\xE6\x97x\x97</a>", "substring-after(/a, '\x97')", "x\x97"),
    value("<a>\xE6\x97x</a>", "starts-with(/a, '\xE6')", "true"),
    value("<a>\x80\x80\x80\x80\x80</a>", "substring-before(/a, '\x80\x80')", ""),
    // Well-formed text and needles answer as they always did.
    value("<a>" + SUN + "\xE6\x9C\xAC</a>", "contains(/a, '\xE6\x9C\xAC')", "true"),
    value("<a>" + SUN + "\xE6\x9C\xAC</a>", "substring-after(/a, '" + SUN + "')",
          "\xE6\x9C\xAC"),
    value("<a>" + SUN + "\xE6\x9C\xAC</a>", "substring-before(/a, '\xE6\x9C\xAC')", SUN),
    value("<a>" + SUN + "\xE6\x9C\xAC</a>", "starts-with(/a, '" + SUN + "')", "true"),
    value("<a>abcabc</a>", "substring-after(/a, 'ca')", "bc"),
    value("<a>abc</a>", "contains(/a, '')", "true"),
    value("<a>abc</a>", "substring-after(/a, '')", "abc"),
    value("<a>abc</a>", "starts-with(/a, 'abcd')", "false")));

// Booleans are "true" or "false", nothing more.
INSTANTIATE_TEST_SUITE_P(Booleans, FullQueryTest, ::testing::Values(
    engine_case{HELLO, "count(//b) = 2", 0, ACTION_FULL_QUERY, "true", false},
    engine_case{HELLO, "boolean(//c)", 0, ACTION_FULL_QUERY, "false", false},
    engine_case{HELLO, "//b/@foo = 'baz'", QUERY_RAW, ACTION_FULL_QUERY, "true", false},
    engine_case{HELLO, "not(true())", QUERY_ASCIIFY, ACTION_FULL_QUERY, "false", false}));

// Does a query that does not compile give the BAD_XPATH text, never escaped?
INSTANTIATE_TEST_SUITE_P(BadXpath, FullQueryTest, ::testing::Values(
    engine_case{HELLO, "$x", 0, ACTION_FULL_QUERY, NO_VARIABLES, true},
    engine_case{HELLO, "$x", QUERY_ASCIIFY, ACTION_FULL_QUERY, NO_VARIABLES, true},
    engine_case{HELLO, "count($x)", QUERY_RAW, ACTION_FULL_QUERY, NO_VARIABLES, true},
    engine_case{HELLO, "", 0, ACTION_FULL_QUERY, BAD_NODE_TEST, true},
    engine_case{HELLO, "//b[", QUERY_ASCIIFY, ACTION_FULL_QUERY, BAD_NODE_TEST, true},
    engine_case{HELLO, "foo()", 0, ACTION_FULL_QUERY, BAD_FUNCTION, true},
    engine_case{HELLO, "count()", 0, ACTION_FULL_QUERY, BAD_FUNCTION, true},
    engine_case{HELLO, "//b)", 0, ACTION_FULL_QUERY, INCORRECT_QUERY, true},
    engine_case{HELLO, "1 + 'a' | //b", 0, ACTION_FULL_QUERY, UNION_OF_NON_NODE_SETS, true},
    // A load error comes before the query.
    engine_case{"<a>", "$x", 0, ACTION_FULL_QUERY, MISMATCH, true},
    engine_case{"", "count(//b)", QUERY_ASCIIFY, ACTION_FULL_QUERY, NOT_FOUND, true}));

// QUERY_ASCIIFY escapes names, values and text alike, and leaves the markup
// and the line ends as they are.
INSTANTIATE_TEST_SUITE_P(Asciify, FullQueryTest, ::testing::Values(
    engine_case{"<a><b>\xC3\xA9</b></a>", "//b", QUERY_ASCIIFY, ACTION_FULL_QUERY,
                "<b>&#xE9;</b>\n", false},
    engine_case{"<r><\xC3\xA9 \xC3\xA0='\xC3\xBC'>\xC3\x9F</\xC3\xA9></r>", "/r", QUERY_ASCIIFY,
                ACTION_FULL_QUERY,
                "<r>\n\t<&#xE9; &#xE0;=\"&#xFC;\">&#xDF;</&#xE9;>\n</r>\n", false},
    engine_case{"<r><\xC3\xA9 \xC3\xA0='\xC3\xBC'>\xC3\x9F</\xC3\xA9></r>", "/r",
                QUERY_ASCIIFY | QUERY_RAW, ACTION_FULL_QUERY,
                "<r><&#xE9; &#xE0;=\"&#xFC;\">&#xDF;</&#xE9;></r>", false},
    engine_case{"<a \xC3\xA0='\xE2\x82\xAC<'/>", "//@*", QUERY_ASCIIFY, ACTION_FULL_QUERY,
                "&#xE0;=\"&#x20AC;<\"\n", false},
    engine_case{"<a>\xF0\x9F\x98\x80</a>", "string(/a)", QUERY_ASCIIFY, ACTION_FULL_QUERY,
                "&#x1F600;", false},
    engine_case{"<a>a&amp;b</a>", "string(/a)", QUERY_ASCIIFY, ACTION_FULL_QUERY, "a&b", false},
    engine_case{"<a>a&amp;b</a>", "/a", QUERY_ASCIIFY, ACTION_FULL_QUERY, "<a>a&amp;b</a>\n",
                false},
    engine_case{"<a>ok\xFF</a>", "string(/a)", QUERY_ASCIIFY, ACTION_FULL_QUERY,
                "ok" + MALFORMED_UTF8, true},
    engine_case{"<a>ok\xFF</a>", "/a", QUERY_ASCIIFY, ACTION_FULL_QUERY, "<a>ok" + MALFORMED_UTF8,
                true},
    engine_case{"<a>ok\xFF</a>", "/a", 0, ACTION_FULL_QUERY, "<a>ok\xFF</a>\n", false}));

// The inner operations, called on a loaded document.
class Inner : public hello_document {};

// The value of the expression from the document node, printed with `format`.
std::string full_value(const pugi::xml_document& doc, const char* query,
                       unsigned int format = pugi::format_indent) {
    return full_query(pugi::xpath_query(query), pugi::xpath_node(doc), format);
}

TEST_F(Inner, FullQueryOfEachValueType) {
    EXPECT_EQ(full_value(doc, "count(//b)"), "2.000000");
    EXPECT_EQ(full_value(doc, "//c"), "");
    EXPECT_EQ(full_value(doc, "string(//c)"), "");
    EXPECT_EQ(full_value(doc, "count(//b) = 2"), "true");
}

// A relative query reads from the context it is given, as each match of a
// match query is.
TEST_F(Inner, FullQueryFromAnotherContext) {
    const pugi::xml_node b2 = doc.child("a").child("b").next_sibling("b");
    EXPECT_EQ(full_query(pugi::xpath_query("string(.)"), pugi::xpath_node(b2),
                         pugi::format_indent),
              "world");
    EXPECT_EQ(full_query(pugi::xpath_query("count(preceding-sibling::b)"),
                         pugi::xpath_node(b2), pugi::format_indent),
              "1.000000");
}

TEST_F(Inner, FullQueryFollowsTheFormatItIsGiven) {
    EXPECT_EQ(full_value(doc, "/a | //b/@foo", pugi::format_raw), HELLO_RAW + "foo=\"baz\"");
    EXPECT_EQ(full_value(doc, "/a | //b/@foo"), HELLO_INDENTED + "foo=\"baz\"\n");
}

// A set built by hand: printed in its own order, never sorted; an entry with
// an attribute is an attribute line whatever node it carries.
TEST_F(Inner, NodeSetIsPrintedInItsOwnOrder) {
    const pugi::xml_node a = doc.child("a");
    const pugi::xml_node b1 = a.child("b");
    const pugi::xml_node b2 = b1.next_sibling("b");
    const pugi::xpath_node entries[] = {
        pugi::xpath_node(b2), pugi::xpath_node(b1.attribute("foo"), b1),
        pugi::xpath_node(b1.first_child()), pugi::xpath_node(b1)};
    const pugi::xpath_node_set set(entries, entries + 4, pugi::xpath_node_set::type_unsorted);
    EXPECT_EQ(nodeset_to_string(set, pugi::format_indent),
                "<b>world</b>\nfoo=\"baz\"\nhello<b foo=\"baz\">hello</b>\n");
    EXPECT_EQ(nodeset_to_string(set, pugi::format_raw),
              "<b>world</b>foo=\"baz\"hello<b foo=\"baz\">hello</b>");
    EXPECT_EQ(nodeset_to_string(pugi::xpath_node_set(), pugi::format_indent), "");
}

// What number_to_string gives: {value, text}.
struct number_case {
    double value;
    std::string text;
};

void PrintTo(const number_case& c, std::ostream* os) {
    char shown[64];
    std::snprintf(shown, sizeof shown, "%.17g", c.value);
    *os << shown;
}

class NumberTest : public ::testing::TestWithParam<number_case> {};

TEST_P(NumberTest, Text) {
    EXPECT_EQ(number_to_string(GetParam().value), GetParam().text);
}

// Six decimals rounded to nearest, every integer digit, no exponent, no
// grouping, a sign for every negative value including those that round to 0.
INSTANTIATE_TEST_SUITE_P(Fixed, NumberTest, ::testing::Values(
    number_case{2, "2.000000"},
    number_case{0, "0.000000"},
    number_case{0.5, "0.500000"},
    number_case{-1.25, "-1.250000"},
    number_case{1e20, "100000000000000000000.000000"},
    number_case{1.0 / 3, "0.333333"},
    number_case{2.0 / 3, "0.666667"},
    number_case{-2.0 / 3, "-0.666667"},
    number_case{1234567.891, "1234567.891000"},
    number_case{-0.0, "-0.000000"},
    number_case{-0.0000004, "-0.000000"},
    number_case{0.0000004, "0.000000"},
    number_case{0.0000006, "0.000001"},
    number_case{1e-300, "0.000000"},
    number_case{-1e-300, "-0.000000"},
    number_case{999999.9999996, "1000000.000000"},
    number_case{-999999.9999996, "-1000000.000000"},
    number_case{2147483648.0, "2147483648.000000"},
    number_case{4294967296.5, "4294967296.500000"},
    number_case{9007199254740993.0, "9007199254740992.000000"},
    number_case{1e15 + 0.25, "1000000000000000.250000"},
    number_case{0.1, "0.100000"},
    number_case{std::numeric_limits<double>::infinity(), "inf"},
    number_case{-std::numeric_limits<double>::infinity(), "-inf"},
    number_case{std::numeric_limits<double>::quiet_NaN(), "nan"},
    number_case{-std::numeric_limits<double>::quiet_NaN(), "nan"}));

// DBL_MAX is an integer of 309 digits; all of them are written.
TEST(Number, LargestDouble) {
    const std::string digits =
        "17976931348623157081452742373170435679807056752584499659891747680315726078002853876058955"
        "86327668781715404589535143824642343213268894641827684675467035375169860499105765512820762"
        "45490090389328944075868508455133942304583236903222948165808559332123348274797826204144723"
        "168738177180919299881250404026184124858368";
    ASSERT_EQ(digits.size(), 309u);
    EXPECT_EQ(number_to_string(DBL_MAX), digits + ".000000");
    EXPECT_EQ(number_to_string(-DBL_MAX), "-" + digits + ".000000");
}

// Sets the global C++ locale for one test and restores it afterwards.
class global_locale {
public:
    explicit global_locale(const std::locale& replacement)
        : previous_(std::locale::global(replacement)) {}
    ~global_locale() { std::locale::global(previous_); }
    global_locale(const global_locale&) = delete;
    global_locale& operator=(const global_locale&) = delete;

private:
    std::locale previous_;
};

// A decimal comma and groups of three, as in German.
struct comma_numpunct : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

// The user's locale must not reach the text: the decimal point stays '.' and
// digits are never grouped.
TEST(Number, CppGlobalLocaleIsIgnored) {
    const global_locale comma(std::locale(std::locale::classic(), new comma_numpunct));
    EXPECT_EQ(number_to_string(1234567.891), "1234567.891000");
    EXPECT_EQ(number_to_string(-0.5), "-0.500000");
    EXPECT_EQ(fetch(HELLO, "1234567.891", 0).text, "1234567.891000");
}

TEST(Number, CLocaleIsIgnored) {
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* candidates[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8",
                                "ru_RU.UTF-8", "nl_NL.UTF-8"};
    const char* chosen = nullptr;
    for (const char* name : candidates) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            chosen = name;
            break;
        }
    }
    if (chosen == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    const bool comma = std::localeconv()->decimal_point[0] == ',';
    const std::string plain = number_to_string(1234567.891);
    // pugixml reads number literals with strtod, which follows the C locale,
    // so the value is built from integers; zelkin itself never sets a locale.
    const std::string through_engine = fetch(HELLO, "1234567891 div 1000", 0).text;
    std::setlocale(LC_ALL, saved.c_str());
    ASSERT_TRUE(comma) << chosen << " has no decimal comma";
    EXPECT_EQ(plain, "1234567.891000");
    EXPECT_EQ(through_engine, "1234567.891000");
}

// Over many doubles of every magnitude, the text is the one printf's "%.6f"
// gives in the C locale, which is what the fixed notation means. Values are
// drawn from random bit patterns, so an exact tie between two six-decimal
// texts (where the rounding is the platform's choice) is practically never hit.
TEST(Number, AgreesWithPrintfFixedSix) {
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    std::mt19937_64 random(20240613);
    std::uniform_int_distribution<int> exponent(-30, 70);
    std::uniform_real_distribution<double> mantissa(1.0, 2.0);
    char expected[512];
    for (int i = 0; i < 20000; ++i) {
        double value = std::ldexp(mantissa(random), exponent(random));
        if (i % 2 == 1) value = -value;
        std::snprintf(expected, sizeof expected, "%.6f", value);
        ASSERT_EQ(number_to_string(value), expected) << value;
    }
}

}  // namespace
