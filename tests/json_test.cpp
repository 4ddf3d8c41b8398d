// The answers that programs read, end to end: -j/--json, one JSON value a
// line, and -u/--unmatched-status, an exit status that says whether
// anything matched. Every line that the JSON rows print is also written to
// the file that ZELKIN_JSON_LINES names, which json_lines_check.py then
// parses with Python's own JSON parser.
#include "cli_case.h"
#include "expected_texts.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// The values of the escaping rows: a line feed, a tab, a quote, a
// backslash, U+2028, a control character, and characters outside ASCII.
const std::string AWKWARD =
    "<r><v>a\nb</v><v>t\tt</v><v>q\"q</v><v>b\\s</v><v>\xE2\x80\xA8</v><v>c\x01</v>"
    "<v>caf\xC3\xA9 \xF0\x9F\x98\x80</v></r>";

// The JSON lines file, emptied once per run of the program.
std::ofstream& json_lines() {
    static std::ofstream file(ZELKIN_JSON_LINES, std::ios::binary | std::ios::trunc);
    return file;
}

class JsonTest : public ::testing::TestWithParam<cli_case> {};

TEST_P(JsonTest, PrintsExactlyAndOnlyJson) {
    const cli_case& c = GetParam();
    const process_result r =
        run_zelkin({c.args, c.stdin_text, c.stdin_path, c.stdout_path, c.pipe_text});
    expect_output(c, r);
    json_lines() << r.out;
    json_lines().flush();
}

// Each action's value, and nothing matched.
INSTANTIATE_TEST_SUITE_P(Actions, JsonTest, ::testing::Values(
    cli_case{{"-j", "//b", "hello.xml"}, "", "\"hello\"\n", "", 0},
    cli_case{{"--json", "//b/@foo", "hello.xml"}, "", "\"baz\"\n", "", 0},
    cli_case{{"-j", "//zz", "hello.xml"}, "", "null\n", "", 0},
    // An empty text is a string, not null: something was selected.
    cli_case{{"-j", "//b", "<a><b/></a>"}, "", "\"\"\n", "", 0},
    cli_case{{"-j", "-f", "//b", "hello.xml"}, "",
             "[\"<b foo=\\\"baz\\\">hello</b>\",\"<b>world</b>\"]\n", "", 0},
    cli_case{{"-j", "-f", "/a", "hello.xml"}, "",
             "[\"<a>\\n\\t<b foo=\\\"baz\\\">hello</b>\\n\\t<b>world</b>\\n</a>\"]\n", "", 0},
    cli_case{{"-j", "-r", "-f", "/a", "hello.xml"}, "",
             "[\"<a><b foo=\\\"baz\\\">hello</b><b>world</b></a>\"]\n", "", 0},
    cli_case{{"-j", "-f", "//b/@foo | //b/text()", "hello.xml"}, "",
             "[\"foo=\\\"baz\\\"\",\"hello\",\"world\"]\n", "", 0},
    cli_case{{"-j", "-f", "//zz", "hello.xml"}, "", "[]\n", "", 0},
    cli_case{{"-j", "-f", "count(//b)", "hello.xml"}, "", "2.000000\n", "", 0},
    cli_case{{"-j", "-f", "(0 - 1) div 4", "hello.xml"}, "", "-0.250000\n", "", 0},
    cli_case{{"-j", "-f", "0 div 0", "hello.xml"}, "", "null\n", "", 0},
    cli_case{{"-j", "-f", "1 div 0", "hello.xml"}, "", "null\n", "", 0},
    cli_case{{"-j", "-f", "(0 - 1) div 0", "hello.xml"}, "", "null\n", "", 0},
    cli_case{{"-j", "-f", "boolean(//b)", "hello.xml"}, "", "true\n", "", 0},
    cli_case{{"-j", "-f", "boolean(//zz)", "hello.xml"}, "", "false\n", "", 0},
    cli_case{{"-j", "-f", "string(//b[2])", "hello.xml"}, "", "\"world\"\n", "", 0},
    cli_case{{"-j", "-f", "''", "hello.xml"}, "", "\"\"\n", "", 0},
    cli_case{{"-j", "-c", "//b", "hello.xml"}, "", "2\n", "", 0},
    cli_case{{"-j", "-c", "//zz", "hello.xml"}, "", "0\n", "", 0},
    cli_case{{"-j", "-l", "//b", "hello.xml"}, "", "[\"hello\",\"world\"]\n", "", 0},
    cli_case{{"-j", "-l", "//zz", "hello.xml"}, "", "[]\n", "", 0}));

