// The built zelkin binary, end to end: each row is one run, with the exact
// bytes expected on standard output and standard error and the exit status.
// How each record is framed (-d, -z, -H, a count's line) is checked
// in-process, printed into a buffer, by output_test; a few rows here keep
// each option's way through the program as built.
// The program runs in examples/, so "hello.xml" names the shipped example
// document <a><b foo='baz'>hello</b><b>world</b></a>.
#include "cli_case.h"
#include "expected_texts.h"
#include "hello.h"
#include "printable.h"
#include "run_process.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The reason is the C library's own wording. On Windows it depends on
// whether the write failed at once or when the stream was flushed (the
// runtime sets errno only for the first), so any reason is taken there.
const std::string WRITE_FAILED = on_platform(
    "FATAL ERROR: Cannot write to standard output: No space left on device.\n",
    std::string("FATAL ERROR: Cannot write to standard output: ") + ANY_REASON + ".\n");
const std::string READ_DIRECTORY_FAILED = on_platform(
    "FATAL ERROR: Cannot read standard input: Is a directory.\n",
    "FATAL ERROR: Cannot read standard input: Invalid argument.\n");

const char HELP[] =
    "Usage: zelkin {[-g]|-f|-c} [OPTION]... QUERY [INFILE]\n"
    "Perform XPath 1.0 queries on an XML document.\n"
    "  -g, --get-text      get text for first matching node [default]\n"
    "  -f, --full-query    execute full XPath 1.0 query\n"
    "  -c, --count         return the integer value of `count(query)`\n"
    "OPTIONS:\n"
    "  -@, --stdin         read input from stdin [default=INFILE]\n"
    "  -i, --input=INFILE  optional way to specify INFILE\n"
    "  -a, --asciify       output non-ASCII chars as XML character references\n"
    "  -r, --raw           output nodeset in raw format [default=prettify]\n"
    "  -t, --trim          trim leading/trailing whitespace\n"
    "                       (and collapse whitespace for an attribute value)\n"
    "  -d, --delim=DELIM   enclose output in delimiter(s), eg ' or []\n"
    "  -v, --version       print program version and exit\n"
    "  -h, --help          print this help and exit\n"
    "  -E, --examples      print examples and exit\n"
    "INFILE must be specified unless `--stdin` option is used.\n"
    "Exit status is 0 on success or 1 if error.\n"
    "\n"
    "For examples type `zelkin --examples`\n"
    "\n";

// The 26 lines of the examples text, then the line feed that follows it.
const char EXAMPLES[] =
    "Examples:\n"
    "# Input file: 'hello.xml'\n"
    "+-------------------------------------------+\n"
    "| <a><b foo='baz'>hello</b><b>world</b></a> |\n"
    "+-------------------------------------------+\n"
    "> zelkin //b hello.xml\n"
    "hello\n"
    "> zelkin --full-query //b hello.xml\n"
    "<b foo=\"baz\">hello</b>\n"
    "<b>world</b>\n"
    "> zelkin //b[2] hello.xml\n"
    "world\n"
    "> zelkin //b/@foo hello.xml\n"
    "baz\n"
    "> zelkin --full-query //b/@foo hello.xml\n"
    "foo=\"baz\"\n"
    "> zelkin /a hello.xml\n"
    "<b foo=\"baz\">hello</b>\n"
    "<b>world</b>\n"
    "> zelkin --raw --full-query /a hello.xml\n"
    "<a><b foo=\"baz\">hello</b><b>world</b></a>\n"
    "# XML data in command line:\n"
    "> zelkin //b \"<a><b foo='baz'>hello</b><b>world</b></a>\"\n"
    "hello\n"
    "\n"
    "More info at man:zelkin(1)\n"
    "\n";

// A document of exactly total_size bytes holding b_count empty b elements and,
// last of all, <c>last</c>: a document cut short anywhere fails to load.
std::string document_of_size(size_t b_count, size_t total_size) {
    const std::string head = "<a>", tail = "<c>last</c></a>", item = "<b/>";
    const size_t used = head.size() + b_count * item.size() + tail.size();
    if (used > total_size)
        throw std::invalid_argument("document_of_size: too many elements for the size");
    std::string doc = head + std::string(total_size - used, ' ');  // ignored whitespace
    for (size_t i = 0; i < b_count; ++i) doc += item;
    return doc + tail;
}

// <r><i>1</i>...<i>40000</i></r>: about 5 MB of tree from 0.5 MB of text,
// so that past its first megabyte its pages come from the large blocks
// that a large document's memory is made of.
std::string numbered_items() {
    std::string doc = "<r>";
    for (int i = 1; i <= 40000; ++i)
        doc += "<i>" + std::to_string(i) + "</i>";
    return doc + "</r>";
}

// Documents whose bytes no editor or checkout should be trusted to keep
// (invalid UTF-8, UTF-16, an empty file) are written by the test itself into
// a folder of its own, removed when the test program ends.
class generated_files {
public:
    generated_files() : dir_("zelkin-cli") {
        write("empty.xml", "");
        // A byte that is never valid in UTF-8, inside the text of b.
        write("bad-utf8.xml", "<a><b>ok\xFF rest</b></a>");
        // Two values, only the second of them malformed.
        write("bad-utf8-second.xml", "<a><b>ok</b><b>x\xFFy</b><b>z</b></a>");
        // Three values, the second with a byte that is never valid in UTF-8.
        write("bad-utf8-middle.xml", "<r><v>a</v><v>b\377</v><v>c</v></r>");
        // A two-byte sequence whose lead byte ends the text of b.
        write("cut-utf8.xml", "<a><b>caf\xC3</b></a>");
        // An overlong form of "/" in an attribute value.
        write("overlong-utf8.xml", "<a x='y\xC0\xAFz'/>");
        // <a>é</a> in UTF-16LE with its byte-order mark.
        write("utf16.xml", bytes("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0"));
        // A declaration longer than the first block that the loader reads
        // to learn the encoding, naming windows-1252.
        write("long-declaration-1252.xml", "<?xml version=\"1.0\"" + std::string(5000, ' ') +
                                               "encoding=\"windows-1252\"?><p>caf\xE9 \x80</p>");
        // HTML pages in their encodings: windows-1252 as found (no <meta>,
        // not UTF-8), Shift_JIS as named by <meta charset>, UTF-16 by its
        // byte-order mark, and a <meta> for windows-1251 too late to count,
        // after the first 1024 bytes.
        write("page-1252.html", "<p>caf\351</p>");
        write("page-sjis.html", "<meta charset=\"shift_jis\"><p>\223\372\226\173</p>");
        write("page-utf16.html", bytes("\xFF\xFE<\0p\0>\0\xE9\0"));
        // A NUL inside SVG, alone.
        write("svg-nul.html", std::string("<svg>\0</svg>", 12));
        write("page-late-meta.html", "<p>" + std::string(1100, ' ') +
                                         "<meta charset=windows-1251>caf\xE9</p>");
        // The example document under a name with non-ASCII characters.
        write("h\xC3\xA9llo \xE2\x82\xAC.xml", HELLO);
        // Documents with one fault each, where --verbose must place it as
        // their authors see them: after two blanks, in an attribute value
        // left open, after a tab and two-byte characters, after entities and
        // CR LF, in ISO-8859-1 and in windows-1252.
        write("bad1.xml", "<a>\n  <b>x</c>\n</a>\n");
        write("bad2.xml", "<a>\n<b attr=\"1>\n</a>");
        write("bad3.xml", "<?xml version=\"1.0\"?>\n<r>\n\t<\xC3\xA9>\xC3\xBC</\xC3\xAB>\n</r>\n");
        write("bad4.xml", "<r>\r\n<a>&amp;</a>\r\n<b></c>\r\n</r>\r\n");
        write("bad5.xml",
              "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<r>\n<\351>\374</\353>\n</r>\n");
        write("bad6.xml",
              "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<r>\n<t>\200</t><b></c>\n</r>\n");
        // A fault at the end of a line of 307 characters.
        write("long.xml", "<r>\n<p>" + std::string(300, 'x') + "</q>\n</r>\n");
        write("large-tree.xml", numbered_items());
        // U+65E5 (E6 97 A5), its middle byte alone, its first byte alone,
        // and that middle byte standing alone between two U+65E5: needles
        // and haystacks for the searches, in a file, since an argument that
        // is not UTF-8 cannot reach a Windows program unchanged.
        write("stray-byte.xml", "<r><t>\xE6\x97\xA5</t><n>\x97</n><m>\xE6</m>"
                                "<u>\xE6\x97\xA5\x97\xE6\x97\xA5</u></r>");
    }
    const std::string& dir() const { return dir_.path(); }

private:
    void write(const std::string& name, const std::string& content) { dir_.write(name, content); }

    scratch_dir dir_;
};

const generated_files& generated() {
    static const generated_files files;
    return files;
}

std::vector<std::string> resolve(std::vector<std::string> args) {
    const std::string generated_prefix = "$GEN/", data_prefix = "$DATA/";
    for (std::string& arg : args) {
        if (arg.compare(0, generated_prefix.size(), generated_prefix) == 0)
            arg = generated().dir() + "/" + arg.substr(generated_prefix.size());
        else if (arg.compare(0, data_prefix.size(), data_prefix) == 0)
            arg = std::string(ZELKIN_TEST_DATA) + "/" + arg.substr(data_prefix.size());
    }
    return args;
}

// `text` with each "$GEN/" and "$DATA/" as resolve makes them of an
// argument: the trace and the explanations name the inputs as given.
std::string resolve_text(std::string text) {
    for (const auto& [prefix, dir] :
         {std::pair<std::string, std::string>{"$GEN/", generated().dir() + "/"},
          std::pair<std::string, std::string>{"$DATA/", std::string(ZELKIN_TEST_DATA) + "/"}}) {
        for (size_t at = text.find(prefix); at != std::string::npos;
             at = text.find(prefix, at + dir.size()))
            text.replace(at, prefix.size(), dir);
    }
    return text;
}

// "$GEN/" at the start of an argument names a generated file, "$DATA/" one
// of tests/data; in the expected output they stand for the same.
cli_case resolved(cli_case c) {
    c.args = resolve(c.args);
    c.out = resolve_text(c.out);
    c.err = resolve_text(c.err);
    return c;
}

class CliTest : public ::testing::TestWithParam<cli_case> {};

TEST_P(CliTest, PrintsExactly) {
    expect_prints_exactly(resolved(GetParam()));
}

// The trace of --verbose: its first five lines, `more` (one line for each
// option beyond them that was given), and OUTPUT:.
std::string trace(const std::string& infile, const std::string& query,
                  const std::string& action = "get-text", const std::string& more = "",
                  const std::string& delim = "", const std::string& flags = "0") {
    return "INFILE=" + infile + "\nQUERY=" + query + "\nACTION=" + action + "\nDELIM=" + delim +
           "\nFLAGS=" + flags + "\n" + more + "OUTPUT:\n";
}

// Do the commands shown in the examples text give the results shown there,
// from the file and from XML text in the argument? (A node set printed by
// --full-query ends with its own line feed, so one more follows it.)
INSTANTIATE_TEST_SUITE_P(ExamplesCommands, CliTest, ::testing::Values(
    cli_case{{"//b", "hello.xml"}, "", "hello\n", "", 0},
    cli_case{{"--full-query", "//b", "hello.xml"}, "",
             "<b foo=\"baz\">hello</b>\n<b>world</b>\n\n", "", 0},
    cli_case{{"//b[2]", "hello.xml"}, "", "world\n", "", 0},
    cli_case{{"//b/@foo", "hello.xml"}, "", "baz\n", "", 0},
    cli_case{{"--full-query", "//b/@foo", "hello.xml"}, "", "foo=\"baz\"\n\n", "", 0},
    cli_case{{"/a", "hello.xml"}, "", "<b foo=\"baz\">hello</b>\n<b>world</b>\n\n", "", 0},
    cli_case{{"--raw", "--full-query", "/a", "hello.xml"}, "",
             "<a><b foo=\"baz\">hello</b><b>world</b></a>\n", "", 0},
    cli_case{{"//b", HELLO}, "", "hello\n", "", 0},
    cli_case{{"//b[2]", HELLO}, "", "world\n", "", 0},
    cli_case{{"--full-query", "//b", HELLO}, "",
             "<b foo=\"baz\">hello</b>\n<b>world</b>\n\n", "", 0},
    cli_case{{"--raw", "--full-query", "/a", HELLO}, "",
             "<a><b foo=\"baz\">hello</b><b>world</b></a>\n", "", 0}));

// Which text does get-text pick for each kind of match?
INSTANTIATE_TEST_SUITE_P(GetText, CliTest, ::testing::Values(
    // A text child wins even when an element child comes before it.
    cli_case{{"/a", "<a><b>x</b>tail</a>"}, "", "tail\n", "", 0},
    // Only element children: their XML, indented or raw.
    cli_case{{"/a", "<a><b><c>x</c></b><d/></a>"}, "", "<b>\n\t<c>x</c>\n</b>\n<d />\n\n",
             "", 0},
    cli_case{{"-r", "/a", "<a><b><c>x</c></b><d/></a>"}, "", "<b><c>x</c></b><d/>\n", "", 0},
    cli_case{{"/", "hello.xml"}, "",
             "<a>\n\t<b foo=\"baz\">hello</b>\n\t<b>world</b>\n</a>\n\n", "", 0},
    // A text node selected itself.
    cli_case{{"//b[2]/text()", "hello.xml"}, "", "world\n", "", 0},
    // --raw never changes a text or an attribute value.
    cli_case{{"--raw", "//b", "hello.xml"}, "", "hello\n", "", 0},
    cli_case{{"-r", "//b/@foo", "hello.xml"}, "", "baz\n", "", 0},
    // Nothing selected, and an element holding only whitespace: an empty line.
    cli_case{{"//c", "hello.xml"}, "", "\n", "", 0},
    cli_case{{"//b", "<a><b> \t\n </b></a>"}, "", "\n", "", 0},
    // References are expanded in a text, and escaped again when printed as XML.
    cli_case{{"/a", "<a>&lt;x&gt; &amp; &#233;</a>"}, "", "<x> & \xC3\xA9\n", "", 0},
    cli_case{{"/a", "<a><b>&lt;</b></a>"}, "", "<b>&lt;</b>\n\n", "", 0},
    cli_case{{"/a", "<a><![CDATA[<x>]]></a>"}, "", "<x>\n", "", 0},
    cli_case{{"/a", "<a>x\r\ny</a>"}, "", "x\ny\n", "", 0},
    // Comments are never loaded.
    cli_case{{"/a/comment()", "<a><!--c--><b/></a>"}, "", "\n", "", 0},
    // The last action option wins.
    cli_case{{"-f", "-g", "//b", "hello.xml"}, "", "hello\n", "", 0},
    cli_case{{"-c", "--full", "//b[2]", "hello.xml"}, "", "<b>world</b>\n\n", "", 0}));

// Does --trim trim text and collapse attribute whitespace, and does the
// default load only turn tab and line feed in attributes into blanks?
INSTANTIATE_TEST_SUITE_P(Trim, CliTest, ::testing::Values(
    cli_case{{"/a", "<a>  x  y  </a>"}, "", "  x  y  \n", "", 0},
    cli_case{{"-t", "/a", "<a>  x  y  </a>"}, "", "x  y\n", "", 0},
    cli_case{{"//@x", "<a x='  p \tq\n r  '/>"}, "", "  p  q  r  \n", "", 0},
    cli_case{{"--trim", "//@x", "<a x='  p \tq\n r  '/>"}, "", "p q r\n", "", 0},
    cli_case{{"-t", "-f", "//@x", "<a x='  p \tq\n r  '/>"}, "", "x=\"p q r\"\n\n", "", 0}));

// Does --count print the bare number, truncated toward zero, and a fixed
// line for each failure?
INSTANTIATE_TEST_SUITE_P(Count, CliTest, ::testing::Values(
    cli_case{{"-c", "//b", "hello.xml"}, "", "2\n", "", 0},
    cli_case{{"--count", "//c", "hello.xml"}, "", "0\n", "", 0},
    cli_case{{"-c", "//b", "<a><b/><b/><b/></a>"}, "", "3\n", "", 0},
    cli_case{{"-c", "//b[", "hello.xml"}, "", COUNT_BAD_QUERY, "", 0},
    cli_case{{"-c", "$x", "hello.xml"}, "", COUNT_BAD_QUERY, "", 0},
    cli_case{{"-c", "1", "hello.xml"}, "", COUNT_BAD_QUERY, "", 0},
    cli_case{{"-c", "//b", "nofile.xml"}, "", COUNT_LOAD_ERROR, "", 0},
    cli_case{{"-c", "//b", "<a><b></a>"}, "", COUNT_LOAD_ERROR, "", 0},
    // The flag options never touch a count (nor do the delimiters: output_test).
    cli_case{{"-c", "-a", "-r", "-t", "//b", "hello.xml"}, "", "2\n", "", 0},
    // The query goes into count(...) unchanged, so it can close the parenthesis.
    cli_case{{"-c", "//b) + (1", "hello.xml"}, "", "3\n", "", 0},
    cli_case{{"-c", "//b) * (1.9", "hello.xml"}, "", "3\n", "", 0},
    cli_case{{"-c", "//b) * (1073741823.5", "hello.xml"}, "", "2147483647\n", "", 0},
    // -1.9 truncates to -1, a bare error code (flooring would give -2).
    cli_case{{"-c", "//c) - (1.9", "hello.xml"}, "", "**ERROR -1\n", "", 0},
    // x86 converts NaN and 2^31 to INT_MIN even without the range check, so
    // these two guard it only in the sanitizer build, whose float-cast-overflow
    // check stops an unchecked conversion.
    cli_case{{"-c", "//b) * (number('x')", "hello.xml"}, "", "**ERROR -2147483648\n", "", 0},
    cli_case{{"-c", "//b) * (1073741824", "hello.xml"}, "", "**ERROR -2147483648\n", "", 0}));

// Is each way a document fails to load reported as the result, with status 0?
INSTANTIATE_TEST_SUITE_P(LoadErrors, CliTest, ::testing::Values(
    cli_case{{"//b", "nofile.xml"}, "", std::string(NOT_FOUND) + "\n", "", 0},
    cli_case{{"-f", "//b", "nofile.xml"}, "", std::string(NOT_FOUND) + "\n", "", 0},
    cli_case{{"//b", "$GEN/empty.xml"}, "", NO_ELEMENT + "\n", "", 0},
    cli_case{{"//b", "<!-- only a comment -->"}, "", NO_ELEMENT + "\n",
             "", 0},
    cli_case{{"//b", "<a><b></a>"}, "", MISMATCH + "\n", "", 0},
    cli_case{{"-t", "-r", "-f", "//b", "<a x=1/>"}, "",
             BAD_ATTRIBUTE + "\n", "", 0},
    // A "<" anywhere makes the input XML text, never a file name.
    cli_case{{"//b", "x<"}, "", BAD_TAG + "\n", "", 0}));

// Does get-text reject queries that do not compile or give no node set?
INSTANTIATE_TEST_SUITE_P(BadXPath, CliTest, ::testing::Values(
    cli_case{{"count(//b)", "hello.xml"}, "", std::string(NOT_NODE_SET) + "\n", "", 0},
    cli_case{{"'text'", "hello.xml"}, "", std::string(NOT_NODE_SET) + "\n", "", 0},
    cli_case{{"//b[", "hello.xml"}, "", BAD_NODE_TEST + "\n", "", 0},
    cli_case{{"nosuch(1)", "hello.xml"}, "",
             BAD_FUNCTION + "\n", "", 0},
    cli_case{{"$x", "hello.xml"}, "", std::string(NO_VARIABLES) + "\n", "", 0}));

// Which bytes enclose the result?
INSTANTIATE_TEST_SUITE_P(Delimiters, CliTest, ::testing::Values(
    cli_case{{"-d", "'", "//b", "hello.xml"}, "", "'hello'\n", "", 0},
    cli_case{{"-d", "[]", "//b", "hello.xml"}, "", "[hello]\n", "", 0},
    cli_case{{"--delim=<>|", "//b", "hello.xml"}, "", "<hello>\n", "", 0},
    cli_case{{"-d", "", "//b", "hello.xml"}, "", "hello\n", "", 0},
    cli_case{{"--delim=", "//b", "hello.xml"}, "", "hello\n", "", 0},
    cli_case{{"-d", "[]", "-d", "()", "//b", "hello.xml"}, "", "(hello)\n", "", 0},
    cli_case{{"-d", "-x", "//b", "hello.xml"}, "", "-hellox\n", "", 0},
    cli_case{{"-ad[]", "//b", "hello.xml"}, "", "[hello]\n", "", 0}));

// Does --verbose trace the settled request, and only once it is settled?
INSTANTIATE_TEST_SUITE_P(Verbose, CliTest, ::testing::Values(
    cli_case{{"--verbose", "//b", "hello.xml"}, "",
             "INFILE=hello.xml\nQUERY=//b\nACTION=get-text\nDELIM=\nFLAGS=0\nOUTPUT:\nhello\n",
             "", 0},
    cli_case{{"--verbose", "-a", "-r", "-t", "-f", "-d", "[]", "/a", "hello.xml"}, "",
             "INFILE=hello.xml\nQUERY=/a\nACTION=full-query\nDELIM=[]\nFLAGS=0x7000\n"
             "OUTPUT:\n[<a><b foo=\"baz\">hello</b><b>world</b></a>]\n",
             "", 0},
    cli_case{{"--verb", "-c", "-r", "-@", "//b"}, "<a><b/></a>\n",
             "INFILE=<a><b/></a>\n\nQUERY=//b\nACTION=count\nDELIM=\nFLAGS=0x2000\n"
             "OUTPUT:\n1\n",
             "", 0},
    cli_case{{"--verbose", "-q", "//b", "-i", "nofile.xml"}, "",
             "INFILE=nofile.xml\nQUERY=//b\nACTION=get-text\nDELIM=\nFLAGS=0\nOUTPUT:\n" +
                 NOT_FOUND + "\n",
             "zelkin: nofile.xml: No such file or directory\n", 0},
    cli_case{{"--verbose", "-a", "-l", "-d", "'", "//b", "hello.xml"}, "",
             "INFILE=hello.xml\nQUERY=//b\nACTION=list\nDELIM='\nFLAGS=0x1000\nOUTPUT:\n"
             "'hello'\n'world'\n",
             "", 0},
    cli_case{{"--verbose", "//b"}, "", "", std::string(MISSING_INPUT) + HELP_HINT, 1},
    // After the query, --verbose is a positional argument and is ignored.
    cli_case{{"//b", "hello.xml", "--verbose"}, "", "hello\n", "", 0}));

// Under --verbose, is each error answer explained on standard error, after
// it: a document at its line and column with the line and a caret, a query
// at its column, a file by the system's reason, a conversion by its
// encoding and byte offset? Standard output is as without --verbose but for
// the trace (VerboseChangesNoAnswer below).
const std::string MISMATCH_HERE = ": Start-end tags mismatch\n";

INSTANTIATE_TEST_SUITE_P(Explained, CliTest, ::testing::Values(
    cli_case{{"--verbose", "//b", "$GEN/bad1.xml"}, "",
             trace("$GEN/bad1.xml", "//b") + MISMATCH + "\n",
             "zelkin: $GEN/bad1.xml:2:9" + MISMATCH_HERE + "  <b>x</c>\n        ^\n", 0},
    cli_case{{"--verbose", "//b", "$GEN/bad2.xml"}, "",
             trace("$GEN/bad2.xml", "//b") + BAD_ATTRIBUTE + "\n",
             "zelkin: $GEN/bad2.xml:2:10: Error parsing element attribute\n<b attr=\"1>\n"
             "         ^\n", 0},
    cli_case{{"--verbose", "//b", "$GEN/bad3.xml"}, "",
             trace("$GEN/bad3.xml", "//b") + MISMATCH + "\n",
             "zelkin: $GEN/bad3.xml:3:8" + MISMATCH_HERE +
                 "\t<\xC3\xA9>\xC3\xBC</\xC3\xAB>\n\t      ^\n",
             0},
    cli_case{{"--verbose", "//b", "$GEN/bad4.xml"}, "",
             trace("$GEN/bad4.xml", "//b") + MISMATCH + "\n",
             "zelkin: $GEN/bad4.xml:3:6" + MISMATCH_HERE + "<b></c>\n     ^\n", 0},
    cli_case{{"--verbose", "//b", "$GEN/bad5.xml"}, "",
             trace("$GEN/bad5.xml", "//b") + MISMATCH + "\n",
             "zelkin: $GEN/bad5.xml:3:7" + MISMATCH_HERE +
                 "<\xC3\xA9>\xC3\xBC</\xC3\xAB>\n      ^\n",
             0},
    // On Windows the document is read as UTF-8, its byte as it is.
    cli_case{{"--verbose", "//b", "$GEN/bad6.xml"}, "",
             trace("$GEN/bad6.xml", "//b") + MISMATCH + "\n",
             "zelkin: $GEN/bad6.xml:3:14" + MISMATCH_HERE +
                 on_platform("<t>\xE2\x82\xAC</t><b></c>\n", "<t>\x80</t><b></c>\n") +
                 "             ^\n",
             0},
    cli_case{{"--verbose", "-@", "//b"}, "<a>\n  <b>x</c>\n</a>\n",
             trace("<a>\n  <b>x</c>\n</a>\n", "//b") + MISMATCH + "\n",
             "zelkin: (standard input):2:9" + MISMATCH_HERE + "  <b>x</c>\n        ^\n", 0},
    cli_case{{"--verbose", "-c", "//b", "<a><b></a>"}, "",
             trace("<a><b></a>", "//b", "count") + COUNT_LOAD_ERROR,
             "zelkin: (argument):1:9" + MISMATCH_HERE + "<a><b></a>\n        ^\n", 0},
    cli_case{{"--verbose", "-l", "//b", "$GEN/long.xml"}, "",
             trace("$GEN/long.xml", "//b", "list") + MISMATCH + "\n",
             "zelkin: $GEN/long.xml:2:306" + MISMATCH_HERE + "..." + std::string(196, 'x') +
                 "</q>\n" + std::string(201, ' ') + "^\n",
             0},
    cli_case{{"--verbose", "//b", "nope.xml"}, "", trace("nope.xml", "//b") + NOT_FOUND + "\n",
             "zelkin: nope.xml: No such file or directory\n", 0},
    cli_case{{"--verbose", "//b", "."}, "", trace(".", "//b") + IO_ERROR + "\n",
             "zelkin: .: Is a directory\n", 0},
    cli_case{{"--verbose", "-c", "//b", "hello.xml/x"}, "",
             trace("hello.xml/x", "//b", "count") + COUNT_LOAD_ERROR,
             on_platform("zelkin: hello.xml/x: Not a directory\n",
                         "zelkin: hello.xml/x: No such file or directory\n"),
             0},
    cli_case{{"--verbose", "//p", "$DATA/encoding_invalid_windows1252.xml"}, "",
             trace("$DATA/encoding_invalid_windows1252.xml", "//p") +
                 on_platform(INVALID_IN_DECLARED_ENCODING, "caf\x81") + "\n",
             on_platform("zelkin: $DATA/encoding_invalid_windows1252.xml: windows-1252, byte "
                         "offset 52: Invalid byte sequence for the document's declared "
                         "encoding\n",
                         ""),
             0},
    cli_case{{"--verbose", "-a", "//b", "$GEN/bad-utf8.xml"}, "",
             trace("$GEN/bad-utf8.xml", "//b", "get-text", "", "", "0x1000") + "ok" +
                 MALFORMED_UTF8 + "\n",
             "zelkin: $GEN/bad-utf8.xml: Malformed or illegal UTF-8 sequence in XML\n", 0},
    // An error record among records is explained by its number among the
    // input's records; a count that is no count as the answer's own error.
    cli_case{{"--verbose", "-a", "-l", "//b", "$GEN/bad-utf8-second.xml"}, "",
             trace("$GEN/bad-utf8-second.xml", "//b", "list", "", "", "0x1000") + "ok\nx" +
                 MALFORMED_UTF8 + "\nz\n",
             "zelkin: $GEN/bad-utf8-second.xml: record 2: Malformed or illegal UTF-8 sequence "
             "in XML\n",
             0},
    cli_case{{"--verbose", "-H", "-a", "-m", "//b", "-f", "string(.)",
              "$GEN/bad-utf8-second.xml", "$GEN/bad-utf8.xml"},
             "",
             trace("$GEN/bad-utf8-second.xml", "string(.)", "full-query",
                   "MATCH=//b\nWITH-FILENAME=1\n", "", "0x1000") +
                 "$GEN/bad-utf8-second.xml\tok\n$GEN/bad-utf8-second.xml\tx" + MALFORMED_UTF8 +
                 "\n$GEN/bad-utf8-second.xml\tz\n" +
                 trace("$GEN/bad-utf8.xml", "string(.)", "full-query",
                       "MATCH=//b\nWITH-FILENAME=1\n", "", "0x1000") +
                 "$GEN/bad-utf8.xml\tok" + MALFORMED_UTF8 + "\n",
             "zelkin: $GEN/bad-utf8-second.xml: record 2: Malformed or illegal UTF-8 sequence "
             "in XML\n"
             "zelkin: $GEN/bad-utf8.xml: record 1: Malformed or illegal UTF-8 sequence in XML\n",
             0},
    cli_case{{"--verbose", "-c", "//b) div (0", "hello.xml"}, "",
             trace("hello.xml", "//b) div (0", "count") + "**ERROR -2147483648\n",
             "zelkin: hello.xml: The count is not a whole number from 0 to 2147483647\n", 0},
    cli_case{{"--verbose", "-m", "//b", "-c", ".) - (2", "hello.xml"}, "",
             trace("hello.xml", ".) - (2", "count", "MATCH=//b\n") +
                 "**ERROR -1\n**ERROR -1\n",
             "zelkin: hello.xml: record 1: The count is not a whole number from 0 to "
             "2147483647\n"
             "zelkin: hello.xml: record 2: The count is not a whole number from 0 to "
             "2147483647\n",
             0},
    // Queries, as written: a count's too, and the match query by its name.
    cli_case{{"--verbose", "//b[", "hello.xml"}, "",
             trace("hello.xml", "//b[") + BAD_NODE_TEST + "\n",
             "zelkin: query:5: Unrecognized node test\n//b[\n    ^\n", 0},
    cli_case{{"--verbose", "//b[@x=\"1]", "hello.xml"}, "",
             trace("hello.xml", "//b[@x=\"1]") + BAD_NODE_TEST + "\n",
             "zelkin: query:8: Unrecognized node test\n//b[@x=\"1]\n       ^\n", 0},
    cli_case{{"--verbose", "-c", "//b[@x=\"1]", "hello.xml"}, "",
             trace("hello.xml", "//b[@x=\"1]", "count") + COUNT_BAD_QUERY,
             "zelkin: query:8: Unrecognized node test\n//b[@x=\"1]\n       ^\n", 0},
    cli_case{{"--verbose", "count(//b)", "hello.xml"}, "",
             trace("hello.xml", "count(//b)") + NOT_NODE_SET + "\n",
             "zelkin: query:1: Expression does not evaluate to node set\ncount(//b)\n^\n", 0},
    cli_case{{"--verbose", "-m", "//\xC3\xA9[", "-f", ".", "<r/>"}, "",
             trace("<r/>", ".", "full-query", "MATCH=//\xC3\xA9[\n") + BAD_NODE_TEST + "\n",
             "zelkin: match query:5: Unrecognized node test\n//\xC3\xA9[\n    ^\n", 0},
    // Each input's explanation follows its records.
    cli_case{{"--verbose", "-H", "-c", "//b", "$GEN/bad4.xml", "hello.xml", "nope.xml"}, "",
             trace("$GEN/bad4.xml", "//b", "count", "WITH-FILENAME=1\n") + "$GEN/bad4.xml\t" +
                 COUNT_LOAD_ERROR + trace("hello.xml", "//b", "count", "WITH-FILENAME=1\n") +
                 "hello.xml\t2\n" + trace("nope.xml", "//b", "count", "WITH-FILENAME=1\n") +
                 "nope.xml\t" + COUNT_LOAD_ERROR,
             "zelkin: $GEN/bad4.xml:3:6" + MISMATCH_HERE + "<b></c>\n     ^\n"
             "zelkin: nope.xml: No such file or directory\n",
             0},
    // Without --verbose, standard error stays empty.
    cli_case{{"//b", "$GEN/bad1.xml"}, "", MISMATCH + "\n", "", 0},
    cli_case{{"-@", "//b"}, "<a>\n  <b>x</c>\n</a>\n", MISMATCH + "\n", "", 0},
    cli_case{{"//b", "."}, "", IO_ERROR + "\n", "", 0},
    cli_case{{"//b[@x=\"1]", "hello.xml"}, "", BAD_NODE_TEST + "\n", "", 0},
    cli_case{{"-m", "//\xC3\xA9[", "-f", ".", "<r/>"}, "", BAD_NODE_TEST + "\n", "", 0}));

// Does the trace name what the options beyond its first lines changed, one
// line each, only when given, before OUTPUT:?
INSTANTIATE_TEST_SUITE_P(VerboseOptions, CliTest, ::testing::Values(
    cli_case{{"--verbose", "-k", "-c", "//text()", "<p><b>a</b> <b>b</b></p>"}, "",
             trace("<p><b>a</b> <b>b</b></p>", "//text()", "count", "KEEP-SPACE=1\n") + "3\n", "",
             0},
    cli_case{{"--verbose", "-m", "//b", "--var", "a=1", "-f", ".", "<r><b/></r>"}, "",
             trace("<r><b/></r>", ".", "full-query", "MATCH=//b\nVAR=a=1\n") + "<b />\n\n", "",
             0},
    cli_case{{"--verbose", "--var", "b=2", "--var", "a=x=y", "--var", "b=3", "-f", "$b",
              "<r/>"},
             "", trace("<r/>", "$b", "full-query", "VAR=b=2\nVAR=a=x=y\nVAR=b=3\n") + "3\n",
             "", 0},
    cli_case{{"--verbose", "-m", "//x", "-m", "//b", "-c", ".", "<r><b/></r>"}, "",
             trace("<r><b/></r>", ".", "count", "MATCH=//b\n") + "1\n", "", 0},
    cli_case{{"--verbose", "-N", "p=urn:one", "-N", "q=urn:a=b", "-c", "//p:x",
              "<p:x xmlns:p='urn:one'/>"},
             "",
             trace("<p:x xmlns:p='urn:one'/>", "//p:x", "count",
                   "XMLNS=p=urn:one\nXMLNS=q=urn:a=b\n") +
                 "1\n",
             "", 0},
    cli_case{{"--verbose", "-z", "//b", "hello.xml"}, "",
             trace("hello.xml", "//b", "get-text", "NULL=1\n") + bytes("hello\0"), "", 0},
    cli_case{{"--verbose", "-Hz", "-m", "/a", "--var", "v=1", "-N", "n=urn:n", "-c", "b",
              "hello.xml"},
             "",
             trace("hello.xml", "b", "count",
                   "MATCH=/a\nVAR=v=1\nXMLNS=n=urn:n\nNULL=1\nWITH-FILENAME=1\n") +
                 bytes("hello.xml\0002\0"),
             "", 0}));

// A command line, without --verbose, and whether its answer is an error
// that --verbose explains.
struct verbose_case {
    std::vector<std::string> args;
    std::string stdin_text;
    bool explained;
};

void PrintTo(const verbose_case& c, std::ostream* os) {
    PrintTo(cli_case{c.args, c.stdin_text, "", "", 0}, os);
}

// The output of a run under --verbose without its traces: each block from a
// line that starts "INFILE=" to the line "OUTPUT:", both included.
std::string without_traces(const std::string& out) {
    const std::string start = "INFILE=", end = as_written("OUTPUT:\n");
    std::string rest;
    size_t at = 0;
    for (size_t trace = out.find(start); trace != std::string::npos;
         trace = out.find(start, at)) {
        const size_t trace_end = out.find(end, trace);
        if (trace_end == std::string::npos)
            break;
        rest += out.substr(at, trace - at);
        at = trace_end + end.size();
    }
    return rest + out.substr(at);
}

class VerboseChangesNoAnswer : public ::testing::TestWithParam<verbose_case> {};

// Is standard output the same with --verbose as without, once its traces are
// taken out, is standard error empty without it, and does it hold an
// explanation with it exactly for an error answer?
TEST_P(VerboseChangesNoAnswer, StandardOutputButForTheTrace) {
    const verbose_case& c = GetParam();
    const std::vector<std::string> args = resolve(c.args);
    std::vector<std::string> verbose_args = {"--verbose"};
    verbose_args.insert(verbose_args.end(), args.begin(), args.end());
    invocation call;
    call.args = args;
    call.stdin_text = c.stdin_text;
    const process_result plain = run_zelkin(call);
    call.args = verbose_args;
    const process_result verbose = run_zelkin(call);
    EXPECT_EQ(plain.err, "");
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(verbose.status, 0);
    EXPECT_NE(verbose.out, plain.out);  // the trace is there
    EXPECT_EQ(visible(without_traces(verbose.out)), visible(plain.out));
    EXPECT_EQ(verbose.err.rfind("zelkin: ", 0) == 0, c.explained) << verbose.err;
}

INSTANTIATE_TEST_SUITE_P(Explained, VerboseChangesNoAnswer, ::testing::Values(
    verbose_case{{"//b", "$GEN/bad1.xml"}, "", true},
    verbose_case{{"-f", "//b", "$GEN/bad2.xml"}, "", true},
    verbose_case{{"-l", "//b", "$GEN/bad3.xml"}, "", true},
    verbose_case{{"-c", "//b", "$GEN/bad4.xml"}, "", true},
    verbose_case{{"-d", "[]", "//b", "$GEN/bad5.xml"}, "", true},
    verbose_case{{"-z", "//b", "$GEN/bad6.xml"}, "", true},
    verbose_case{{"-@", "//b"}, "<a>\n  <b>x</c>\n</a>\n", true},
    verbose_case{{"//b", "nope.xml"}, "", true},
    verbose_case{{"//b", "."}, "", true},
    verbose_case{{"//b[", "hello.xml"}, "", true},
    verbose_case{{"//b[@x=\"1]", "hello.xml"}, "", true},
    verbose_case{{"-c", "//b[", "hello.xml"}, "", true},
    verbose_case{{"-m", "//\xC3\xA9[", "-f", ".", "<r/>"}, "", true},
    verbose_case{{"-a", "//b", "$GEN/bad-utf8.xml"}, "", true},
    verbose_case{{"-H", "-c", "//b", "$GEN/bad1.xml", "hello.xml", "nope.xml"}, "", true},
    verbose_case{{"-Hz", "-l", "//b", "hello.xml", "feed.xml"}, "", false},
    verbose_case{{"-m", "//b", "--var", "a=1", "-f", ".", "<r><b/></r>"}, "", false},
    verbose_case{{"-a", "-l", "//b", "$GEN/bad-utf8-second.xml"}, "", true},
    verbose_case{{"-a", "-m", "//b", ".", "$GEN/bad-utf8-second.xml"}, "", true},
    verbose_case{{"-c", "//b) * (1 div 0", "hello.xml"}, "", true},
    verbose_case{{"-a", "-l", "//b[1]|//b[3]", "$GEN/bad-utf8-second.xml"}, "", false}));