// -m: each match's answer on a line of its own; -H: each answer, or each
// match's, in an object that names its input.
INSTANTIATE_TEST_SUITE_P(MatchesAndFiles, JsonTest, ::testing::Values(
    cli_case{{"-j", "-m", "//b", ".", "hello.xml"}, "", "\"hello\"\n\"world\"\n", "", 0},
    cli_case{{"-j", "-m", "//b", "-l", "@*", "hello.xml"}, "", "[\"baz\"]\n[]\n", "", 0},
    cli_case{{"-j", "-m", "//b", "-f", "string-length(.)", "hello.xml"}, "",
             "5.000000\n5.000000\n", "", 0},
    cli_case{{"-j", "-m", "//b", "-c", "@foo", "hello.xml"}, "", "1\n0\n", "", 0},
    cli_case{{"-j", "-m", "//b", "@foo", "hello.xml"}, "", "\"baz\"\nnull\n", "", 0},
    cli_case{{"-j", "-m", "//zz", ".", "hello.xml"}, "", "", "", 0},
    cli_case{{"-j", "-H", "//b", "hello.xml", "<a><b>x</b></a>"}, "",
             "{\"file\": \"hello.xml\", \"answer\": \"hello\"}\n"
             "{\"file\": \"<a><b>x</b></a>\", \"answer\": \"x\"}\n",
             "", 0},
    cli_case{{"-j", "-H", "-l", "//b", "hello.xml"}, "",
             "{\"file\": \"hello.xml\", \"answer\": [\"hello\",\"world\"]}\n", "", 0},
    cli_case{{"-j", "-H", "-m", "//b", "-c", ".", "hello.xml"}, "",
             "{\"file\": \"hello.xml\", \"record\": 1}\n{\"file\": \"hello.xml\", \"record\": 1}\n",
             "", 0},
    // Under -a, the name is ASCII too.
    cli_case{{"-j", "-a", "-H", "-c", "//b", "<a x='\xC3\xA9'/>"}, "",
             "{\"file\": \"<a x='\\u00e9'/>\", \"answer\": 0}\n", "", 0},
    // A name that is not UTF-8 is still a JSON string.
    cli_case{{"-j", "-H", "-c", "//b", "hello.xml", "<a x='\xFF'/>"}, "",
             "{\"file\": \"hello.xml\", \"answer\": 2}\n"
             "{\"file\": \"<a x='\xEF\xBF\xBD'/>\", \"answer\": 0}\n",
             "", 0}));

// Error answers: their text without the **ERROR frame, in an object.
INSTANTIATE_TEST_SUITE_P(Errors, JsonTest, ::testing::Values(
    cli_case{{"-j", "//b", "nofile.xml"}, "", "{\"error\": \"File was not found\"}\n", "", 0},
    cli_case{{"-j", "-l", "//b", "<a><b></a>"}, "", "{\"error\": \"Start-end tags mismatch\"}\n",
             "", 0},
    cli_case{{"-j", "//b[", "hello.xml"}, "", "{\"error\": \"Unrecognized node test\"}\n", "", 0},
    cli_case{{"-j", "name(/*)", "hello.xml"}, "",
             "{\"error\": \"Expression does not evaluate to node set\"}\n", "", 0},
    cli_case{{"-j", "-m", "//b[", ".", "hello.xml"}, "",
             "{\"error\": \"Unrecognized node test\"}\n", "", 0},
    cli_case{{"-j", "-c", "//b[", "hello.xml"}, "", "{\"error\": \"Invalid XPath query\"}\n", "",
             0},
    cli_case{{"-j", "-c", "//b", "nofile.xml"}, "",
             "{\"error\": \"File cannot be opened or is invalid XML\"}\n", "", 0},
    cli_case{{"-j", "-c", "//b) div (0", "hello.xml"}, "", NO_COUNT_JSON + "\n", "", 0},
    cli_case{{"-j", "-m", "//b", "-c", ".) - (2", "hello.xml"}, "",
             NO_COUNT_JSON + "\n" + NO_COUNT_JSON + "\n", "", 0},
    cli_case{{"-j", "-H", "//b", "hello.xml", "nofile.xml"}, "",
             "{\"file\": \"hello.xml\", \"answer\": \"hello\"}\n"
             "{\"file\": \"nofile.xml\", \"answer\": {\"error\": \"File was not found\"}}\n",
             "", 0}));