// Is standard input read whole, and only when no input is named?
INSTANTIATE_TEST_SUITE_P(StandardInput, CliTest, ::testing::Values(
    cli_case{{"-@", "//b"}, "<a><b>piped</b></a>", "piped\n", "", 0},
    cli_case{{"--stdin", "-c", "//b"}, "<a><b/><b/></a>", "2\n", "", 0},
    cli_case{{"--stdin", "//b", "hello.xml"}, "<a><b>ignored</b></a>", "hello\n", "", 0},
    cli_case{{"-@", "-i", "hello.xml", "//b"}, "<a><b>ignored</b></a>", "hello\n", "", 0},
    // Without a "<" the text is a file name, a final line feed included.
    cli_case{{"-@", "//b"}, "hello.xml", "hello\n", "", 0},
    cli_case{{"-@", "//b"}, "hello.xml\n", std::string(NOT_FOUND) + "\n", "", 0},
    cli_case{{"-@", "//b"}, "", std::string(NOT_FOUND) + "\n", "", 0},
    // A NUL byte ends the text: the b after it is never seen.
    cli_case{{"-@", "//b"}, bytes("<a>one</a>\0<b>two</b>"), "\n", "", 0},
    // Around the 2048-byte first buffer and its doublings.
    cli_case{{"-@", "-c", "//b"}, document_of_size(507, 2047), "507\n", "", 0},
    cli_case{{"-@", "-c", "//b"}, document_of_size(507, 2048), "507\n", "", 0},
    cli_case{{"-@", "-c", "//b"}, document_of_size(507, 2049), "507\n", "", 0},
    cli_case{{"-@", "-c", "//b"}, document_of_size(1019, 4097), "1019\n", "", 0},
    cli_case{{"-@", "-c", "//b"}, document_of_size(24000, 100000), "24000\n", "", 0},
    cli_case{{"-@", "//c"}, document_of_size(24000, 100000), "last\n", "", 0}));

// Is a failed read of standard input fatal, and only when it is read?
INSTANTIATE_TEST_SUITE_P(StandardInputErrors, CliTest, ::testing::Values(
    cli_case{{"-@", "//b"}, "", "", READ_DIRECTORY_FAILED, 1, "/"},
    cli_case{{"--verbose", "-@", "-c", "//b"}, "", "", READ_DIRECTORY_FAILED, 1, "/"},
    cli_case{{"-@", "//b", "hello.xml"}, "", "hello\n", "", 0, "/"}));

// Does --list print every selected node's get-text value, in document
// order, each between the delimiters and on a line of its own, and nothing
// at all when nothing is selected?
INSTANTIATE_TEST_SUITE_P(List, CliTest, ::testing::Values(
    cli_case{{"-l", "//b", "hello.xml"}, "", "hello\nworld\n", "", 0},
    cli_case{{"--list", "//b", HELLO}, "", "hello\nworld\n", "", 0},
    cli_case{{"-l", "-d", "[]", "//b", "hello.xml"}, "", "[hello]\n[world]\n", "", 0},
    cli_case{{"-l", "//@foo", "hello.xml"}, "", "baz\n", "", 0},
    cli_case{{"-l", "//nothing", "hello.xml"}, "", "", "", 0},
    cli_case{{"-l", "//b/text()", "hello.xml"}, "", "hello\nworld\n", "", 0},
    cli_case{{"-l", "//text()", "<a>x<b>y</b>z</a>"}, "", "x\ny\nz\n", "", 0},
    cli_case{{"-l", "//@*", "<a x='1'><b y='2' z=''/></a>"}, "", "1\n2\n\n", "", 0},
    // Empty values keep their lines, and their delimiters.
    cli_case{{"-l", "//b", "<a><b/><b></b><b>x</b></a>"}, "", "\n\nx\n", "", 0},
    // Each value follows get-text's rules: a text child wins, else the
    // children's XML, indented or raw.
    cli_case{{"-l", "/a", "<a><b>x</b>tail</a>"}, "", "tail\n", "", 0},
    cli_case{{"-l", "//r", "<x><r><b><c>1</c></b></r><r><d/></r></x>"}, "",
             "<b>\n\t<c>1</c>\n</b>\n\n<d />\n\n", "", 0},
    cli_case{{"-l", "-r", "//r", "<x><r><b><c>1</c></b></r><r><d/></r></x>"}, "",
             "<b><c>1</c></b>\n<d/>\n", "", 0},
    // An element's attributes follow it, and come before its children.
    cli_case{{"-rl", "//b|//@foo", "hello.xml"}, "", "hello\nbaz\nworld\n", "", 0},
    cli_case{{"-l", "//b/text()|//@foo", "hello.xml"}, "", "baz\nhello\nworld\n", "", 0},
    // Document order, whatever order the expression found the nodes in.
    cli_case{{"-l", "//c | //b", "<a><b>1</b><c>2</c><b>3</b></a>"}, "", "1\n2\n3\n", "", 0},
    cli_case{{"-l", "//c/preceding-sibling::b", "<a><b>1</b><b>2</b><c/></a>"}, "",
             "1\n2\n", "", 0},
    cli_case{{"-l", "(//b)[last()]", "hello.xml"}, "", "world\n", "", 0},
    // Values that hold line feeds, blanks and non-ASCII characters as they are.
    cli_case{{"-l", "//b", "<a><b>one\ntwo</b><b> \xC3\xA9 </b></a>"}, "",
             "one\ntwo\n \xC3\xA9 \n", "", 0},
    // The last of -g, -f, -c and -l wins.
    cli_case{{"-c", "-l", "//b", "hello.xml"}, "", "hello\nworld\n", "", 0},
    cli_case{{"-l", "-c", "//b", "hello.xml"}, "", "2\n", "", 0},
    cli_case{{"-l", "-g", "//b", "hello.xml"}, "", "hello\n", "", 0},
    cli_case{{"-l", "--full", "-r", "//b", "hello.xml"}, "",
             "<b foo=\"baz\">hello</b><b>world</b>\n", "", 0},
    // Long forms and abbreviations.
    cli_case{{"--li", "//b", "hello.xml"}, "", "hello\nworld\n", "", 0},
    cli_case{{"--l", "--n", "//b", "hello.xml"}, "", bytes("hello\0world\0"), "", 0},
    cli_case{{"-@", "-l", "//b"}, "<a><b>1</b><b>2</b></a>", "1\n2\n", "", 0},
    cli_case{{"--list=1", "//b", "hello.xml"}, "",
             "", "this long option does not take an argument --list=1\n" + HELP_HINT, 1},
    cli_case{{"--null=", "//b", "hello.xml"}, "",
             "", "this long option does not take an argument --null=\n" + HELP_HINT, 1}));

// Does --list give a load error, a query that is not XPath and a value that
// is not a node set the same one line as get-text?
INSTANTIATE_TEST_SUITE_P(ListErrors, CliTest, ::testing::Values(
    cli_case{{"-l", "//b", "nofile.xml"}, "", NOT_FOUND + "\n", "", 0},
    cli_case{{"-l", "//b", "<a><b></a>"}, "", MISMATCH + "\n", "", 0},
    cli_case{{"-l", "//b", "$GEN/empty.xml"}, "", NO_ELEMENT + "\n", "", 0},
    cli_case{{"-l", "//b[", "hello.xml"}, "", BAD_NODE_TEST + "\n", "", 0},
    cli_case{{"-l", "$x", "hello.xml"}, "", NO_VARIABLES + "\n", "", 0},
    cli_case{{"-l", "count(//b)", "hello.xml"}, "", NOT_NODE_SET + "\n", "", 0},
    cli_case{{"-l", "'text'", "hello.xml"}, "", NOT_NODE_SET + "\n", "", 0}));

// Do -a, -t and -r apply to each value of a list, and does malformed UTF-8
// in any value give get-text's error text for that value, once, in place
// of the whole list?
INSTANTIATE_TEST_SUITE_P(ListFlags, CliTest, ::testing::Values(
    cli_case{{"-a", "-l", "//b", "<a><b>caf\xC3\xA9</b><b>\xE2\x82\xAC</b></a>"}, "",
             "caf&#xE9;\n&#x20AC;\n", "", 0},
    cli_case{{"-a", "-l", "//@x", "<a><b x='\xC3\xBC'/><b x='a&amp;b'/></a>"}, "",
             "&#xFC;\na&b\n", "", 0},
    cli_case{{"-a", "-l", "-r", "//r", "<x><r><\xC3\xA9/></r></x>"}, "", "<&#xE9;/>\n", "", 0},
    cli_case{{"-l", "//b", "$GEN/bad-utf8-second.xml"}, "", "ok\nx\xFFy\nz\n", "", 0},
    // A malformed value spoils its own record only.
    cli_case{{"-a", "-l", "//b", "$GEN/bad-utf8-second.xml"}, "",
             "ok\nx" + MALFORMED_UTF8 + "\nz\n", "", 0},
    cli_case{{"-a", "-l", "-d", "[]", "//b", "$GEN/bad-utf8-second.xml"}, "",
             "[ok]\n[x" + MALFORMED_UTF8 + "]\n[z]\n", "", 0},
    cli_case{{"-a", "-lz", "//b", "$GEN/bad-utf8-second.xml"}, "",
             "ok" + bytes("\0") + "x" + MALFORMED_UTF8 + bytes("\0") + "z" + bytes("\0"), "", 0},
    // Only the selected values are checked.
    cli_case{{"-a", "-l", "//b[1]|//b[3]", "$GEN/bad-utf8-second.xml"}, "", "ok\nz\n", "", 0},
    cli_case{{"-l", "//b", "<a><b>  x  y </b><b> z</b></a>"}, "", "  x  y \n z\n", "", 0},
    cli_case{{"-t", "-l", "//b", "<a><b>  x  y </b><b> z</b></a>"}, "", "x  y\nz\n", "", 0},
    cli_case{{"-t", "-l", "//@x", "<a><b x=' p \tq '/><b x='r'/></a>"}, "", "p q\nr\n", "",
             0}));

// Does --null end every get-text, full-query and list result, error texts
// included, with a NUL byte instead of a line feed, and leave a count's
// line as it is?
INSTANTIATE_TEST_SUITE_P(Null, CliTest, ::testing::Values(
    cli_case{{"-lz", "//b", "hello.xml"}, "", bytes("hello\0world\0"), "", 0},
    cli_case{{"-z", "//b", "hello.xml"}, "", bytes("hello\0"), "", 0},
    cli_case{{"-zc", "//b", "hello.xml"}, "", "2\n", "", 0},
    // The trace is for people: its lines keep their line feeds.
    cli_case{{"--verbose", "-lz", "//b", "hello.xml"}, "",
             "INFILE=hello.xml\nQUERY=//b\nACTION=list\nDELIM=\nFLAGS=0\nNULL=1\nOUTPUT:\n" +
                 bytes("hello\0world\0"),
             "", 0}));

// A document large enough that its memory comes in large blocks answers
// every action, read from a file, from standard input and, under -H, one
// document after another.
INSTANTIATE_TEST_SUITE_P(LargeDocument, CliTest, ::testing::Values(
    cli_case{{"-c", "//i", "$GEN/large-tree.xml"}, "", "40000\n", "", 0},
    cli_case{{"//i[last()]", "$GEN/large-tree.xml"}, "", "40000\n", "", 0},
    cli_case{{"-l", "//i[position() > 39998]", "$GEN/large-tree.xml"}, "", "39999\n40000\n", "",
             0},
    cli_case{{"-f", "/r/i[. = 12345]", "$GEN/large-tree.xml"}, "", "<i>12345</i>\n\n", "", 0},
    cli_case{{"-@", "-f", "sum(//i)"}, numbered_items(), "800020000.000000\n", "", 0},
    // Windows has no /dev/stdin: both are the empty document there.
    cli_case{{"-H", "-f", "sum(//i)", "/dev/stdin", "hello.xml", "/dev/stdin"}, numbered_items(),
             on_platform("/dev/stdin\t800020000.000000\n", "/dev/stdin\t" + NO_ELEMENT + "\n") +
                 "hello.xml\t0.000000\n/dev/stdin\t" + NO_ELEMENT + "\n",
             "", 0}));

// Does -H answer every input in order, one record each with the input's
// name, keep going past an input that fails, and change nothing without it?
INSTANTIATE_TEST_SUITE_P(WithFilename, CliTest, ::testing::Values(
    cli_case{{"-H", "//b", "hello.xml", "feed.xml", "nope.xml"}, "",
             "hello.xml\thello\nfeed.xml\t\nnope.xml\t" + NOT_FOUND + "\n", "", 0},
    cli_case{{"-H", "-z", "//b", "hello.xml", "feed.xml"}, "",
             bytes("hello.xml\0hello\0feed.xml\0\0"), "", 0},
    cli_case{{"-H", "-c", "//b", "hello.xml", "feed.xml"}, "", "hello.xml\t2\nfeed.xml\t0\n",
             "", 0},
    cli_case{{"-H", "-c", "//b[", "hello.xml"}, "", "hello.xml\t" + COUNT_BAD_QUERY, "", 0},
    cli_case{{"-H", "-c", "//b", "nope.xml", "hello.xml"}, "",
             "nope.xml\t" + COUNT_LOAD_ERROR + "hello.xml\t2\n", "", 0},
    // Under -H and -z every record is a NUL pair, counts included.
    cli_case{{"-Hzc", "//b", "hello.xml", "feed.xml"}, "", bytes("hello.xml\0002\0feed.xml\0000\0"),
             "", 0},
    cli_case{{"-H", "-l", "//b | (//dc:creator)[1]", "hello.xml", "feed.xml"}, "",
             "hello.xml\thello\nhello.xml\tworld\nfeed.xml\tAnn\n", "", 0},
    cli_case{{"--with-filename", "//b", "hello.xml"}, "", "hello.xml\thello\n", "", 0},
    cli_case{{"-H", "-a", "//b", "<a><b>caf\xC3\xA9</b></a>", "hello.xml"}, "",
             "<a><b>caf\xC3\xA9</b></a>\tcaf&#xE9;\nhello.xml\thello\n", "", 0},
    cli_case{{"-H", "$x", "hello.xml", "feed.xml"}, "",
             "hello.xml\t" + NO_VARIABLES + "\nfeed.xml\t" + NO_VARIABLES + "\n", "", 0},
    // The -i value comes first, then every input after the query.
    cli_case{{"-H", "-i", "feed.xml", "-c", "//b", "hello.xml", "hello.xml"}, "",
             "feed.xml\t0\nhello.xml\t2\nhello.xml\t2\n", "", 0},
    // Standard input is one input, named as grep names it.
    cli_case{{"-H", "-@", "//b"}, "<a><b>piped</b></a>", "(standard input)\tpiped\n", "", 0},
    cli_case{{"-H", "-@", "//b", "hello.xml"}, "<a><b>ignored</b></a>", "hello.xml\thello\n",
             "", 0},
    // The trace is printed before each input's records.
    cli_case{{"--verbose", "-H", "-c", "//b", "hello.xml", "feed.xml"}, "",
             "INFILE=hello.xml\nQUERY=//b\nACTION=count\nDELIM=\nFLAGS=0\nWITH-FILENAME=1\n"
             "OUTPUT:\nhello.xml\t2\n"
             "INFILE=feed.xml\nQUERY=//b\nACTION=count\nDELIM=\nFLAGS=0\nWITH-FILENAME=1\n"
             "OUTPUT:\nfeed.xml\t0\n",
             "", 0},
    cli_case{{"-H", "//b"}, "", "", std::string(MISSING_INPUT) + HELP_HINT, 1},
    // Without -H, arguments after the input are ignored, as ever.
    cli_case{{"//b", "hello.xml", "feed.xml"}, "", "hello\n", "", 0},
    cli_case{{"-c", "//b", "nope.xml", "hello.xml"}, "", COUNT_LOAD_ERROR, "", 0}));

// The document of the -m rows: two records, the first without a v.
const std::string DEPS =
    "<p><dep><g>x</g><a>y</a></dep><dep><g>m</g><a>n</a><v>1</v></dep></p>";

// Does -m run the query once per match, from that match, under every
// action, one record each, and print an error of either query once?
INSTANTIATE_TEST_SUITE_P(Match, CliTest, ::testing::Values(
    // Each match's place among the matches; without -m, the document alone.
    cli_case{{"-m", "//d", "-f", "concat(position(), \"/\", last())", "<r><d/><d/><d/></r>"}, "",
             "1/3\n2/3\n3/3\n", "", 0},
    cli_case{{"-f", "concat(position(), \"/\", last())", "<r><d/><d/><d/></r>"}, "", "1/1\n", "",
             0},
    cli_case{{"--match", "//dep", "-f", "concat(g,\":\",a,\":\",v)", DEPS}, "",
             "x:y:\nm:n:1\n", "", 0},
    cli_case{{"-m", "//dep", "a", DEPS}, "", "y\nn\n", "", 0},
    cli_case{{"-m", "//dep", "-c", "v", DEPS}, "", "0\n1\n", "", 0},
    cli_case{{"-m", "//dep", "-l", "*", DEPS}, "", "x\ny\nm\nn\n1\n", "", 0},
    cli_case{{"-m", "//nothing", "a", DEPS}, "", "", "", 0},
    cli_case{{"-m", "//dep[", "a", DEPS}, "", BAD_NODE_TEST + "\n", "", 0},
    cli_case{{"-H", "-m", "//b", ".", "hello.xml"}, "", "hello.xml\thello\nhello.xml\tworld\n",
             "", 0},
    // Mixed content: the whole string value of each match.
    cli_case{{"-m", "//p", "-f", "string(.)", "<r><p>Mixed <em>emphasis</em> text</p></r>"}, "",
             "Mixed emphasis text\n", "", 0},
    // Absolute queries work as usual; attributes can be matches too.
    cli_case{{"-m", "//b", "-f", "count(/a/b)", "hello.xml"}, "", "2.000000\n2.000000\n", "", 0},
    cli_case{{"-m", "//@foo", "-f", "concat(name(), '=', .)", "hello.xml"}, "", "foo=baz\n", "",
             0},
    cli_case{{"-m", "/a", "-r", "-f", "b", "hello.xml"}, "",
             "<b foo=\"baz\">hello</b><b>world</b>\n", "", 0},
    cli_case{{"-m", "//b", "-a", ".", "<a><b>caf\xC3\xA9</b><b>ok</b></a>"}, "",
             "caf&#xE9;\nok\n", "", 0},
    // A malformed record spoils only itself. On Windows the argument's
    // byte arrives as U+FFFD, which escapes like any other character.
    cli_case{{"-m", "//b", "-a", ".", "<a><b>ok</b><b>x\xFF</b><b>z</b></a>"}, "",
             on_platform("ok\nx" + MALFORMED_UTF8 + "\nz\n", "ok\nx&#xFFFD;\nz\n"), "", 0},
    // Errors, once: of the main query, of a match query that is no node
    // set, and as a count prints them.
    cli_case{{"-m", "//dep", "a[", DEPS}, "", BAD_NODE_TEST + "\n", "", 0},
    cli_case{{"-m", "//dep", "string(a)", DEPS}, "", NOT_NODE_SET + "\n", "", 0},
    cli_case{{"-m", "//nothing", "string(a)", DEPS}, "", NOT_NODE_SET + "\n", "", 0},
    cli_case{{"-m", "count(//dep)", "a", DEPS}, "", NOT_NODE_SET + "\n", "", 0},
    cli_case{{"-m", "//dep", "-l", "string(a)", DEPS}, "", NOT_NODE_SET + "\n", "", 0},
    cli_case{{"-m", "//dep[", "-c", "a", DEPS}, "", COUNT_BAD_QUERY, "", 0},
    cli_case{{"-m", "count(//dep)", "-c", "a", DEPS}, "", COUNT_BAD_QUERY, "", 0},
    cli_case{{"-m", "//dep", "-c", "a", "nope.xml"}, "", COUNT_LOAD_ERROR, "", 0},
    cli_case{{"-m", "//dep", "a", "nope.xml"}, "", NOT_FOUND + "\n", "", 0},
    cli_case{{"-H", "-m", "//dep", "-c", "v", DEPS, "hello.xml"}, "",
             DEPS + "\t0\n" + DEPS + "\t1\n", "", 0}));

// The documents of the -b rows: one whose second record is cut by a
// fault, and records in namespaces declared above them, one inside another.
const std::string CUT_SECOND = "<a><b>x</b><b>y</c></a>";
const std::string NESTED_NS =
    "<r xmlns:p=\"u\"><p:x k=\"1\"><p:x k=\"2\"/></p:x><q:x xmlns:q=\"u\" k=\"1\"/></r>";
const std::string MISMATCH = "**ERROR:Start-end tags mismatch**";

// Reading by record needs expat, which the Windows build has not.
class ByRecordCli : public ::testing::TestWithParam<cli_case> {};

TEST_P(ByRecordCli, PrintsExactly) {
    if (testing_windows_build())
        GTEST_SKIP() << "the Windows build reads no document by record";
    expect_prints_exactly(resolved(GetParam()));
}

// Where the program has no expat, -b says so in place of every answer.
INSTANTIATE_TEST_SUITE_P(ByRecordUnavailable, CliTest, ::testing::Values(
    cli_case{{"-b", "-l", "//b", "hello.xml"}, "",
             on_platform("hello\nworld\n", "**ERROR:This zelkin reads no document by record: it "
                                           "was built without expat**\n"), "", 0}));

// Does -b answer record by record as the whole tree answers, under every
// action and input form, print the records before a fault and then the
// fault, and refuse what it cannot stream?
// Does -u give the status of -b's answers as of the whole tree's, whatever
// road an answer takes out (records, a printout in pieces, a count, a
// fault)?
INSTANTIATE_TEST_SUITE_P(ByRecordStatus, ByRecordCli, ::testing::Values(
    cli_case{{"-b", "-u", "//b", "hello.xml"}, "", "hello\n", "", 0},
    cli_case{{"-b", "-u", "//zz", "hello.xml"}, "", "\n", "", 1},
    cli_case{{"-b", "-u", "-l", "//b", "hello.xml"}, "", "hello\nworld\n", "", 0},
    cli_case{{"-b", "-u", "-l", "//zz", "hello.xml"}, "", "", "", 1},
    cli_case{{"-b", "-u", "-r", "-f", "//b", "hello.xml"}, "",
             "<b foo=\"baz\">hello</b><b>world</b>\n", "", 0},
    cli_case{{"-b", "-u", "-f", "//zz", "hello.xml"}, "", "\n", "", 1},
    cli_case{{"-b", "-u", "-c", "//b", "hello.xml"}, "", "2\n", "", 0},
    cli_case{{"-b", "-u", "-c", "//zz", "hello.xml"}, "", "0\n", "", 1},
    cli_case{{"-b", "-u", "-m", "//b", "zz", "hello.xml"}, "", "\n\n", "", 0},
    // Matches whose answers hold no record matched all the same.
    cli_case{{"-b", "-u", "-m", "//b", "-l", "zz", "hello.xml"}, "", "", "", 0},
    cli_case{{"-b", "-u", "-l", "//b", "<a><b>1</b><b>2</b>"}, "",
             "1\n2\n**ERROR:Start-end tags mismatch**\n", "", 2},
    cli_case{{"-b", "-u", "//b", "nofile.xml"}, "", std::string(NOT_FOUND) + "\n", "", 2},
    // A node that is not UTF-8 under -a ends a full query's printout with
    // the error, as it ends the whole tree's one text.
    cli_case{{"-b", "-u", "-a", "-f", "//b", "<r><b>ok</b><b>x\xFFy</b><b>z</b></r>"}, "",
             "<b>ok</b>\n<b>x" + MALFORMED_UTF8 + "\n", "", 2},
    // get-text's one value that is not UTF-8 under -a is the error answer.
    cli_case{{"-b", "-u", "-a", "//v", "<r><v>x\xFFy</v></r>"}, "", "x" + MALFORMED_UTF8 + "\n",
             "", 2},
    cli_case{{"-b", "-u", "-j", "//zz", "hello.xml"}, "", "null\n", "", 1},
    cli_case{{"-b", "-u", "-j", "-l", "//zz", "hello.xml"}, "", "[]\n", "", 1},
    cli_case{{"-b", "-u", "-j", "-f", "//b", "hello.xml"}, "",
             "[\"<b foo=\\\"baz\\\">hello</b>\",\"<b>world</b>\"]\n", "", 0},
    cli_case{{"-b", "-u", "-j", "-f", "//zz", "hello.xml"}, "", "[]\n", "", 1},
    cli_case{{"-b", "-u", "-j", "-l", "//v", "<r><v>\xFF</v></r>"}, "",
             "[" + MALFORMED_JSON + "]\n", "", 2},
    cli_case{{"-b", "-u", "-j", "-l", "//b", CUT_SECOND}, "", "[\"x\"]\n" + MISMATCH_JSON + "\n",
             "", 2}));

// Does -b -j print what -j prints without -b: the same values, a list's
// and a node set's one array built as the records stream, the same error
// objects, the same frames under -H; and after a fault, the array closed
// and the load error on a line of its own?
INSTANTIATE_TEST_SUITE_P(ByRecordJson, ByRecordCli, ::testing::Values(
    cli_case{{"-b", "-j", "//b", "hello.xml"}, "", "\"hello\"\n", "", 0},
    cli_case{{"-b", "--json", "//b[not(@foo)]", "hello.xml"}, "", "\"world\"\n", "", 0},
    cli_case{{"-b", "-j", "//b", "<a><b/></a>"}, "", "\"\"\n", "", 0},
    cli_case{{"-b", "-j", "-l", "//b", "hello.xml"}, "", "[\"hello\",\"world\"]\n", "", 0},
    cli_case{{"-b", "-j", "-l", "//b", "<a><b>one</b></a>"}, "", "[\"one\"]\n", "", 0},
    cli_case{{"-b", "-j", "-r", "-f", "/a", "hello.xml"}, "",
             "[\"<a><b foo=\\\"baz\\\">hello</b><b>world</b></a>\"]\n", "", 0},
    cli_case{{"-b", "-j", "-f", "/a", "hello.xml"}, "",
             "[\"<a>\\n\\t<b foo=\\\"baz\\\">hello</b>\\n\\t<b>world</b>\\n</a>\"]\n", "", 0},
    cli_case{{"-b", "-j", "-c", "//b", "hello.xml"}, "", "2\n", "", 0},
    cli_case{{"-b", "-j", "-c", "//zz", "hello.xml"}, "", "0\n", "", 0},
    cli_case{{"-b", "-j", "-m", "//b", ".", "hello.xml"}, "", "\"hello\"\n\"world\"\n", "", 0},
    cli_case{{"-b", "-j", "-m", "//b", "@foo", "hello.xml"}, "", "\"baz\"\nnull\n", "", 0},
    cli_case{{"-b", "-j", "-m", "//b", "-l", "@*", "hello.xml"}, "", "[\"baz\"]\n[]\n", "", 0},
    cli_case{{"-b", "-j", "-m", "//b", "-f", "string-length(.)", "hello.xml"}, "",
             "5.000000\n5.000000\n", "", 0},
    cli_case{{"-b", "-j", "-m", "//b", "-f", "*", "hello.xml"}, "", "[]\n[]\n", "", 0},
    cli_case{{"-b", "-j", "-m", "//b", "-c", ".) - (2", "hello.xml"}, "",
             NO_COUNT_JSON + "\n" + NO_COUNT_JSON + "\n", "", 0},
    cli_case{{"-b", "-j", "-t", "--var", "k=a b", "-l", "//b[@k = $k]",
              "<a><b k=' a  b '> x </b><b>y</b></a>"},
             "", "[\"x\"]\n", "", 0},
    cli_case{{"-b", "-j", "-N", "p=u", "-m", "//p:x", "-f", "concat(name(), '=', position())",
              NESTED_NS},
             "", "\"p:x=1\"\n\"p:x=2\"\n\"q:x=3\"\n", "", 0},
    cli_case{{"-b", "-j", "-@", "-l", "//b"}, HELLO, "[\"hello\",\"world\"]\n", "", 0},
    // -H: each answer, or each match's, in the object that names its input.
    cli_case{{"-b", "-j", "-H", "-l", "//b", "hello.xml", "<a><b>x</b></a>"}, "",
             "{\"file\": \"hello.xml\", \"answer\": [\"hello\",\"world\"]}\n"
             "{\"file\": \"<a><b>x</b></a>\", \"answer\": [\"x\"]}\n",
             "", 0},
    cli_case{{"-b", "-j", "-H", "-r", "-f", "//b", "hello.xml"}, "",
             "{\"file\": \"hello.xml\", \"answer\": "
             "[\"<b foo=\\\"baz\\\">hello</b>\",\"<b>world</b>\"]}\n",
             "", 0},
    cli_case{{"-b", "-j", "-H", "-f", "//zz", "hello.xml"}, "",
             "{\"file\": \"hello.xml\", \"answer\": []}\n", "", 0},
    cli_case{{"-b", "-j", "-H", "//b", "hello.xml"}, "",
             "{\"file\": \"hello.xml\", \"answer\": \"hello\"}\n", "", 0},
    cli_case{{"-b", "-j", "-H", "-m", "//b", "-c", ".", "hello.xml"}, "",
             "{\"file\": \"hello.xml\", \"record\": 1}\n{\"file\": \"hello.xml\", \"record\": 1}\n",
             "", 0},
    cli_case{{"-b", "-j", "-a", "-H", "-l", "//b", "<a x='\xC3\xA9'><b>\xC3\xA9</b></a>"}, "",
             "{\"file\": \"<a x='\\u00e9'><b>\\u00e9</b></a>\", \"answer\": [\"\\u00e9\"]}\n", "", 0},
    // Values that are not UTF-8: the error object, in the array or alone.
    cli_case{{"-b", "-j", "-l", "//v", "<r><v>ok</v><v>\xC3</v><v>z</v></r>"}, "",
             "[\"ok\"," + MALFORMED_JSON + ",\"z\"]\n", "", 0},
    cli_case{{"-b", "-j", "-f", "//v", "<r><v>ok</v><v>\xC3</v></r>"}, "",
             "[\"<v>ok</v>\"," + MALFORMED_JSON + "]\n", "", 0},
    cli_case{{"-b", "-j", "//v", "<v>x\xFFy</v>"}, "", MALFORMED_JSON + "\n", "", 0},
    cli_case{{"-b", "-j", "-m", "//v", ".", "<r><v>ok</v><v>\xED\xA0\x80</v></r>"}, "",
             "\"ok\"\n" + MALFORMED_JSON + "\n", "", 0},
    cli_case{{"-b", "-j", "--verbose", "-l", "//v", "<r><v>\xC3</v><v>\xC3</v></r>"}, "",
             trace("<r><v>\xC3</v><v>\xC3</v></r>", "//v", "list", "BY-RECORD=1\nJSON=1\n") + "[" +
                 MALFORMED_JSON + "," + MALFORMED_JSON + "]\n",
             "zelkin: (argument): record 1: Malformed or illegal UTF-8 sequence in XML\n"
             "zelkin: (argument): record 1: Malformed or illegal UTF-8 sequence in XML\n", 0},
    // A fault: what came before it, an open array closed, then its error.
    cli_case{{"-b", "-j", "-l", "//b", CUT_SECOND}, "", "[\"x\"]\n" + MISMATCH_JSON + "\n", "", 0},
    cli_case{{"-b", "-j", "-f", "//b", CUT_SECOND}, "",
             "[\"<b>x</b>\"]\n" + MISMATCH_JSON + "\n", "", 0},
    cli_case{{"-b", "-j", "-m", "//b", ".", CUT_SECOND}, "", "\"x\"\n" + MISMATCH_JSON + "\n", "",
             0},
    cli_case{{"-b", "-j", "-c", "//b", CUT_SECOND}, "",
             "{\"error\": \"File cannot be opened or is invalid XML\"}\n", "", 0},
    cli_case{{"-b", "-j", "//b", CUT_SECOND}, "", "\"x\"\n", "", 0},
    cli_case{{"-b", "-j", "-l", "//b", "<a><b></a>"}, "", MISMATCH_JSON + "\n", "", 0},
    cli_case{{"-b", "-j", "-H", "-l", "//b", CUT_SECOND}, "",
             "{\"file\": \"" + CUT_SECOND + "\", \"answer\": [\"x\"]}\n"
             "{\"file\": \"" + CUT_SECOND + "\", \"answer\": " + MISMATCH_JSON + "}\n",
             "", 0},
    cli_case{{"-b", "-j", "-l", "//b", "nope.xml"}, "", "{\"error\": \"File was not found\"}\n",
             "", 0},
    // A query that does not compile, or whose value is no node set.
    cli_case{{"-b", "-j", "-l", "//b[", "hello.xml"}, "",
             "{\"error\": \"Unrecognized node test\"}\n", "", 0},
    cli_case{{"-b", "-j", "-c", "//b[", "hello.xml"}, "", "{\"error\": \"Invalid XPath query\"}\n",
             "", 0},
    cli_case{{"-b", "-j", "-m", "//b", "string(.)", "hello.xml"}, "",
             "{\"error\": \"Expression does not evaluate to node set\"}\n", "", 0}));

INSTANTIATE_TEST_SUITE_P(ByRecord, ByRecordCli, ::testing::Values(
    cli_case{{"-b", "//b", "hello.xml"}, "", "hello\n", "", 0},
    // xml:space said above a record holds inside it, as in the whole tree;
    // a reference that names no character is worded as the tree's load
    // words it.
    cli_case{{"-b", "-m", "//r", "-f", "string(.)",
              "<d xml:space=\"preserve\"><r><b>a</b> <b>b</b></r>"
              "<r xml:space=\"default\"><b>a</b> <b>b</b></r></d>"},
             "", "a b\nab\n", "", 0},
    cli_case{{"-b", "-l", "//r", "<d><r>1</r><r>a&#0;b</r></d>"}, "",
             "1\n**ERROR:Invalid character reference**\n", "", 0},
    cli_case{{"--by-record", "-f", "//b", "hello.xml"}, "",
             "<b foo=\"baz\">hello</b>\n<b>world</b>\n\n", "", 0},
    cli_case{{"--b", "-c", "//b", HELLO}, "", "2\n", "", 0},
    cli_case{{"-b", "-l", "//b", "hello.xml"}, "", "hello\nworld\n", "", 0},
    cli_case{{"-b", "-r", "-d", "[]", "-f", "//b", "hello.xml"}, "",
             "[<b foo=\"baz\">hello</b><b>world</b>]\n", "", 0},
    cli_case{{"-b", "-f", "//none", "hello.xml"}, "", "\n", "", 0},
    cli_case{{"-b", "//none", "hello.xml"}, "", "\n", "", 0},
    cli_case{{"-b", "-z", "-l", "//b", "hello.xml"}, "", bytes("hello\0world\0"), "", 0},
    cli_case{{"-b", "-H", "-c", "//b", "hello.xml", HELLO}, "",
             "hello.xml\t2\n" + HELLO + "\t2\n", "", 0},
    cli_case{{"-b", "-m", "//b", "-f", "concat(position(), @foo, .)", "hello.xml"}, "",
             "1bazhello\n2world\n", "", 0},
    cli_case{{"-b", "-m", "//b", "-c", "text()", "hello.xml"}, "", "1\n1\n", "", 0},
    cli_case{{"-b", "-m", "/a/b[2]", "-a", ".", "<a><b>1</b><b>caf\xC3\xA9</b></a>"}, "",
             "caf&#xE9;\n", "", 0},
    cli_case{{"-b", "-t", "-l", "//b[@k = 'a b']", "<a><b k=' a  b '> x </b><b>y</b></a>"}, "",
             "x\n", "", 0},
    cli_case{{"-b", "--var", "k=2", "-l", "//b[@k = $k]", "<a><b k='1'>x</b><b k='2'>y</b></a>"},
             "", "y\n", "", 0},
    // Namespaces declared above a record are in scope inside it.
    cli_case{{"-b", "-N", "p=u", "-m", "//p:x", "-f",
              "concat(name(), '=', namespace-uri(), position(), count(.//p:x))", NESTED_NS},
             "", "p:x=u11\np:x=u20\nq:x=u30\n", "", 0},
    cli_case{{"-b", "-l", "//*[@k='1'][2]", NESTED_NS}, "", "\n", "", 0},
    cli_case{{"-b", "-c", "/r/*[1] | //*[@k='2']", NESTED_NS}, "", "2\n", "", 0},
    // Standard input, as XML text and as the path it names, and a pipe.
    cli_case{{"-b", "-@", "-l", "//b"}, HELLO, "hello\nworld\n", "", 0},
    cli_case{{"-b", "-@", "//b"}, "hello.xml", "hello\n", "", 0},
    cli_case{{"-b", "-c", "//b", PIPE_ARGUMENT}, "", "2\n", "", 0, "", "", HELLO},
    // A document in another encoding than UTF-8 is answered all the same.
    cli_case{{"-b", "-l", "//b", "<?xml version='1.0' encoding='ISO-8859-1'?><a><b>x</b></a>"},
             "", "x\n", "", 0},
    // A document in a legacy encoding is converted as it streams: a byte
    // that its encoding lacks is its fault, after the records before it,
    // and explained as the whole document's conversion explains it.
    cli_case{{"-b", "--verbose", "-l", "//a", "$DATA/encoding_shift_jis_refused_late.xml"}, "",
             trace("$DATA/encoding_shift_jis_refused_late.xml", "//a", "list", "BY-RECORD=1\n") +
                 "\xE6\x97\xA5\xE6\x9C\xAC\n" + INVALID_IN_DECLARED_ENCODING + "\n",
             "zelkin: $DATA/encoding_shift_jis_refused_late.xml: Shift_JIS, byte offset 61: "
             "Invalid byte sequence for the document's declared encoding\n",
             0},
    cli_case{{"-b", "-c", "//a", "$DATA/encoding_shift_jis_refused_late.xml"}, "",
             COUNT_LOAD_ERROR, "", 0},
    cli_case{{"-b", "-m", "//a", "-c", ".", "$DATA/encoding_shift_jis_refused_late.xml"}, "",
             "1\n" + COUNT_LOAD_ERROR, "", 0},
    // Elements one after another at the top, as a log writes them, with
    // text and XML declarations between them: read on, as the tree reads
    // them; an end tag that closes nothing is the tree's mismatch.
    cli_case{{"-b", "-m", "/event", "-f", "concat(position(), ' ', @level, ' ', msg)",
              "$DATA/records_one_after_another.xml"},
             "", "1 info started\n2 warn disk 91% full\n3 info caf\xC3\xA9\n", "", 0},
    cli_case{{"-b", "-c", "/event[@level='info']", "$DATA/records_one_after_another.xml"}, "",
             "2\n", "", 0},
    // An '&' that begins no reference is text, as the tree reads it.
    cli_case{{"-b", "-l", "//t", "<r><t>AT&T</t><t a='x&y'>a & b</t><t>&#12a;&#65;&amp;</t></r>"},
             "", "AT&T\na & b\n&#12a;A&\n", "", 0},
    cli_case{{"-b", "--verbose", "-l", "//a", "<a>1</a>\n</x><a>2</a>"}, "",
             trace("<a>1</a>\n</x><a>2</a>", "//a", "list", "BY-RECORD=1\n") + "1\n" +
                 MISMATCH + "\n",
             "zelkin: (argument):2:3: Start-end tags mismatch\n</x><a>2</a>\n  ^\n", 0},
    // A fault: the records before it, then its error; a count waits for
    // the end; get-text never reads so far.
    cli_case{{"-b", "-l", "//b", CUT_SECOND}, "", "x\n" + MISMATCH + "\n", "", 0},
    cli_case{{"-b", "-f", "//b", CUT_SECOND}, "", "<b>x</b>\n\n" + MISMATCH + "\n", "", 0},
    cli_case{{"-b", "-m", "//b", ".", CUT_SECOND}, "", "x\n" + MISMATCH + "\n", "", 0},
    cli_case{{"-b", "-c", "//b", CUT_SECOND}, "", COUNT_LOAD_ERROR, "", 0},
    cli_case{{"-b", "//b", CUT_SECOND}, "", "x\n", "", 0},
    cli_case{{"-b", "-l", "//b", "nope.xml"}, "", NOT_FOUND + "\n", "", 0},
    cli_case{{"-b", "--verbose", "-l", "//b", "<a>\n<b></c></a>"}, "",
             trace("<a>\n<b></c></a>", "//b", "list", "BY-RECORD=1\n") + MISMATCH + "\n",
             "zelkin: (argument):2:6: Start-end tags mismatch\n<b></c></a>\n     ^\n", 0},
    // A query that does not compile is answered as ever, once the
    // document has been read through.
    cli_case{{"-b", "-l", "//b[", "hello.xml"}, "", BAD_NODE_TEST + "\n", "", 0},
    cli_case{{"-b", "-c", "-m", "//b[", "//b", "hello.xml"}, "", COUNT_BAD_QUERY, "", 0},
    cli_case{{"-b", "-m", "//b", "string(.)", "hello.xml"}, "", NOT_NODE_SET + "\n", "", 0},
    cli_case{{"-b", "-l", "//b[", CUT_SECOND}, "", MISMATCH + "\n", "", 0},
    // What cannot be read record by record.
    cli_case{{"-b", "-p", "html", "//b", "hello.xml"}, "",
             "", "Usage error: --by-record reads XML only: an HTML page is parsed whole.\n" +
                 HELP_HINT, 1},
    cli_case{{"-p", "auto", "-b", "//b", "hello.xml"}, "",
             "", "Usage error: --by-record reads XML only: an HTML page is parsed whole.\n" +
                 HELP_HINT, 1},
    cli_case{{"-b", "-m", "//b/..", "-f", ".", "hello.xml"}, "", "",
             "Usage error: --by-record needs a match query that only goes down: '..' at column "
             "5.\n" + HELP_HINT, 1},
    cli_case{{"-b", "-c", "count(//b)", "hello.xml"}, "", COUNT_BAD_QUERY, "", 0},
    cli_case{{"-b", "-f", "count(//b)", "hello.xml"}, "", "",
             "Usage error: --by-record needs a query that only goes down: 'count' at column "
             "1.\n" + HELP_HINT, 1},
    cli_case{{"-b", "-l", "//b[text()='x']", "hello.xml"}, "", "",
             "Usage error: --by-record needs a query that only goes down: 'text' at column "
             "5.\n" + HELP_HINT, 1},
    cli_case{{"-b", "-l", "//b[last()]", "hello.xml"}, "", "",
             "Usage error: --by-record needs a query that only goes down: 'last' at column "
             "5.\n" + HELP_HINT, 1},
    cli_case{{"-b", "-l", "/a/descendant::b[2]", "hello.xml"}, "", "",
             "Usage error: --by-record needs a query that only goes down: '[2]' at column "
             "17.\n" + HELP_HINT, 1},
    cli_case{{"-b", "-m", "//b", "-f", "count(/a/b)", "hello.xml"}, "", "",
             "Usage error: --by-record needs a query that stays inside each record: '/' at "
             "column 7.\n" + HELP_HINT, 1},
    cli_case{{"-b", "-m", "//b", "-f", "following-sibling::b", "hello.xml"}, "", "",
             "Usage error: --by-record needs a query that stays inside each record: "
             "'following-sibling' at column 1.\n" + HELP_HINT, 1},
    cli_case{{"-b", "-m", "//b", "-f", "last()", "hello.xml"}, "", "",
             "Usage error: --by-record needs a query that stays inside each record: 'last' at "
             "column 1.\n" + HELP_HINT, 1},
    cli_case{{"-b", "-f", "//a | //b", "hello.xml"}, "", "",
             "Usage error: --by-record prints a node set only where it comes in document "
             "order: '|' at column 5.\n" + HELP_HINT, 1},
    cli_case{{"-b", "-f", "//a/b", "hello.xml"}, "", "",
             "Usage error: --by-record prints a node set only where it comes in document "
             "order: '/b' at column 4.\n" + HELP_HINT, 1}));