// Strings escaped as JSON requires, bytes that are not UTF-8 an error
// object, and under -a pure ASCII.
INSTANTIATE_TEST_SUITE_P(Escaping, JsonTest, ::testing::Values(
    cli_case{{"-j", "-l", "//v", AWKWARD}, "",
             "[\"a\\nb\",\"t\\tt\",\"q\\\"q\",\"b\\\\s\",\"\\u2028\",\"c\\u0001\","
             "\"caf\xC3\xA9 \xF0\x9F\x98\x80\"]\n",
             "", 0},
    cli_case{{"-j", "-a", "-l", "//v", AWKWARD}, "",
             "[\"a\\nb\",\"t\\tt\",\"q\\\"q\",\"b\\\\s\",\"\\u2028\",\"c\\u0001\","
             "\"caf\\u00e9 \\ud83d\\ude00\"]\n",
             "", 0},
    cli_case{{"-j", "-a", "//v", "<v>\x7F\xC2\x80</v>"}, "", "\"\\u007f\\u0080\"\n", "", 0},
    cli_case{{"-j", "//v", "<v>x\xFFy</v>"}, "", MALFORMED_JSON + "\n", "", 0},
    cli_case{{"-j", "-f", "string(//v)", "<v>x\xFFy</v>"}, "", MALFORMED_JSON + "\n", "", 0},
    cli_case{{"-j", "-l", "//v", "<r><v>ok</v><v>\xC3</v><v>z</v></r>"}, "",
             "[\"ok\"," + MALFORMED_JSON + ",\"z\"]\n", "", 0},
    cli_case{{"-j", "-f", "//v", "<r><v>ok</v><v>\xC3</v></r>"}, "",
             "[\"<v>ok</v>\"," + MALFORMED_JSON + "]\n", "", 0},
    cli_case{{"-j", "-m", "//v", ".", "<r><v>ok</v><v>\xED\xA0\x80</v></r>"}, "",
             "\"ok\"\n" + MALFORMED_JSON + "\n", "", 0}));

// Is the status 0 when anything matched, 1 when nothing did, 2 when an
// answer was an error, whatever the action; and is standard output as
// without -u?
class UnmatchedStatusTest : public ::testing::TestWithParam<cli_case> {};