// The document of the --var rows: one secret per user.
const std::string USERS = "<u><user id=\"u1\"><s>s1</s></user><user id=\"u2\"><s>s2</s></user>"
                          "<user id=\"u3\"><s>s3</s></user></u>";

// Does --var bind a string that no quote in it can break out of, for every
// action and the match query, and refuse a binding that is not NAME=VALUE?
INSTANTIATE_TEST_SUITE_P(Variables, CliTest, ::testing::Values(
    cli_case{{"--var", "id=u2", "//user[@id=$id]/s", USERS}, "", "s2\n", "", 0},
    cli_case{{"--var=id=u3", "//user[@id=$id]/s", USERS}, "", "s3\n", "", 0},
    cli_case{{"--var", "id=x' or '1'='1", "-l", "//user[@id=$id]/s", USERS}, "", "", "", 0},
    cli_case{{"--var", "id=u1']/../user[s='s2", "-l", "//user[@id=$id]/s", USERS}, "", "", "", 0},
    cli_case{{"--var", "n=2", "-c", "//user[position() = $n]", USERS}, "", "1\n", "", 0},
    cli_case{{"--var", "n=2", "-f", "concat($n, \"-\", count(//user))", USERS}, "", "2-3\n", "",
             0},
    cli_case{{"--var", "a=x", "--var", "a=y", "-f", "$a", USERS}, "", "y\n", "", 0},
    cli_case{{"--var", "e=", "-f", "concat(\"[\", $e, \"]\")", USERS}, "", "[]\n", "", 0},
    cli_case{{"--var", "v=Mix 'n' \"Match\"", "//n[@v=$v]",
              "<r><n v=\"Mix &apos;n&apos; &quot;Match&quot;\">ok</n></r>"},
             "", "ok\n", "", 0},
    cli_case{{"--var", "eq=a=b", "-f", "$eq", USERS}, "", "a=b\n", "", 0},
    cli_case{{"--var", "p:x=1", "-f", "$p:x", USERS}, "", "1\n", "", 0},
    cli_case{{"--va", "id=u1", "//user[@id=$id]/s", USERS}, "", "s1\n", "", 0},
    cli_case{{"--var", "k=u3", "-m", "//user[@id=$k]", "s", USERS}, "", "s3\n", "", 0},
    cli_case{{"--var", "k=s", "-H", "-c", "//*[name()=$k]", USERS, "hello.xml"}, "",
             USERS + "\t3\nhello.xml\t0\n", "", 0},
    // A name that is not bound, with and without a variable set.
    cli_case{{"--var", "x=1", "$y", USERS}, "",
             "**ERROR: BAD_XPATH:Unknown variable: variable set does not contain the given "
             "name**\n",
             "", 0},
    cli_case{{"$x", USERS}, "", NO_VARIABLES + "\n", "", 0},
    cli_case{{"-c", "$x", USERS}, "", COUNT_BAD_QUERY, "", 0},
    // The trace names the binding, before OUTPUT:.
    cli_case{{"--verbose", "--var", "n=1", "-c", "//user[position() = $n]", USERS}, "",
             "INFILE=" + USERS + "\nQUERY=//user[position() = $n]\nACTION=count\nDELIM=\n"
             "FLAGS=0\nVAR=n=1\nOUTPUT:\n1\n",
             "", 0},
    // A value is a string: alone in a predicate it is true when not empty,
    // never a position.
    cli_case{{"--var", "n=1", "-c", "//user[$n]", USERS}, "", "3\n", "", 0},
    cli_case{{"--var", "1x=3", "-f", "1", USERS}, "",
             "", "Usage error: --var '1x=3': the name before '=' is not an XPath variable "
             "name.\n" + HELP_HINT, 1},
    cli_case{{"--var", "=3", "-f", "1", USERS}, "",
             "", "Usage error: --var '=3': the name before '=' is not an XPath variable "
             "name.\n" + HELP_HINT, 1},
    cli_case{{"--var", "a:=3", "-f", "1", USERS}, "",
             "", "Usage error: --var 'a:=3': the name before '=' is not an XPath variable "
             "name.\n" + HELP_HINT, 1},
    cli_case{{"--var", "novalue", "-f", "1", USERS}, "",
             "", "Usage error: --var needs NAME=VALUE, not 'novalue'.\n" + HELP_HINT, 1},
    cli_case{{"--v", "x", USERS}, "", "", "ambiguous long option --v\n" + HELP_HINT, 1}));

// The namespaces document: two prefixes for one URI, a third for another,
// an element in no namespace, and one in a default namespace with an
// attribute whose prefix is declared on an ancestor.
const char NS[] = "$DATA/namespaces.xml";
const char DC_CREATOR[] = "d=http://purl.org/dc/elements/1.1/";

std::string xmlns_error(const std::string& line) {
    return "Usage error: --xmlns " + line + "\n" + HELP_HINT;
}

// Does -N bind a prefix to a namespace URI for the name tests of the query
// and the match query, whatever prefix the document writes, while names
// whose prefix is not bound match as written?
INSTANTIATE_TEST_SUITE_P(Namespaces, CliTest, ::testing::Values(
    cli_case{{"-N", "p=urn:one", "-c", "//p:x", NS}, "", "2\n", "", 0},
    cli_case{{"-N", "p=urn:one", "-m", "//p:*", "-f", "concat(name(), \"=\", .)", NS}, "",
             "a:x=first\nb:x=second\ny=default\n", "", 0},
    cli_case{{"-N", "p=urn:one", "//p:y/@p:k", NS}, "", "v\n", "", 0},
    cli_case{{"-N", "p=urn:two", "-c", "//p:x", NS}, "", "1\n", "", 0},
    cli_case{{"-N", "q=urn:none", "-c", "//q:x", NS}, "", "0\n", "", 0},
    cli_case{{"-c", "//x", NS}, "", "1\n", "", 0},
    cli_case{{"-c", "//a:x", NS}, "", "1\n", "", 0},
    cli_case{{"-N", "a=urn:two", "//a:x", NS}, "", "third\n", "", 0},
    cli_case{{"-N", "p=urn:one", "-N", "p=urn:two", "-c", "//p:x", NS}, "", "1\n", "", 0},
    cli_case{{"-N", "atom=http://www.w3.org/2005/Atom", "-c", "//atom:entry", "feed.xml"}, "",
             "4\n", "", 0},
    cli_case{{std::string("--xmlns=") + DC_CREATOR, "-l", "//d:creator", "feed.xml"}, "",
             "Ann\nBob Lee\nCy\n", "", 0},
    cli_case{{std::string("--x=") + DC_CREATOR, "//d:creator", "feed.xml"}, "", "Ann\n", "", 0},
    // Other forms, actions and options: a separate argument, a cluster, a
    // URI holding '=', the prefix xml bound to its own URI, -H, --verbose
    // (whose trace names the binding) and -m with a bound main query.
    cli_case{{"--xmlns", DC_CREATOR, "-c", "//d:creator", "feed.xml"}, "", "3\n", "", 0},
    cli_case{{"-cNp=urn:one", "//p:x", NS}, "", "2\n", "", 0},
    cli_case{{"-N", "p=urn:a=b", "-c", "//p:e", "<r xmlns='urn:a=b'><e/></r>"}, "", "1\n", "", 0},
    cli_case{{"-N", "xml=http://www.w3.org/XML/1998/namespace", "//@xml:lang",
              "<r xml:lang='en'/>"}, "", "en\n", "", 0},
    cli_case{{"-N", "p=urn:one", "-H", "-c", "//p:x", NS, "hello.xml"}, "",
             std::string(ZELKIN_TEST_DATA) + "/namespaces.xml\t2\nhello.xml\t0\n", "", 0},
    cli_case{{"--verbose", "-N", "p=urn:one", "-c", "//p:x", "<p:x xmlns:p='urn:one'/>"}, "",
             "INFILE=<p:x xmlns:p='urn:one'/>\nQUERY=//p:x\nACTION=count\nDELIM=\nFLAGS=0\n"
             "XMLNS=p=urn:one\nOUTPUT:\n1\n",
             "", 0},
    cli_case{{"-N", "p=urn:one", "-m", "/r", "-f", "count(p:*)", NS}, "", "3.000000\n", "", 0},
    // Is each binding that cannot stand refused, whatever comes after it?
    cli_case{{"-N", "p", "-c", "//x", NS}, "", "", xmlns_error("needs PREFIX=URI, not 'p'."),
             1},
    cli_case{{"-N", "1p=urn:x", "-c", "//x", NS}, "",
             "", xmlns_error("'1p=urn:x': the prefix before '=' is not a name without a colon."),
             1},
    cli_case{{"-N", "p=", "-c", "//x", NS}, "",
             "", xmlns_error("'p=': the URI after '=' is empty."), 1},
    cli_case{{"-N", "=urn:x", "-c", "//x", NS}, "",
             "", xmlns_error("'=urn:x': the prefix before '=' is not a name without a colon."),
             1},
    cli_case{{"--xmlns", "a:b=urn:x", "-c", "//x", NS}, "",
             "", xmlns_error("'a:b=urn:x': the prefix before '=' is not a name without a colon."),
             1},
    cli_case{{"-N", "xmlns=urn:x", "-c", "//x", NS}, "",
             "", xmlns_error("'xmlns=urn:x': the prefix xmlns is reserved and cannot be bound."),
             1},
    cli_case{{"-N", "xml=urn:x", "-c", "//x", NS}, "",
             "", xmlns_error("'xml=urn:x': the prefix xml stands for "
                             "http://www.w3.org/XML/1998/namespace alone."),
             1},
    cli_case{{"-N", "p"}, "", "", xmlns_error("needs PREFIX=URI, not 'p'."), 1},
    cli_case{{"-N"}, "", "", "option requires an argument '-N'\n" + HELP_HINT, 1},
    cli_case{{"--xmlns"}, "", "", "this long option needs an argument --xmlns\n" + HELP_HINT,
             1}));

// Is a result that cannot be written reported, never lost silently?
INSTANTIATE_TEST_SUITE_P(WriteErrors, CliTest, ::testing::Values(
    cli_case{{"//b", "hello.xml"}, "", "", WRITE_FAILED, 1, "", "/dev/full"},
    cli_case{{"//b", "nofile.xml"}, "", "", WRITE_FAILED, 1, "", "/dev/full"},
    cli_case{{"-c", "//b", "hello.xml"}, "", "", WRITE_FAILED, 1, "", "/dev/full"},
    cli_case{{"--verbose", "//b", "hello.xml"}, "", "", WRITE_FAILED, 1, "", "/dev/full"},
    cli_case{{"-l", "//b", "hello.xml"}, "", "", WRITE_FAILED, 1, "", "/dev/full"},
    cli_case{{"-lz", "//b", "hello.xml"}, "", "", WRITE_FAILED, 1, "", "/dev/full"},
    cli_case{{"-h"}, "", "", WRITE_FAILED, 1, "", "/dev/full"},
    cli_case{{"-v"}, "", "", WRITE_FAILED, 1, "", "/dev/full"},
    cli_case{{"-E"}, "", "", WRITE_FAILED, 1, "", "/dev/full"},
    // Nothing is written on standard output here, so nothing more is said.
    cli_case{{}, "", "", std::string(MISSING_QUERY) + HELP_HINT, 1, "", "/dev/full"}));

// How are the query and the input settled from options and positional
// arguments, and when is that a usage error?
INSTANTIATE_TEST_SUITE_P(QueryAndInput, CliTest, ::testing::Values(
    cli_case{{}, "", "", std::string(MISSING_QUERY) + HELP_HINT, 1},
    cli_case{{"//b"}, "", "", std::string(MISSING_INPUT) + HELP_HINT, 1},
    // A missing query is reported before a missing input.
    cli_case{{"-i", "hello.xml"}, "", "", std::string(MISSING_QUERY) + HELP_HINT, 1},
    cli_case{{"-c", "-@"}, "", "", std::string(MISSING_QUERY) + HELP_HINT, 1},
    cli_case{{"-q", "//b", "-i", "hello.xml"}, "", "hello\n", "", 0},
    cli_case{{"--query=//b[2]", "--input=hello.xml"}, "", "world\n", "", 0},
    // A positional query replaces -q; hello.xml is then the query.
    cli_case{{"-q", "//b", "hello.xml"}, "", "", std::string(MISSING_INPUT) + HELP_HINT, 1},
    cli_case{{"-q", "//b", "-i", "hello.xml", "//b[2]"}, "", "world\n", "", 0},
    // -i wins over a second positional argument.
    cli_case{{"-i", "hello.xml", "//b", "nofile.xml"}, "", "hello\n", "", 0},
    // Empty values count as given.
    cli_case{{"-q", "", "-i", "hello.xml"}, "", BAD_NODE_TEST + "\n",
             "", 0},
    cli_case{{"--input=", "//b"}, "", std::string(NOT_FOUND) + "\n", "", 0},
    // Options stop at the query: what follows is positional.
    cli_case{{"//b", "hello.xml", "-h"}, "", "hello\n", "", 0},
    cli_case{{"//b", "hello.xml", "extra", "-x"}, "", "hello\n", "", 0},
    cli_case{{"//b", "-h"}, "", std::string(NOT_FOUND) + "\n", "", 0},
    // "--" ends the options, and so does a dash inside a cluster.
    cli_case{{"--", "-x", "hello.xml"}, "", std::string(NOT_NODE_SET) + "\n", "", 0},
    cli_case{{"-f", "--", "-1", "hello.xml"}, "", "-1.000000\n", "", 0},
    cli_case{{"-c-b", "hello.xml"}, "", COUNT_BAD_QUERY, "", 0}));

// Do option errors print the scanner's line and the help hint, status 1,
// and does the first of help, version, examples or an error win?
INSTANTIATE_TEST_SUITE_P(OptionErrors, CliTest, ::testing::Values(
    cli_case{{"-x"}, "", "", "illegal option '-x'\n" + HELP_HINT, 1},
    cli_case{{"-x", "//b", "hello.xml"}, "", "", "illegal option '-x'\n" + HELP_HINT, 1},
    cli_case{{"-x", "-h"}, "", "", "illegal option '-x'\n" + HELP_HINT, 1},
    cli_case{{"-", "//b", "hello.xml"}, "", "", "illegal option '-'\n" + HELP_HINT, 1},
    cli_case{{"-\xC3\xA9", "//b", "hello.xml"}, "", "",
             "illegal option '-\xC3'\n" + HELP_HINT, 1},
    cli_case{{"-c", "-d"}, "", "", "option requires an argument '-d'\n" + HELP_HINT, 1},
    cli_case{{"--foo", "//b", "hello.xml"}, "", "",
             "illegal long option --foo\n" + HELP_HINT, 1},
    cli_case{{"--ver"}, "", "", "ambiguous long option --ver\n" + HELP_HINT, 1},
    cli_case{{"--delim"}, "", "",
             "this long option needs an argument --delim\n" + HELP_HINT, 1},
    cli_case{{"--count=5", "//b", "hello.xml"}, "", "",
             "this long option does not take an argument --count=5\n" + HELP_HINT, 1}));

// Are help and examples printed byte for byte, at once, with status 0?
INSTANTIATE_TEST_SUITE_P(HelpAndExamples, CliTest, ::testing::Values(
    cli_case{{"-h"}, "", HELP, "", 0},
    cli_case{{"--help"}, "", HELP, "", 0},
    cli_case{{"--he", "//b", "hello.xml"}, "", HELP, "", 0},
    cli_case{{"-h", "-x"}, "", HELP, "", 0},
    cli_case{{"-ch", "--foo"}, "", HELP, "", 0},
    cli_case{{"-h", "-E"}, "", HELP, "", 0},
    cli_case{{"-E"}, "", EXAMPLES, "", 0},
    cli_case{{"--examples"}, "", EXAMPLES, "", 0},
    cli_case{{"--e", "-h"}, "", EXAMPLES, "", 0}));

// Does --full-query print every kind of XPath value?
INSTANTIATE_TEST_SUITE_P(FullQuery, CliTest, ::testing::Values(
    cli_case{{"-f", "-r", "//b", "hello.xml"}, "", "<b foo=\"baz\">hello</b><b>world</b>\n", "",
             0},
    cli_case{{"-f", "/a", "hello.xml"}, "",
             "<a>\n\t<b foo=\"baz\">hello</b>\n\t<b>world</b>\n</a>\n\n", "", 0},
    // A relative path is read from the document node.
    cli_case{{"-f", "-r", "a", "hello.xml"}, "", "<a><b foo=\"baz\">hello</b><b>world</b></a>\n",
             "", 0},
    cli_case{{"-f", "//@*", "<a x='1' y='2'/>"}, "", "x=\"1\"\ny=\"2\"\n\n", "", 0},
    cli_case{{"-f", "-r", "//@*", "<a x='1' y='2'/>"}, "", "x=\"1\"y=\"2\"\n", "", 0},
    // Attribute values are written as they are, without escaping.
    cli_case{{"-f", "//@x", "<a x='a&quot;b&lt;'/>"}, "", "x=\"a\"b<\"\n\n", "", 0},
    // Text nodes get no line feed and no separator.
    cli_case{{"-f", "//b/text()", "hello.xml"}, "", "helloworld\n", "", 0},
    cli_case{{"-f", "-r", "//b/text()", "hello.xml"}, "", "helloworld\n", "", 0},
    cli_case{{"-f", "//c", "hello.xml"}, "", "\n", "", 0},
    cli_case{{"-f", "count(//b)", "hello.xml"}, "", "2.000000\n", "", 0},
    cli_case{{"-f", "1 div 3", "hello.xml"}, "", "0.333333\n", "", 0},
    cli_case{{"-f", "2 div 3", "hello.xml"}, "", "0.666667\n", "", 0},
    cli_case{{"-f", "--", "-1.25", "hello.xml"}, "", "-1.250000\n", "", 0},
    cli_case{{"-f", "--", "-0", "hello.xml"}, "", "-0.000000\n", "", 0},
    cli_case{{"-f", "--", "-0.0000004", "hello.xml"}, "", "-0.000000\n", "", 0},
    cli_case{{"-f", "1234567.891", "hello.xml"}, "", "1234567.891000\n", "", 0},
    cli_case{{"-f", "100000000000000000000", "hello.xml"}, "",
             "100000000000000000000.000000\n", "", 0},
    cli_case{{"-f", "string(//b[2])", "hello.xml"}, "", "world\n", "", 0},
    cli_case{{"-f", "name(/*)", "hello.xml"}, "", "a\n", "", 0},
    cli_case{{"-f", "string(//c)", "hello.xml"}, "", "\n", "", 0},
    cli_case{{"-f", "count(//b) = 2", "hello.xml"}, "", "true\n", "", 0},
    cli_case{{"-f", "boolean(//c)", "hello.xml"}, "", "false\n", "", 0},
    cli_case{{"-f", "$x", "hello.xml"}, "", std::string(NO_VARIABLES) + "\n", "", 0},
    cli_case{{"-f", "", "hello.xml"}, "", BAD_NODE_TEST + "\n", "",
             0}));

// Does --asciify write every character from U+007F up as a reference, stop
// at malformed UTF-8, and leave error texts and counts alone?
// Do XPath's string functions count characters, not bytes, in every
// language?
INSTANTIATE_TEST_SUITE_P(Characters, CliTest, ::testing::Values(
    cli_case{{"-f", "string-length(\"日本語\")", "<a/>"}, "", "3.000000\n", "", 0},
    cli_case{{"-f", "string-length(\"😀é\")", "<a/>"}, "", "2.000000\n", "", 0},
    cli_case{{"-f", "substring(\"日本語abc\", 2, 2)", "<a/>"}, "", "本語\n", "", 0},
    cli_case{{"-f", "substring(\"日本語\", 0, 3)", "<a/>"}, "", "日本\n", "", 0},
    cli_case{{"-f", "substring(\"😀x\", 2)", "<a/>"}, "", "x\n", "", 0},
    cli_case{{"-f", "substring(\"12345\", 1.5, 2.6)", "<a/>"}, "", "234\n", "", 0},
    cli_case{{"-f", "translate('日本の東京', '東', '西')", "<a/>"}, "", "日本の西京\n", "", 0},
    cli_case{{"-f", "translate('abc', 'ab', 'áé')", "<a/>"}, "", "áéc\n", "", 0},
    cli_case{{"-f", "translate('Ärger', 'ÄÖÜ', 'äöü')", "<a/>"}, "", "ärger\n", "", 0},
    cli_case{{"-f", "translate('aé', 'é', '')", "<a/>"}, "", "a\n", "", 0},
    cli_case{{"-f", "translate('bar', 'ab', 'AB')", "<a/>"}, "", "BAr\n", "", 0},
    // Rows that once pinned pugixml's byte counting.
    cli_case{{"-f", "string-length('\xC3\xA9t\xC3\xA9')", "<a/>"}, "", "3.000000\n", "", 0},
    cli_case{{"-f", "substring('\xC3\xA9t\xC3\xA9',2,1)", "<a/>"}, "", "t\n", "", 0},
    cli_case{{"-a", "-f", "substring('\xC3\xA9t\xC3\xA9',3)", "<a/>"}, "", "&#xE9;\n", "", 0},
    cli_case{{"-f", "translate('abc','b','\xC3\xA9')", "<a/>"}, "", "a\xC3\xA9" "c\n", "", 0},
    // U+0939 and U+D55C: leads E0 and ED, whose second byte has a narrower range.
    cli_case{{"-f", "string-length('\xE0\xA4\xB9\xED\x95\x9C')", "<a/>"}, "", "2.000000\n", "", 0},
    cli_case{{"-f", "substring('\xE0\xA4\xB9\xED\x95\x9Cx',2,1)", "<a/>"}, "", "\xED\x95\x9C\n", "",
             0},
    // Under -a a translated text is still well-formed, so it is escaped.
    cli_case{{"-a", "-f", "translate('日本の東京', '東', '西')", "<a/>"}, "",
             "&#x65E5;&#x672C;&#x306E;&#x897F;&#x4EAC;\n", "", 0},
    cli_case{{"-a", "-m", "//b", "-f", "substring(., 2, 1)", "<a><b>日本</b><b>Åx</b></a>"}, "",
             "&#x672C;\nx\n", "", 0}));

// Do the searches take whole characters only, as the string functions count
// them: a stray 0x97 is not found inside U+65E5 (E6 97 A5)?
INSTANTIATE_TEST_SUITE_P(CharacterSearches, CliTest, ::testing::Values(
    cli_case{{"-f", "contains(//t, //n)", "$GEN/stray-byte.xml"}, "", "false\n", "", 0},
    cli_case{{"-f", "substring-before(//t, //n)", "$GEN/stray-byte.xml"}, "", "\n", "", 0},
    cli_case{{"-f", "substring-after(//t, //n)", "$GEN/stray-byte.xml"}, "", "\n", "", 0},
    cli_case{{"-f", "starts-with(//t, //m)", "$GEN/stray-byte.xml"}, "", "false\n", "", 0},
    cli_case{{"-f", "substring-after(//u, //n)", "$GEN/stray-byte.xml"}, "", "\xE6\x97\xA5\n",
             "", 0},
    cli_case{{"-f", "substring-before(//u, //n)", "$GEN/stray-byte.xml"}, "", "\xE6\x97\xA5\n",
             "", 0},
    cli_case{{"-c", "//*[contains(., '\xE6\x97\xA5')]", "$GEN/stray-byte.xml"}, "", "3\n", "",
             0}));

// Is whitespace-only text kept where the document asks with
// xml:space="preserve", and everywhere under -k (--keep-space, --k), in a
// count too, but not under -t, which drops what trimming empties?
INSTANTIATE_TEST_SUITE_P(KeepSpace, CliTest, ::testing::Values(
    cli_case{{"-f", "string(//p)", "<p xml:space=\"preserve\"><b>a</b> <b>b</b></p>"}, "",
             "a b\n", "", 0},
    cli_case{{"-k", "-f", "string(//p)", "<p><b>a</b> <b>b</b></p>"}, "", "a b\n", "", 0},
    cli_case{{"-f", "string(//p)", "<p><b>a</b> <b>b</b></p>"}, "", "ab\n", "", 0},
    cli_case{{"--keep-space", "-f", "string(//p)", "<p><b>a</b> <b>b</b></p>"}, "", "a b\n", "",
             0},
    cli_case{{"--k", "-f", "string(//p)", "<p><b>a</b> <b>b</b></p>"}, "", "a b\n", "", 0},
    cli_case{{"-kt", "-f", "string(//p)", "<p><b>a</b> <b>b</b></p>"}, "", "ab\n", "", 0},
    cli_case{{"-t", "-f", "string(//p)", "<p xml:space=\"preserve\"><b>a</b> <b>b</b></p>"}, "",
             "ab\n", "", 0},
    cli_case{{"-c", "//text()", "<p><b>a</b> <b>b</b></p>"}, "", "2\n", "", 0},
    cli_case{{"-k", "-c", "//text()", "<p><b>a</b> <b>b</b></p>"}, "", "3\n", "", 0},
    cli_case{{"-k", "-t", "-c", "//text()", "<p><b>a</b> <b>b</b></p>"}, "", "3\n", "", 0},
    cli_case{{"-c", "//text()", "<p xml:space=\"preserve\"><b>a</b> <b>b</b></p>"}, "", "3\n",
             "", 0},
    cli_case{{"-k", "-l", "//text()", "<p><b>a</b>\n<b>b</b></p>"}, "", "a\n\n\nb\n", "", 0},
    cli_case{{"-k", "-r", "-f", "/", "<p> <b>a</b> </p>"}, "", "<p> <b>a</b> </p>\n", "", 0},
    // -k acts on XML alone: a page's tree is as its parser makes it.
    cli_case{{"-p", "html", "-k", "-t", "-f", "string(//p)", "<p><b>a</b> <b>b</b></p>"}, "",
             on_platform("ab\n", "**ERROR:This zelkin reads no HTML: it was built without an "
                                  "HTML parser**\n"),
             "", 0}));

// Is a character reference that names no character a load error, which
// --verbose places at the reference, in text and in an attribute value?
INSTANTIATE_TEST_SUITE_P(CharacterReferences, CliTest, ::testing::Values(
    cli_case{{"-f", "string(//p)", "<p>a&#0;b</p>"}, "", BAD_CHAR_REFERENCE + "\n", "", 0},
    cli_case{{"-f", "string(//p)", "<p>a&#xD800;b</p>"}, "", BAD_CHAR_REFERENCE + "\n", "", 0},
    cli_case{{"-f", "string(//p)", "<p>a&#x110000;b</p>"}, "", BAD_CHAR_REFERENCE + "\n", "", 0},
    cli_case{{"-c", "//p", "<p>a&#1114112;b</p>"}, "", COUNT_LOAD_ERROR, "", 0},
    cli_case{{"--verbose", "//p", "<r>\n<p>caf\xC3\xA9&#0;</p></r>"}, "",
             trace("<r>\n<p>caf\xC3\xA9&#0;</p></r>", "//p") + BAD_CHAR_REFERENCE + "\n",
             "zelkin: (argument):2:8: Invalid character reference\n<p>caf\xC3\xA9&#0;</p></r>\n"
             "       ^\n",
             0},
    cli_case{{"--verbose", "-c", "//p", "<p x='&#x41;&#xDFFF;'/>"}, "",
             trace("<p x='&#x41;&#xDFFF;'/>", "//p", "count") + COUNT_LOAD_ERROR,
             "zelkin: (argument):1:13: Invalid character reference\n<p x='&#x41;&#xDFFF;'/>\n"
             "            ^\n",
             0},
    cli_case{{"-f", "string(//p)", "<p>&#x10FFFF;</p>"}, "", "\xF4\x8F\xBF\xBF\n", "", 0}));

// Does -a under -l and -m answer each record alone?
INSTANTIATE_TEST_SUITE_P(AsciifyRecords, CliTest, ::testing::Values(
    cli_case{{"-a", "-l", "//v", "$GEN/bad-utf8-middle.xml"}, "",
             "a\nb" + MALFORMED_UTF8 + "\nc\n", "", 0},
    cli_case{{"-a", "-m", "//v", "-f", "string(.)", "$GEN/bad-utf8-middle.xml"}, "",
             "a\nb" + MALFORMED_UTF8 + "\nc\n", "", 0},
    cli_case{{"-a", "-m", "//v", ".", "$GEN/bad-utf8-middle.xml"}, "",
             "a\nb" + MALFORMED_UTF8 + "\nc\n", "", 0},
    // get-text of the same value alone.
    cli_case{{"-a", "//v[2]", "$GEN/bad-utf8-middle.xml"}, "", "b" + MALFORMED_UTF8 + "\n", "",
             0}));

INSTANTIATE_TEST_SUITE_P(Asciify, CliTest, ::testing::Values(
    cli_case{{"-a", "//b", "<a><b>caf\xC3\xA9</b></a>"}, "", "caf&#xE9;\n", "", 0},
    cli_case{{"--asciify", "//@x", "<a x='\xE2\x82\xAC'/>"}, "", "&#x20AC;\n", "", 0},
    cli_case{{"-a", "/a", "<a>\xF0\x9F\x98\x80</a>"}, "", "&#x1F600;\n", "", 0},
    cli_case{{"-a", "/a", "<a>\x7F~</a>"}, "", "&#x7F;~\n", "", 0},
    cli_case{{"-a", "/a", "<a>a&amp;b &lt;</a>"}, "", "a&b <\n", "", 0},
    // Names and values in printed XML alike.
    cli_case{{"-a", "-f", "//*", "<\xC3\xA9 x='\xC3\xBC'>\xE2\x82\xAC</\xC3\xA9>"}, "",
             "<&#xE9; x=\"&#xFC;\">&#x20AC;</&#xE9;>\n\n", "", 0},
    cli_case{{"-a", "-f", "-r", "/*", "<\xC3\xA9><\xC3\xB6>\xE2\x82\xAC</\xC3\xB6></\xC3\xA9>"},
             "", "<&#xE9;><&#xF6;>&#x20AC;</&#xF6;></&#xE9;>\n", "", 0},
    cli_case{{"-a", "-f", "//@*", "<a \xC3\xA9='\xC3\xBC'/>"}, "", "&#xE9;=\"&#xFC;\"\n\n", "",
             0},
    // Malformed UTF-8 in a file: the text before it, then the error.
    cli_case{{"//b", "$GEN/bad-utf8.xml"}, "", "ok\xFF rest\n", "", 0},
    cli_case{{"-a", "//b", "$GEN/bad-utf8.xml"}, "", "ok" + std::string(MALFORMED_UTF8) + "\n", "",
             0},
    cli_case{{"-a", "-d", "[]", "//b", "$GEN/bad-utf8.xml"}, "",
             "[ok" + std::string(MALFORMED_UTF8) + "]\n", "", 0},
    cli_case{{"-a", "-f", "/a", "$GEN/bad-utf8.xml"}, "",
             "<a>\n\t<b>ok" + std::string(MALFORMED_UTF8) + "\n", "", 0},
    cli_case{{"-a", "//b", "$GEN/cut-utf8.xml"}, "", "caf" + std::string(MALFORMED_UTF8) + "\n", "",
             0},
    cli_case{{"-a", "-f", "//@x", "$GEN/overlong-utf8.xml"}, "",
             "x=\"y" + std::string(MALFORMED_UTF8) + "\n", "", 0},
    // Only the result is checked, not the rest of the document.
    cli_case{{"-a", "//c", "$GEN/bad-utf8.xml"}, "", "\n", "", 0},
    // Error texts are never escaped, and counts never are.
    cli_case{{"-a", "$x", "$GEN/bad-utf8.xml"}, "", std::string(NO_VARIABLES) + "\n", "", 0},
    cli_case{{"-a", "//b", "<a><b>\xFF</b>"}, "", MISMATCH + "\n", "", 0},
    cli_case{{"-a", "-c", "//b", "$GEN/bad-utf8.xml"}, "", "1\n", "", 0}));

// A pipe named by path is a POSIX matter: the Windows build keeps the read
// error for it, and wine has no /dev/fd to test it with.
class PipeByPath : public ::testing::TestWithParam<cli_case> {};

TEST_P(PipeByPath, PrintsExactly) {
    if (testing_windows_build())
        GTEST_SKIP() << "pipes named by path are read on POSIX systems only";
    expect_prints_exactly(GetParam());
}

const std::string UTF16_E_ACUTE = bytes("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0");

// tests/data/encoding_windows1252.xml, for standard input.
const std::string WINDOWS_1252_DOCUMENT =
    "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<p note=\"na\xEFve\">caf\xE9 \x80 "
    "price</p>\n";