TEST_P(UnmatchedStatusTest, PrintsExactly) {
    expect_prints_exactly(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Statuses, UnmatchedStatusTest, ::testing::Values(
    cli_case{{"-u", "//b", "hello.xml"}, "", "hello\n", "", 0},
    cli_case{{"-u", "//zz", "hello.xml"}, "", "\n", "", 1},
    cli_case{{"-u", "-f", "boolean(//zz)", "hello.xml"}, "", "false\n", "", 1},
    cli_case{{"-u", "//b", "nofile.xml"}, "", NOT_FOUND + "\n", "", 2},
    cli_case{{"-u", "-H", "//b", "hello.xml", "nofile.xml"}, "",
             "hello.xml\thello\nnofile.xml\t" + NOT_FOUND + "\n", "", 2},
    cli_case{{"--unmatched-status", "//b", "<a><b/></a>"}, "", "\n", "", 0},
    cli_case{{"--u", "//zz", "hello.xml"}, "", "\n", "", 1},
    cli_case{{"-u", "-f", "boolean(//b)", "hello.xml"}, "", "true\n", "", 0},
    cli_case{{"-u", "-f", "count(//zz)", "hello.xml"}, "", "0.000000\n", "", 1},
    cli_case{{"-u", "-f", "0 div 0", "hello.xml"}, "", "nan\n", "", 1},
    cli_case{{"-u", "-f", "0 - 1", "hello.xml"}, "", "-1.000000\n", "", 0},
    cli_case{{"-u", "-f", "string(//zz)", "hello.xml"}, "", "\n", "", 1},
    cli_case{{"-u", "-f", "//zz", "hello.xml"}, "", "\n", "", 1},
    cli_case{{"-u", "-c", "//b", "hello.xml"}, "", "2\n", "", 0},
    cli_case{{"-u", "-c", "//zz", "hello.xml"}, "", "0\n", "", 1},
    cli_case{{"-u", "-l", "//zz", "hello.xml"}, "", "", "", 1},
    cli_case{{"-u", "-m", "//zz", ".", "hello.xml"}, "", "", "", 1},
    // A match is a match, whatever its answer.
    cli_case{{"-u", "-m", "//b", "-c", "zz", "hello.xml"}, "", "0\n0\n", "", 0},
    // One input that matched is enough; one error is enough for 2.
    cli_case{{"-u", "-H", "-c", "//b", "<a/>", "hello.xml"}, "", "<a/>\t0\nhello.xml\t2\n", "",
             0},
    cli_case{{"-u", "-c", "//b[", "hello.xml"}, "", COUNT_BAD_QUERY, "", 2},
    cli_case{{"-u", "-c", "//b) div (0", "hello.xml"}, "", "**ERROR -2147483648\n", "", 2},
    cli_case{{"-u", "-a", "-l", "//v", "<r><v>ok</v><v>\xFF</v></r>"}, "",
             "ok\n" + MALFORMED_UTF8 + "\n", "", 2},
    cli_case{{"-u", "-j", "//zz", "hello.xml"}, "", "null\n", "", 1},
    cli_case{{"-u", "-j", "-l", "//v", "<r><v>\xFF</v></r>"}, "", "[" + MALFORMED_JSON + "]\n", "",
             2},
    // Without -u, the status is 0 whatever the answers.
    cli_case{{"//b", "nofile.xml"}, "", NOT_FOUND + "\n", "", 0},
    cli_case{{"-c", "//zz", "hello.xml"}, "", "0\n", "", 0},
    // A usage error keeps its status 1, and prints nothing on standard output.
    cli_case{{"-u"}, "", "", std::string("Usage error: Must specify an XPath query.\n") + HELP_HINT,
             1}));

// -d and -z frame records as -j does: together they are usage errors, even
// an empty -d.
INSTANTIATE_TEST_SUITE_P(UsageErrors, UnmatchedStatusTest, ::testing::Values(
    cli_case{{"-j", "-d", "[]", "//b", "hello.xml"}, "", "",
             "Usage error: --delim cannot be used with --json, which frames its own values.\n" +
                 HELP_HINT,
             1},
    cli_case{{"-d", "", "--json", "//b", "hello.xml"}, "", "",
             "Usage error: --delim cannot be used with --json, which frames its own values.\n" +
                 HELP_HINT,
             1},
    cli_case{{"-jz", "//b", "hello.xml"}, "", "",
             "Usage error: --null cannot be used with --json, which ends each value with a line "
             "feed.\n" +
                 HELP_HINT,
             1},
    cli_case{{"--j", "//b", "hello.xml"}, "", "\"hello\"\n", "", 0}));

// --verbose names both options in its trace, before the answers.
INSTANTIATE_TEST_SUITE_P(Trace, UnmatchedStatusTest, ::testing::Values(
    cli_case{{"--verbose", "-j", "-u", "-c", "//b", "hello.xml"}, "",
             "INFILE=hello.xml\nQUERY=//b\nACTION=count\nDELIM=\nFLAGS=0\nJSON=1\n"
             "UNMATCHED-STATUS=1\nOUTPUT:\n2\n",
             "", 0},
    cli_case{{"--verbose", "-u", "//zz", "hello.xml"}, "",
             "INFILE=hello.xml\nQUERY=//zz\nACTION=get-text\nDELIM=\nFLAGS=0\n"
             "UNMATCHED-STATUS=1\nOUTPUT:\n\n",
             "", 1}));

}  // namespace