// Is a pipe named by path read once, whole, with its bytes always the
// document: through <(...) ($PIPE) and /dev/stdin, for every action?
INSTANTIATE_TEST_SUITE_P(Pipes, PipeByPath, ::testing::Values(
    cli_case{{"//b", "$PIPE"}, "", "hello\n", "", 0, "", "", HELLO},
    cli_case{{"-f", "//b", "$PIPE"}, "", "<b foo=\"baz\">hello</b>\n<b>world</b>\n\n", "", 0,
             "", "", HELLO},
    cli_case{{"-c", "//b", "$PIPE"}, "", "2\n", "", 0, "", "", HELLO},
    cli_case{{"-l", "//b", "$PIPE"}, "", "hello\nworld\n", "", 0, "", "", HELLO},
    cli_case{{"-p", "html", "-l", "//p", "$PIPE"}, "", "a\nb\n", "", 0, "", "", "<p>a<p>b"},
    cli_case{{"//b", "/dev/stdin"}, HELLO, "hello\n", "", 0},
    cli_case{{"-f", "-r", "/a", "/dev/stdin"}, HELLO,
             "<a><b foo=\"baz\">hello</b><b>world</b></a>\n", "", 0},
    cli_case{{"-c", "-i", "/dev/stdin", "//b"}, HELLO, "2\n", "", 0},
    cli_case{{"--verbose", "-c", "//b", "/dev/stdin"}, HELLO,
             "INFILE=/dev/stdin\nQUERY=//b\nACTION=count\nDELIM=\nFLAGS=0\nOUTPUT:\n2\n", "",
             0},
    // A pipe is read once: its fault is placed in a copy kept under --verbose.
    cli_case{{"--verbose", "-c", "//b", "/dev/stdin"}, "<a>\n  <b>x</c>\n</a>\n",
             "INFILE=/dev/stdin\nQUERY=//b\nACTION=count\nDELIM=\nFLAGS=0\nOUTPUT:\n" +
                 COUNT_LOAD_ERROR,
             "zelkin: /dev/stdin:2:9: Start-end tags mismatch\n  <b>x</c>\n        ^\n", 0},
    cli_case{{"--verbose", "/a", "/dev/stdin"},
             bytes("\xFF\xFE<\0a\0>\0\n\0\xE9\0<\0/\0b\0>\0"),
             "INFILE=/dev/stdin\nQUERY=/a\nACTION=get-text\nDELIM=\nFLAGS=0\nOUTPUT:\n" + MISMATCH +
                 "\n",
             "zelkin: /dev/stdin:2:4: Start-end tags mismatch\n\xC3\xA9</b>\n   ^\n", 0},
    cli_case{{"--verbose", "//p", "/dev/stdin"},
             "<?xml version='1.0' encoding='windows-1252'?><p>\x80\x81</p>",
             "INFILE=/dev/stdin\nQUERY=//p\nACTION=get-text\nDELIM=\nFLAGS=0\nOUTPUT:\n" +
                 INVALID_IN_DECLARED_ENCODING + "\n",
             "zelkin: /dev/stdin: windows-1252, byte offset 49: Invalid byte sequence for the "
             "document's declared encoding\n",
             0},
    cli_case{{"--verbose", "//b", "/dev/zero"}, "",
             "INFILE=/dev/zero\nQUERY=//b\nACTION=get-text\nDELIM=\nFLAGS=0\nOUTPUT:\n" + IO_ERROR +
                 "\n",
             "zelkin: /dev/zero: Not a regular file, pipe or socket\n", 0},
    // Larger than a pipe holds at once, so read in many pieces.
    cli_case{{"//c", "/dev/stdin"}, document_of_size(50000, 300000), "last\n", "", 0},
    cli_case{{"-c", "//b", "$PIPE"}, "", "50000\n", "", 0, "", "",
             document_of_size(50000, 300000)},
    // UTF-16 holds NUL bytes: the whole of it is read, and its encoding
    // detected, for a count too (unlike XML text given to -@).
    cli_case{{"/a", "$PIPE"}, "", "\xC3\xA9\n", "", 0, "", "", UTF16_E_ACUTE},
    cli_case{{"-a", "-f", "/a", "/dev/stdin"}, UTF16_E_ACUTE, "<a>&#xE9;</a>\n\n", "", 0},
    cli_case{{"-c", "//a[.='\xC3\xA9']", "/dev/stdin"}, UTF16_E_ACUTE, "1\n", "", 0},
    cli_case{{"-c", "//a[.='\xC3\xA9']", "$PIPE"}, "", "1\n", "", 0, "", "", UTF16_E_ACUTE},
    // Without a '<' the bytes are still the document, never a file name.
    cli_case{{"//b", "$PIPE"}, "", NO_ELEMENT + "\n", "", 0, "", "", "hello.xml"},
    cli_case{{"-f", "//b", "/dev/stdin"}, "hello.xml", NO_ELEMENT + "\n", "", 0},
    cli_case{{"-c", "//b", "/dev/stdin"}, "hello.xml", COUNT_LOAD_ERROR, "", 0},
    // A pipe that ends at once is an empty document, as an empty file is.
    cli_case{{"//b", "$PIPE"}, "", NO_ELEMENT + "\n", "", 0, "", "", ""},
    cli_case{{"//b", "/dev/stdin"}, "", NO_ELEMENT + "\n", "", 0},
    cli_case{{"-c", "//b", "/dev/stdin"}, "", COUNT_LOAD_ERROR, "", 0},
    cli_case{{"//b", "$PIPE"}, "", MISMATCH + "\n", "", 0, "", "", "<a><b>x</a>"},
    // A legacy encoding is converted as in a file, for a count too.
    cli_case{{"/a", "$PIPE"}, "", "caf\xC3\xA9 \xE2\x82\xAC\n", "", 0, "", "",
             "<?xml version='1.0' encoding='windows-1252'?><a>caf\xE9 \x80</a>"},
    cli_case{{"-c", "//p[.='caf\xC3\xA9 \xE2\x82\xAC price']", "/dev/stdin"},
             WINDOWS_1252_DOCUMENT, "1\n", "", 0},
    cli_case{{"-a", "-l", "//@note", "/dev/stdin"}, WINDOWS_1252_DOCUMENT, "na&#xEF;ve\n", "",
             0},
    // Standard input that is a file, named /dev/stdin, is the file.
    cli_case{{"//b[2]", "/dev/stdin"}, "", "world\n", "", 0,
             std::string(ZELKIN_EXAMPLES) + "/hello.xml"},
    // "-" is a file name like any other.
    cli_case{{"//b", "-"}, HELLO, NOT_FOUND + "\n", "", 0},
    // Devices other than pipes are refused at once: they never end.
    cli_case{{"//b", "/dev/zero"}, "", IO_ERROR + "\n", "", 0},
    cli_case{{"-c", "//b", "/dev/zero"}, "", COUNT_LOAD_ERROR, "", 0},
    cli_case{{"-f", "//b", "/dev/urandom"}, "", IO_ERROR + "\n", "", 0}));

// The answer of an HTML row: the page's where the program parses HTML;
// on Windows, which has no HTML parser, the load error that says so.
const std::string NO_HTML =
    "**ERROR:This zelkin reads no HTML: it was built without an HTML parser**\n";
std::string html_answer(const std::string& answer) {
    return on_platform(answer, NO_HTML);
}
std::string html_count(const std::string& count) {
    return on_platform(count, COUNT_LOAD_ERROR);
}

const char PAGE[] = "<title>T</title><p>a<p>b";

// Does the trace say PARSE=html, only for -p html, and are a page's load
// errors explained (a page never fails to parse, but its file may not be
// read, and on Windows every page is an error)?
INSTANTIATE_TEST_SUITE_P(VerboseHtml, CliTest, ::testing::Values(
    cli_case{{"--verbose", "-p", "html", "-c", "//p", PAGE}, "",
             trace(PAGE, "//p", "count", "PARSE=html\n") + html_count("2\n"),
             on_platform("", "zelkin: (argument): This zelkin reads no HTML: it was built "
                             "without an HTML parser\n"),
             0},
    cli_case{{"--verbose", "-p", "html", "//p", "nope.html"}, "",
             trace("nope.html", "//p", "get-text", "PARSE=html\n") +
                 on_platform(NOT_FOUND + "\n", NO_HTML),
             on_platform("zelkin: nope.html: No such file or directory\n",
                         "zelkin: nope.html: This zelkin reads no HTML: it was built without an "
                         "HTML parser\n"),
             0},
    cli_case{{"--verbose", "-p", "html", "-H", "-c", "//p", ".", "/dev/null"}, "",
             trace(".", "//p", "count", "PARSE=html\nWITH-FILENAME=1\n") + ".\t" +
                 COUNT_LOAD_ERROR +
                 trace("/dev/null", "//p", "count", "PARSE=html\nWITH-FILENAME=1\n") +
                 "/dev/null\t" + COUNT_LOAD_ERROR,
             on_platform("zelkin: .: Is a directory\nzelkin: /dev/null: Not a regular file, pipe "
                         "or socket\n",
                         "zelkin: .: This zelkin reads no HTML: it was built without an HTML "
                         "parser\nzelkin: /dev/null: This zelkin reads no HTML: it was built "
                         "without an HTML parser\n"),
             0},
    cli_case{{"--verbose", "-p", "xml", "-c", "//p", "<p/>"}, "", trace("<p/>", "//p", "count") +
             "1\n", "", 0}));

// Does -p html read a page as browsers do, from every kind of input and
// under every action, while XML stays the default?
INSTANTIATE_TEST_SUITE_P(Html, CliTest, ::testing::Values(
    cli_case{{"-p", "html", "//title", PAGE}, "", html_answer("T\n"), "", 0},
    cli_case{{"-p", "html", "-c", "//p", PAGE}, "", html_count("2\n"), "", 0},
    cli_case{{"--parse=html", "-l", "//li", "<ul><li>one<li>two</ul>"}, "",
             html_answer("one\ntwo\n"), "", 0},
    cli_case{{"--parse=html", "//script", "<script>if (a < b) x()</script>"}, "",
             html_answer("if (a < b) x()\n"), "", 0},
    cli_case{{"--parse=html", "//p", "<p>caf&eacute; &amp; &copy;</p>"}, "",
             html_answer("caf\xC3\xA9 & \xC2\xA9\n"), "", 0},
    cli_case{{"--parse=html", "-c", "/html/body/table/tbody/tr/td", "<table><tr><td>1</table>"},
             "", html_count("1\n"), "", 0},
    cli_case{{"--parse=html", "//a/@href", "<a href=/x>y</a>"}, "", html_answer("/x\n"), "", 0},
    cli_case{{"--parse=html", "-c", "//br", "<p>a<br>b<br/>c</p>"}, "", html_count("2\n"), "",
             0},
    // The first of two attributes of one name wins.
    cli_case{{"--parse=html", "//a/@x", "<a x=1 x=2>y</a>"}, "", html_answer("1\n"), "", 0},
    // Every input form: a file, standard input's text, a stream by path.
    cli_case{{"-p", "html", "//title", "$DATA/page.html"}, "", html_answer("Links\n"), "", 0},
    cli_case{{"--parse=html", "-@", "//p"}, "<p>hi", html_answer("hi\n"), "", 0},
    cli_case{{"-p", "html", "-c", "//p", "/dev/stdin"}, PAGE, html_count("2\n"), "", 0},
    cli_case{{"-p", "html", "-H", "-c", "//a", "$DATA/page.html", PAGE}, "",
             on_platform(std::string(ZELKIN_TEST_DATA) + "/page.html\t3\n" + PAGE + "\t0\n",
                         std::string(ZELKIN_TEST_DATA) + "/page.html\t" + COUNT_LOAD_ERROR +
                             PAGE + "\t" + COUNT_LOAD_ERROR),
             "", 0},
    // Every action and option: list, full query, -a, -t, -m, --var, -d.
    cli_case{{"-p", "html", "-l", "//a/@href", "$DATA/page.html"}, "",
             html_answer("/one\nhttps://example.org/two?a=1&b=2\n#three\n"), "", 0},
    cli_case{{"-p", "html", "-f", "-r", "/", "<!DOCTYPE html><p>x<!-- note -->"}, "",
             html_answer("<html xmlns=\"http://www.w3.org/1999/xhtml\"><head/><body><p>x</p>"
                         "</body></html>\n"),
             "", 0},
    cli_case{{"-p", "html", "-a", "//p", "<p>caf&eacute;"}, "", html_answer("caf&#xE9;\n"), "",
             0},
    cli_case{{"-p", "html", "-t", "//p", "<p>  a  b  </p>"}, "", html_answer("a  b\n"), "", 0},
    cli_case{{"-p", "html", "-t", "//p/@class", "<p class='  x   y '>"}, "",
             html_answer("x y\n"), "", 0},
    cli_case{{"-p", "html", "//p/@class", "<p class='  x   y '>"}, "",
             html_answer("  x   y \n"), "", 0},
    cli_case{{"-p", "html", "-m", "//li", "-f", "concat(position(), ':', .)",
              "<ul><li>a<li>b</ul>"},
             "", html_answer("1:a\n2:b\n"), "", 0},
    cli_case{{"-p", "html", "--var", "n=2", "-d[]", "//li[number($n)]", "<ul><li>a<li>b</ul>"},
             "", on_platform("[b]\n", "[" + NO_HTML.substr(0, NO_HTML.size() - 1) + "]\n"), "",
             0},
    // Names as the DOM has them: SVG's own case, and the prefixes of
    // xlink and xmlns attributes.
    cli_case{{"-p", "html", "-f", "-r", "//svg",
              "<svg viewbox='0 0 1 1'><lineargradient/><foreignobject/></svg>"},
             "",
             html_answer("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 1 1\">"
                         "<linearGradient/><foreignObject/></svg>\n"),
             "", 0},
    cli_case{{"-p", "html", "//@xlink:href", "<svg><a xlink:href=#x></a></svg>"}, "",
             html_answer("#x\n"), "", 0},
    cli_case{{"-p", "html", "-c", "//*[name()='DIV' or name()='Div']", "<DIV></Div>"}, "",
             html_count("0\n"), "", 0},
    // Comments and the doctype are dropped; template contents and CDATA
    // sections of SVG are kept.
    cli_case{{"-p", "html", "-c", "//comment()", "<!DOCTYPE html><!--a--><p>x<!--b--></p>"},
             "", html_count("0\n"), "", 0},
    cli_case{{"-p", "html", "-c", "//template/p", "<template><p>x</p></template>"}, "",
             html_count("1\n"), "", 0},
    cli_case{{"-p", "html", "//svg", "<svg><![CDATA[a<b]]></svg>"}, "", html_answer("a<b\n"),
             "", 0},
    // XML stays the default, and --parse=xml asks for it.
    cli_case{{"//p", "<p>a<br>b</p>"}, "", "**ERROR:Start-end tags mismatch**\n", "", 0},
    cli_case{{"--parse=xml", "//p", "<p>a<br>b</p>"}, "",
             "**ERROR:Start-end tags mismatch**\n", "", 0},
    cli_case{{"-p", "html", "-p", "xml", "//p", "<p>a<br>b</p>"}, "",
             "**ERROR:Start-end tags mismatch**\n", "", 0},
    cli_case{{"--parse=xml", "-p", "html", "-c", "//p", PAGE}, "", html_count("2\n"), "", 0},
    // Every form of the option: attached, abbreviated, as its own argument.
    cli_case{{"-phtml", "//title", PAGE}, "", html_answer("T\n"), "", 0},
    cli_case{{"--p=html", "//title", PAGE}, "", html_answer("T\n"), "", 0},
    cli_case{{"--pars", "html", "//title", PAGE}, "", html_answer("T\n"), "", 0},
    // Load errors are the XML load's.
    cli_case{{"-p", "html", "//p", "missing.html"}, "", html_answer(NOT_FOUND + "\n"), "", 0},
    cli_case{{"-p", "html", "-c", "//p", "missing.html"}, "", COUNT_LOAD_ERROR, "", 0}));

// Is a page's text what the browser's tree holds, whitespace alone too,
// wherever tree construction puts it, and does -t trim it as it trims XML?
INSTANTIATE_TEST_SUITE_P(HtmlText, CliTest, ::testing::Values(
    cli_case{{"-p", "html", "-f", "string(//p)", "<p><b>Hello</b> <i>world</i></p>"}, "",
             html_answer("Hello world\n"), "", 0},
    cli_case{{"-p", "html", "-f", "string(//pre)", "<pre><b>a</b>\n<b>b</b></pre>"}, "",
             html_answer("a\nb\n"), "", 0},
    cli_case{{"-p", "html", "-d", "[]", "//textarea", "<textarea>  </textarea>"}, "",
             on_platform("[  ]\n", "[" + NO_HTML.substr(0, NO_HTML.size() - 1) + "]\n"), "", 0},
    cli_case{{"-p", "html", "-t", "-f", "string(//p)", "<p> <b>x</b> </p>"}, "",
             html_answer("x\n"), "", 0},
    // Beside a comment, in script and style, between the page's elements.
    cli_case{{"-p", "html", "-f", "concat('[', //p, '][', //script, '][', //style, ']')",
              "<p>a<!--c--> </p><script> </script><style>\t</style>"},
             "", html_answer("[a ][ ][\t]\n"), "", 0},
    cli_case{{"-p", "html", "-c", "//body/text()", "<p>x</p> <p>y</p>"}, "",
             html_count("1\n"), "", 0},
    // Trimming drops what it empties, and counts without it keep it.
    cli_case{{"-p", "html", "-t", "-l", "//body/text()", "<p>x</p> <p>y</p>\nz"}, "",
             html_answer("z\n"), "", 0},
    // A NUL in SVG's whitespace, which Gumbo calls whitespace, is U+FFFD.
    cli_case{{"-p", "html", "-f", "string(//svg)", "$GEN/svg-nul.html"}, "",
             html_answer("\xEF\xBF\xBD\n"), "", 0}));

// Is every element in the namespace a browser gives it, found by its URI,
// while names as written still match?
INSTANTIATE_TEST_SUITE_P(HtmlNamespaces, CliTest, ::testing::Values(
    cli_case{{"-p", "html", "-N", "h=http://www.w3.org/1999/xhtml", "-c", "//h:title",
              "<title>P</title><svg><title>i</title></svg>"},
             "", html_count("1\n"), "", 0},
    cli_case{{"-p", "html", "-N", "s=http://www.w3.org/2000/svg", "-c", "//s:title",
              "<title>P</title><svg><title>i</title></svg>"},
             "", html_count("1\n"), "", 0},
    cli_case{{"-p", "html", "-f", "namespace-uri(//svg)", "<svg><circle/></svg>"}, "",
             html_answer("http://www.w3.org/2000/svg\n"), "", 0},
    cli_case{{"-p", "html", "-c", "//title", "<title>P</title><svg><title>i</title></svg>"}, "",
             html_count("2\n"), "", 0},
    // MathML, HTML inside SVG's foreignObject, and an xmlns the page wrote,
    // which names no namespace in HTML.
    cli_case{{"-p", "html", "-f", "concat(namespace-uri(//mi), ' ', namespace-uri(//p))",
              "<math><mi>x</mi></math><svg><foreignObject><p>y</p></foreignObject></svg>"},
             "", html_answer("http://www.w3.org/1998/Math/MathML http://www.w3.org/1999/xhtml\n"),
             "", 0},
    cli_case{{"-p", "html", "-f", "namespace-uri(//div)", "<div xmlns='urn:x'>a</div>"}, "",
             html_answer("http://www.w3.org/1999/xhtml\n"), "", 0},
    // Declarations are no attributes.
    cli_case{{"-p", "html", "-c", "//@*", "<svg xmlns='http://www.w3.org/2000/svg'><g/></svg>"},
             "", html_count("0\n"), "", 0}));

// Does -p auto read each input as what its first markup says, each one for
// itself under -H, and trace PARSE=auto alone?
INSTANTIATE_TEST_SUITE_P(HtmlSniffed, CliTest, ::testing::Values(
    cli_case{{"-p", "auto", "-c", "//p", "<!DOCTYPE html><p>a<p>b"}, "", html_count("2\n"), "",
             0},
    cli_case{{"-p", "auto", "-c", "//p", "<!-- x --> <HTML><p>a<p>b"}, "", html_count("2\n"),
             "", 0},
    cli_case{{"-p", "auto", "-c", "//p", "<r><p>a</p><p>b</p></r>"}, "", "2\n", "", 0},
    // XHTML with an XML declaration is XML, and XML's errors stay its own.
    cli_case{{"-p", "auto", "-c", "//p", "<?xml version='1.0'?><html><p>a<p>b</html>"}, "",
             COUNT_LOAD_ERROR, "", 0},
    cli_case{{"-p", "auto", "//title", "$DATA/page.html"}, "", html_answer("Links\n"), "", 0},
    cli_case{{"--parse=auto", "//b", "hello.xml"}, "", "hello\n", "", 0},
    cli_case{{"-p", "auto", "-@", "//p"}, "<!DOCTYPE html><p>a", html_answer("a\n"), "", 0},
    cli_case{{"-p", "auto", "-@", "//b"}, HELLO, "hello\n", "", 0},
    cli_case{{"-p", "auto", "-c", "//p", "/dev/stdin"}, "<html><p>a<p>b", html_count("2\n"),
             "", 0},
    cli_case{{"-p", "auto", "-H", "-c", "//b | //a", "$DATA/page.html", "hello.xml"}, "",
             std::string(ZELKIN_TEST_DATA) + "/page.html\t" + html_count("3\n") +
                 "hello.xml\t3\n",
             "", 0},
    cli_case{{"--verbose", "-p", "auto", "-H", "-c", "//b", "hello.xml", "<html><b>x</b>"}, "",
             trace("hello.xml", "//b", "count", "PARSE=auto\nWITH-FILENAME=1\n") +
                 "hello.xml\t2\n" +
                 trace("<html><b>x</b>", "//b", "count", "PARSE=auto\nWITH-FILENAME=1\n") +
                 "<html><b>x</b>\t" + html_count("1\n"),
             on_platform("", "zelkin: (argument): This zelkin reads no HTML: it was built "
                             "without an HTML parser\n"),
             0}));

// Is any other format a usage error, and a missing one an option error?
INSTANTIATE_TEST_SUITE_P(HtmlOptionErrors, CliTest, ::testing::Values(
    cli_case{{"-p", "htm", "//p", PAGE}, "", "",
             "Usage error: --parse needs xml, html or auto, not 'htm'.\n" + HELP_HINT, 1},
    cli_case{{"--parse=HTML", "//p", PAGE}, "", "",
             "Usage error: --parse needs xml, html or auto, not 'HTML'.\n" + HELP_HINT, 1},
    cli_case{{"--parse=", "//p", PAGE}, "", "",
             "Usage error: --parse needs xml, html or auto, not ''.\n" + HELP_HINT, 1},
    cli_case{{"-c", "-p"}, "", "", "option requires an argument '-p'\n" + HELP_HINT, 1},
    cli_case{{"--parse"}, "", "", "this long option needs an argument --parse\n" + HELP_HINT, 1},
    // An error before help still wins; help before the error too.
    cli_case{{"-p", "x", "-h"}, "", "",
             "Usage error: --parse needs xml, html or auto, not 'x'.\n" + HELP_HINT, 1},
    cli_case{{"-h", "-p", "x"}, "", HELP, "", 0}));

// Is a page's encoding found as browsers find it: a byte-order mark, a
// <meta> in the first 1024 bytes, UTF-8 when the bytes are, windows-1252
// otherwise?
INSTANTIATE_TEST_SUITE_P(HtmlEncodings, CliTest, ::testing::Values(
    cli_case{{"-p", "html", "//p", "$GEN/page-1252.html"}, "", html_answer("caf\xC3\xA9\n"), "",
             0},
    cli_case{{"-p", "html", "//p", "$GEN/page-sjis.html"}, "",
             html_answer("\xE6\x97\xA5\xE6\x9C\xAC\n"), "", 0},
    cli_case{{"-p", "html", "//p", "$GEN/page-utf16.html"}, "", html_answer("\xC3\xA9\n"), "",
             0},
    // A <meta> after the first 1024 bytes, which the tree holds: the page
    // is read again in its encoding, as a browser reads it.
    cli_case{{"-p", "html", "-f", "normalize-space(//p)", "$GEN/page-late-meta.html"}, "",
             html_answer("caf\xD0\xB9\n"), "", 0},
    cli_case{{"-p", "html", "-@", "-f", "normalize-space(//p)"},
             "<p>" + std::string(1100, 'x') + "<meta charset=\"windows-1252\">\xC3\xA9</p>",
             html_answer(std::string(1100, 'x') + "\xC3\x83\xC2\xA9\n"), "", 0},
    // Bytes that an encoding lacks are what its decoder gives, and the rest
    // of the page is read.
    cli_case{{"-p", "html", "-@", "//p"}, "<meta charset=\"shift_jis\"><p>\223\372\240\226\173</p>",
             html_answer("\xE6\x97\xA5\xEF\xBF\xBD\xE6\x9C\xAC\n"), "", 0},
    // windows-1252 by fallback: 0x81 is U+0081, which the tree keeps, as
    // it keeps every control character and noncharacter a page holds.
    cli_case{{"-p", "html", "-@", "//p"}, "<p>\201</p>", html_answer("\xC2\x81\n"), "", 0},
    cli_case{{"-p", "html", "-f", "concat(//p, //p/@t)", "<p t='\x01\xEF\xBF\xBF'>\x7F\xF4\x8F\xB8\x80"},
             "", html_answer("\x7F\xF4\x8F\xB8\x80\x01\xEF\xBF\xBF\n"), "", 0},
    cli_case{{"-p", "html", "-@", "//p"}, "<meta charset=latin1><p>\xC3\xA9",
             html_answer("\xC3\x83\xC2\xA9\n"), "", 0},
    cli_case{{"-p", "html", "-@", "//p"},
             "<meta http-equiv='Content-Type' content='text/html; charset=koi8-r'><p>\xEE\xCF\xD7",
             html_answer("\xD0\x9D\xD0\xBE\xD0\xB2\n"), "", 0},
    // ISO-8859-1 is read as windows-1252, as on the web.
    cli_case{{"-p", "html", "-@", "//p"}, "<meta charset=iso-8859-1><p>\x80",
             html_answer("\xE2\x82\xAC\n"), "", 0},
    // Ill-formed UTF-8 in a page that names UTF-8 becomes U+FFFD.
    cli_case{{"-p", "html", "-@", "//p"}, "<meta charset=utf-8><p>a\xFF" "b",
             html_answer("a\xEF\xBF\xBD" "b\n"), "", 0},
    cli_case{{"-p", "html", "-@", "//p"}, "<meta charset=shift_jis><p>\x93</p>",
             html_answer("\xEF\xBF\xBD\n"), "", 0}));

// Is the document's own encoding detected, for files and for XML text?
INSTANTIATE_TEST_SUITE_P(Encodings, CliTest, ::testing::Values(
    cli_case{{"/a", "$GEN/utf16.xml"}, "", "\xC3\xA9\n", "", 0},
    cli_case{{"-a", "/a", "$GEN/utf16.xml"}, "", "&#xE9;\n", "", 0},
    cli_case{{"-c", "/a", "$GEN/utf16.xml"}, "", "1\n", "", 0},
    // On Windows the arguments arrive as UTF-16, so a byte that is not UTF-8
    // cannot reach the program: it arrives as U+FFFD, which Latin-1 decoding
    // then reads as three characters.
    cli_case{{"/a", "<?xml version='1.0' encoding='ISO-8859-1'?><a>caf\xE9</a>"}, "",
             on_platform("caf\xC3\xA9\n", "caf\xC3\xAF\xC2\xBF\xC2\xBD\n"), "", 0},
    cli_case{{"-a", "/a", "<?xml version='1.0' encoding='ISO-8859-1'?><a>caf\xE9</a>"}, "",
             on_platform("caf&#xE9;\n", "caf&#xEF;&#xBF;&#xBD;\n"), "", 0}));

// Is a document whose declaration names an encoding that pugixml does not
// decode converted to UTF-8 first, for every action? On Windows such
// documents are read as UTF-8, as before: their bytes come out as they are.
INSTANTIATE_TEST_SUITE_P(LegacyEncodings, CliTest, ::testing::Values(
    cli_case{{"//p", "$DATA/encoding_windows1252.xml"}, "",
             on_platform("caf\xC3\xA9 \xE2\x82\xAC price\n", "caf\xE9 \x80 price\n"), "", 0},
    cli_case{{"-a", "//p", "$DATA/encoding_windows1252.xml"}, "",
             on_platform("caf&#xE9; &#x20AC; price\n", "caf" + MALFORMED_UTF8 + "\n"), "", 0},
    cli_case{{"-f", "//p/@note", "$DATA/encoding_windows1252.xml"}, "",
             on_platform("note=\"na\xC3\xAFve\"\n\n", "note=\"na\xEFve\"\n\n"), "", 0},
    cli_case{{"-c", "//p[.='caf\xC3\xA9 \xE2\x82\xAC price']", "$DATA/encoding_windows1252.xml"},
             "", on_platform("1\n", "0\n"), "", 0},
    cli_case{{"//p", "$DATA/encoding_iso8859_15.xml"}, "",
             on_platform("caf\xC3\xA9 \xE2\x82\xAC \xC5\x93uvre\n", "caf\xE9 \xA4 \xBDuvre\n"), "",
             0},
    cli_case{{"-a", "//p", "$DATA/encoding_iso8859_15.xml"}, "",
             on_platform("caf&#xE9; &#x20AC; &#x153;uvre\n", "caf" + MALFORMED_UTF8 + "\n"), "", 0},
    cli_case{{"//title", "$DATA/encoding_koi8r.xml"}, "",
             on_platform("\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8 "
                         "\xD0\xB4\xD0\xBD\xD1\x8F\n",
                         "\xEE\xCF\xD7\xCF\xD3\xD4\xC9 \xC4\xCE\xD1\n"),
             "", 0},
    cli_case{{"-a", "//title", "$DATA/encoding_koi8r.xml"}, "",
             on_platform("&#x41D;&#x43E;&#x432;&#x43E;&#x441;&#x442;&#x438; "
                         "&#x434;&#x43D;&#x44F;\n",
                         MALFORMED_UTF8 + "\n"),
             "", 0},
    cli_case{{"-f", "//title", "$DATA/encoding_koi8r.xml"}, "",
             on_platform("<title>\xD0\x9D\xD0\xBE\xD0\xB2\xD0\xBE\xD1\x81\xD1\x82\xD0\xB8 "
                         "\xD0\xB4\xD0\xBD\xD1\x8F</title>\n\n",
                         "<title>\xEE\xCF\xD7\xCF\xD3\xD4\xC9 \xC4\xCE\xD1</title>\n\n"),
             "", 0},
    // Two-byte kanji and one-byte half-width katakana.
    cli_case{{"//p", "$DATA/encoding_shift_jis.xml"}, "",
             on_platform("\xE6\x9D\xB1\xE4\xBA\xAC "
                         "\xEF\xBD\xB6\xEF\xBE\x80\xEF\xBD\xB6\xEF\xBE\x85\n",
                         "\x93\x8C\x8B\x9E \xB6\xC0\xB6\xC5\n"),
             "", 0},
    cli_case{{"-a", "//p", "$DATA/encoding_shift_jis.xml"}, "",
             on_platform("&#x6771;&#x4EAC; &#xFF76;&#xFF80;&#xFF76;&#xFF85;\n",
                         MALFORMED_UTF8 + "\n"),
             "", 0},
    cli_case{{"-c", "//p[starts-with(., '\xE6\x9D\xB1\xE4\xBA\xAC')]",
              "$DATA/encoding_shift_jis.xml"},
             "", on_platform("1\n", "0\n"), "", 0}));

// Are bytes that the declared encoding does not have a load error, for every
// action, and are the declarations that no conversion applies to read as
// before?
INSTANTIATE_TEST_SUITE_P(LegacyEncodingEdges, CliTest, ::testing::Values(
    cli_case{{"//p", "$DATA/encoding_invalid_windows1252.xml"}, "",
             on_platform(INVALID_IN_DECLARED_ENCODING + "\n", "caf\x81\n"), "", 0},
    cli_case{{"-f", "/p", "$DATA/encoding_invalid_windows1252.xml"}, "",
             on_platform(INVALID_IN_DECLARED_ENCODING + "\n", "<p>caf\x81</p>\n\n"), "", 0},
    cli_case{{"-a", "//p", "$DATA/encoding_invalid_windows1252.xml"}, "",
             on_platform(INVALID_IN_DECLARED_ENCODING + "\n", "caf" + MALFORMED_UTF8 + "\n"), "",
             0},
    cli_case{{"-c", "//p", "$DATA/encoding_invalid_windows1252.xml"}, "",
             on_platform(COUNT_LOAD_ERROR, "1\n"), "", 0},
    cli_case{{"//p", "$GEN/long-declaration-1252.xml"}, "",
             on_platform("caf\xC3\xA9 \xE2\x82\xAC\n", "caf\xE9 \x80\n"), "", 0},
    // A lead byte of a two-byte character, and then the end of the file.
    cli_case{{"//p", "$DATA/encoding_cut_shift_jis.xml"}, "",
             on_platform(INVALID_IN_DECLARED_ENCODING + "\n", "x\n"), "", 0},
    // Names no converter knows, UTF-16 named on 8-bit bytes, ASCII named on
    // UTF-8, and a UTF-8 byte order mark before any name: read as UTF-8.
    cli_case{{"//p", "$DATA/encoding_unknown.xml"}, "", "caf\xC3\xA9 \xE9\n", "", 0},
    cli_case{{"-c", "//p", "$DATA/encoding_unknown.xml"}, "", "1\n", "", 0},
    cli_case{{"//p", "$DATA/encoding_utf16_on_8bit.xml"}, "", "caf\xC3\xA9\n", "", 0},
    cli_case{{"//p", "$DATA/encoding_ascii_holding_utf8.xml"}, "", "caf\xC3\xA9\n", "", 0},
    cli_case{{"-a", "//p", "$DATA/encoding_ascii_holding_utf8.xml"}, "", "caf&#xE9;\n", "", 0},
    cli_case{{"//p", "$DATA/encoding_bom_over_declaration.xml"}, "", "caf\xC3\xA9\n", "", 0},
    // Standard input is converted as a file is, for every action alike.
    cli_case{{"-@", "//p"}, WINDOWS_1252_DOCUMENT,
             on_platform("caf\xC3\xA9 \xE2\x82\xAC price\n", "caf\xE9 \x80 price\n"), "", 0},
    cli_case{{"-a", "-f", "-@", "//p/@note"}, WINDOWS_1252_DOCUMENT,
             on_platform("note=\"na&#xEF;ve\"\n\n", "note=\"na" + MALFORMED_UTF8 + "\n"), "", 0},
    cli_case{{"-l", "-@", "//p | //@note"}, WINDOWS_1252_DOCUMENT,
             on_platform("caf\xC3\xA9 \xE2\x82\xAC price\nna\xC3\xAFve\n",
                         "caf\xE9 \x80 price\nna\xEFve\n"),
             "", 0},
    cli_case{{"-@", "//p"}, "<?xml version='1.0' encoding='windows-1252'?><p>caf\x81</p>",
             on_platform(INVALID_IN_DECLARED_ENCODING + "\n", "caf\x81\n"), "", 0},
    cli_case{{"-c", "-@", "//p[.='caf\xC3\xA9 \xE2\x82\xAC price']"}, WINDOWS_1252_DOCUMENT,
             on_platform("1\n", "0\n"), "", 0},
    cli_case{{"-@", "-c", "//t[contains(., '\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82')]"},
             "<?xml version='1.0' encoding='KOI8-R'?><t>\xF0\xD2\xC9\xD7\xC5\xD4!</t>",
             on_platform("1\n", "0\n"), "", 0},
    // XML text given as an argument is UTF-8 already: never converted.
    cli_case{{"//p", "<?xml version='1.0' encoding='windows-1252'?><p>caf\xC3\xA9</p>"}, "",
             "caf\xC3\xA9\n", "", 0}));

// Do non-ASCII arguments reach the engine as the same UTF-8, whatever form
// the platform hands them over in, and do non-ASCII file names open?
INSTANTIATE_TEST_SUITE_P(NonAsciiArguments, CliTest, ::testing::Values(
    cli_case{{"//caf\xC3\xA9", "<r><caf\xC3\xA9>\xE2\x82\xAC \xF0\x9F\x98\x80</caf\xC3\xA9></r>"},
             "", "\xE2\x82\xAC \xF0\x9F\x98\x80\n", "", 0},
    cli_case{{"-a", "//caf\xC3\xA9", "<r><caf\xC3\xA9>\xE2\x82\xAC \xF0\x9F\x98\x80</caf\xC3\xA9></r>"},
             "", "&#x20AC; &#x1F600;\n", "", 0},
    cli_case{{"-c", "//b[.='caf\xC3\xA9']", "<a><b>caf\xC3\xA9</b><b>cafe</b></a>"}, "", "1\n",
             "", 0},
    cli_case{{"-f", "concat('\xE2\x82\xAC', '\xF0\x9F\x98\x80')", "<a/>"}, "",
             "\xE2\x82\xAC\xF0\x9F\x98\x80\n", "", 0},
    cli_case{{"-a", "-f", "concat('\xE2\x82\xAC', '\xF0\x9F\x98\x80')", "<a/>"}, "",
             "&#x20AC;&#x1F600;\n", "", 0},
    cli_case{{"-d", "\xC2\xAB", "//b", "<a><b>x</b></a>"}, "", "\xC2x\xAB\n", "", 0},
    cli_case{{"//b", "$GEN/h\xC3\xA9llo \xE2\x82\xAC.xml"}, "", "hello\n", "", 0},
    cli_case{{"-c", "//b", "$GEN/h\xC3\xA9llo \xE2\x82\xAC.xml"}, "", "2\n", "", 0},
    cli_case{{"-i", "$GEN/h\xC3\xA9llo \xE2\x82\xAC.xml", "-f", "//b[2]"}, "",
             "<b>world</b>\n\n", "", 0}));

// Is the version text right, with a build stamp of the promised form?
class VersionTest : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(VersionTest, PrintsBannerAndFixedLines) {
    const process_result r = run_zelkin({GetParam(), "", "", "", ""});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    const size_t first_line_end = r.out.find(as_written("\n"));
    ASSERT_NE(first_line_end, std::string::npos) << r.out;
    const std::string banner = r.out.substr(0, first_line_end);
    // "Mmm dd yyyy hh:mm:ss", the day padded with a blank below 10.
    EXPECT_TRUE(std::regex_match(
        banner, std::regex(R"(zelkin \(Quorrel\) v1\.0\.0 \()"
                           R"((Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) )"
                           R"(( [1-9]|[12][0-9]|3[01]) [0-9]{4} )"
                           R"(([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]\))")))
        << banner;
    EXPECT_EQ(r.out.substr(first_line_end + as_written("\n").size()),
              as_written(
              "Written by the zelkin developers; report bugs on the project's issue tracker.\n"
              "\n"
              "Copyright (C) 2026 the zelkin developers.\n"
              "\n"
              "\n"
              "\n"
              "More info at <man:zelkin(1)>.\n"
              "\n"));
}

INSTANTIATE_TEST_SUITE_P(Version, VersionTest, ::testing::Values(
    std::vector<std::string>{"-v"},
    std::vector<std::string>{"--version"},
    std::vector<std::string>{"--vers", "//b", "hello.xml"},
    std::vector<std::string>{"-cv", "-h"},
    std::vector<std::string>{"-v", "-x"}));

// Does every NaN print as one text, whatever sign bit the arithmetic left
// on it, and do the infinities keep theirs?
INSTANTIATE_TEST_SUITE_P(NotANumber, CliTest, ::testing::Values(
    cli_case{{"-f", "0 div 0", "hello.xml"}, "", "nan\n", "", 0},
    cli_case{{"-f", "number('x')", "hello.xml"}, "", "nan\n", "", 0},
    cli_case{{"-f", "--", "-(0 div 0)", "hello.xml"}, "", "nan\n", "", 0},
    cli_case{{"-f", "1 div 0", "hello.xml"}, "", "inf\n", "", 0},
    cli_case{{"-f", "--", "-1 div 0", "hello.xml"}, "", "-inf\n", "", 0}));

// These answers are pugixml's, not XPath 1.0's, and the manual says so: it
// compares a node set with a boolean through numbers. Pinned so that a
// pugixml that changes them fails here and gets a deliberate look (and the
// manual a new sentence).
INSTANTIATE_TEST_SUITE_P(LibraryNotXPath, CliTest, ::testing::Values(
    cli_case{{"-f", "/x <= true()", "<a/>"}, "", "false\n", "", 0},
    cli_case{{"-f", "/a > false()", "<a>x</a>"}, "", "false\n", "", 0},
    // The workaround the manual gives, and the functions it calls safe.
    cli_case{{"-f", "boolean(/x) <= true()", "<a/>"}, "", "true\n", "", 0},
    cli_case{{"-f", "boolean(/a) > false()", "<a>x</a>"}, "", "true\n", "", 0},
    cli_case{{"-f", "substring-after('\xC3\xA9t\xC3\xA9-x','t')", "<a/>"}, "",
             "\xC3\xA9-x\n", "", 0},
    cli_case{{"-f", "/x = true()", "<a/>"}, "", "false\n", "", 0}));

}  // namespace
