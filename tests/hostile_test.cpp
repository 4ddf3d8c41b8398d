// Inputs that break XML tools, each answered with a result, an error text or
// a usage error: documents nested a million levels deep, a 100 MB attribute,
// queries nested past the library's depth limit, a directory, a named pipe
// and an unreadable file as INFILE, arguments that are not UTF-8 and binary
// standard input. The heavy cases, with their timings and peak memory, are
// in scripts/hostile-inputs.sh, and results of 2 GiB and more in
// scripts/result-too-large.sh.
#include "zelkin.h"

#include "expected_texts.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct result {
    int sign_length;
    std::string text;
};

// Both run_query calls, as the driver makes them.
result query(const std::string& input, const std::string& query_text, int flags, int action) {
    const int sized = run_query(nullptr, 0, input.c_str(), query_text.c_str(), flags, action);
    const int length = sized < 0 ? -sized : sized;
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int copied =
        run_query(text.data(), length, input.c_str(), query_text.c_str(), flags, action);
    EXPECT_EQ(copied, sized);
    text.resize(static_cast<size_t>(length));
    return {sized, text};
}

std::string repeat(const std::string& piece, size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (size_t i = 0; i < times; ++i) out += piece;
    return out;
}

// <a><a>...x...</a></a>, `depth` elements deep.
std::string nested_document(size_t depth) {
    return repeat("<a>", depth) + "x" + repeat("</a>", depth);
}

// A folder of its own under /tmp, removed with what the test left in it.
class scratch_dir {
public:
    scratch_dir() {
        char name[] = "/tmp/zelkin-hostile-XXXXXX";
        path = mkdtemp(name) != nullptr ? name : "";
    }
    ~scratch_dir() {
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// --- Deep documents ---------------------------------------------------------

// Does a document nested a million levels deep load, answer every action
// and print, without the library or our code recursing once per level?
TEST(DeepDocument, MillionLevelsThroughEveryAction) {
    const size_t depth = 1000000;
    const std::string doc = nested_document(depth);

    EXPECT_EQ(query(doc, "//a[not(a)]", 0, ACTION_GET_TEXT).text, "x");
    const result count_number = query(doc, "count(//a)", 0, ACTION_FULL_QUERY);
    EXPECT_EQ(count_number.sign_length, 14);
    EXPECT_EQ(count_number.text, "1000000.000000");
    EXPECT_EQ(count_query(doc.c_str(), "//a"), 1000000);
    EXPECT_EQ(count_query(doc.c_str(), "//a[ancestor::a]"), 999999);

    // Raw printing gives the document back byte for byte.
    const result printed = query(doc, "/", QUERY_RAW, ACTION_FULL_QUERY);
    EXPECT_EQ(printed.sign_length, static_cast<int>(doc.size()));
    EXPECT_TRUE(printed.text == doc) << "raw print of the deep document differs";
    const result children = query(doc, "/", QUERY_RAW, ACTION_GET_TEXT);
    EXPECT_TRUE(children.text == doc) << "raw get-text of the deep document differs";
}

// Is indented printing of a deep chain exact, one tab more on each level?
// (Its size grows with the square of the depth; a million levels would be
// far past 2 GiB, which scripts/hostile-inputs.sh shows.)
TEST(DeepDocument, IndentedPrintingOfThreeThousandLevels) {
    const size_t depth = 3000;
    std::string expected;
    for (size_t d = 0; d + 1 < depth; ++d) expected += std::string(d, '\t') + "<a>\n";
    expected += std::string(depth - 1, '\t') + "<a>x</a>\n";
    for (size_t d = depth - 1; d-- > 0;) expected += std::string(d, '\t') + "</a>\n";

    const result printed = query(nested_document(depth), "/a", 0, ACTION_FULL_QUERY);
    EXPECT_EQ(printed.sign_length, static_cast<int>(expected.size()));
    EXPECT_TRUE(printed.text == expected) << "indented print of the deep chain differs";
}

// --- Large values -----------------------------------------------------------

// Does a 100 MB attribute value come back whole, escaped or not?
TEST(LargeValue, HundredMegabyteAttribute) {
    const std::string value(100u << 20, 'v');
    const std::string doc = "<a x='" + value + "'>t</a>";

    const result got = query(doc, "//@x", 0, ACTION_GET_TEXT);
    EXPECT_EQ(got.sign_length, static_cast<int>(value.size()));
    EXPECT_TRUE(got.text == value) << "the attribute value came back changed";
    const result escaped = query(doc, "//@x", QUERY_ASCIIFY, ACTION_GET_TEXT);
    EXPECT_TRUE(escaped.text == value) << "the escaped attribute value came back changed";
    const result line = query(doc, "//@x", QUERY_RAW, ACTION_FULL_QUERY);
    EXPECT_TRUE(line.text == "x=\"" + value + "\"") << "the attribute line came back changed";
    EXPECT_EQ(query(doc, "string-length(//@x)", 0, ACTION_FULL_QUERY).text, "104857600.000000");
    EXPECT_EQ(count_query(doc.c_str(), "//@x"), 1);
}

// --- Deeply nested queries --------------------------------------------------

struct deep_query {
    const char* name;
    std::string text;
};

void PrintTo(const deep_query& q, std::ostream* os) {
    *os << q.name;
}

class DeepQuery : public testing::TestWithParam<deep_query> {};

// Is a query nested past the library's depth limit a BAD_XPATH text (and
// the count code -3), never a stack overflow?
TEST_P(DeepQuery, IsBadXpathNotACrash) {
    const std::string doc = "<a><a>x</a></a>";
    const std::string& q = GetParam().text;
    const result get = query(doc, q, 0, ACTION_GET_TEXT);
    EXPECT_EQ(get.text, TOO_DEEP);
    EXPECT_EQ(get.sign_length, -static_cast<int>(TOO_DEEP.size()));
    const result full = query(doc, q, 0, ACTION_FULL_QUERY);
    EXPECT_EQ(full.text, TOO_DEEP);
    EXPECT_EQ(full.sign_length, -static_cast<int>(TOO_DEEP.size()));
    EXPECT_EQ(count_query(doc.c_str(), q.c_str()), -3);
}

INSTANTIATE_TEST_SUITE_P(
    TenThousand, DeepQuery,
    testing::Values(deep_query{"parentheses", repeat("(", 10000) + "1" + repeat(")", 10000)},
                    deep_query{"predicates", repeat("a[", 10000) + "1" + repeat("]", 10000)},
                    deep_query{"function_calls",
                               repeat("not(", 10000) + "a" + repeat(")", 10000)},
                    deep_query{"location_steps", "a" + repeat("/a", 9999)},
                    deep_query{"unions", "a" + repeat("|a", 9999)},
                    deep_query{"negations", repeat("-", 10000) + "1"}),
    [](const testing::TestParamInfo<deep_query>& info) { return std::string(info.param.name); });

// --- Inputs that are not regular files ---------------------------------------

// Does a directory give pugixml's I/O error text, not its out-of-memory text?
TEST(SpecialInput, DirectoryIsAnIoError) {
    for (const int action : {ACTION_GET_TEXT, ACTION_FULL_QUERY}) {
        const result got = query(ZELKIN_TEST_DATA, "//a", QUERY_ASCIIFY, action);
        EXPECT_EQ(got.text, IO_ERROR);
        EXPECT_EQ(got.sign_length, -static_cast<int>(IO_ERROR.size()));
    }
    EXPECT_EQ(count_query(ZELKIN_TEST_DATA, "//a"), -2);
}

// Does a named pipe give the I/O error at once, rather than wait for a
// writer (and then for a second one, since every result loads twice)?
TEST(SpecialInput, NamedPipeIsAnIoErrorWithoutWaiting) {
    scratch_dir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string fifo = dir.path + "/pipe.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Opening the pipe would block for ever: end the test program rather
    // than keep the suite waiting.
    alarm(120);
    const result got = query(fifo, "//a", 0, ACTION_GET_TEXT);
    EXPECT_EQ(got.text, IO_ERROR);
    EXPECT_EQ(got.sign_length, -static_cast<int>(IO_ERROR.size()));
    EXPECT_EQ(count_query(fifo.c_str(), "//a"), -2);
    alarm(0);
}

// Is a file that cannot be read reported like one that does not exist?
TEST(SpecialInput, UnreadableFileIsNotFound) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads any file; scripts/hostile-inputs.sh runs this as nobody";
    scratch_dir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string file = dir.path + "/secret.xml";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0000);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "<a>x</a>", 8), 8);
    close(fd);
    EXPECT_EQ(query(file, "//a", 0, ACTION_GET_TEXT).text, NOT_FOUND);
    EXPECT_EQ(count_query(file.c_str(), "//a"), -2);
}

// --- The command line ----------------------------------------------------------

struct cli_case {
    const char* name;
    std::vector<std::string> args;
    std::string stdin_text;
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const cli_case& c, std::ostream* os) {
    *os << c.name;
}

class HostileCli : public testing::TestWithParam<cli_case> {};

TEST_P(HostileCli, PrintsExactly) {
    const cli_case& c = GetParam();
    const process_result r = run_zelkin({c.args, c.stdin_text, "", ""});
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

// Are arguments that are not UTF-8 passed on as bytes: to the option
// scanner, the XPath lexer, the file system, the parser and the delimiters?
INSTANTIATE_TEST_SUITE_P(
    NotUtf8Arguments, HostileCli,
    testing::Values(
        cli_case{"option_byte", {"-\xFF", "//a", "<a>x</a>"}, "", "",
                 "illegal option '-\xFF'\n" + HELP_HINT, 1},
        cli_case{"query_is_a_name_test", {"\xFF", "<a>x</a>"}, "", "\n", "", 0},
        cli_case{"query_literal", {"//a[. = '\xC3']", "<a>\xC3</a>"}, "", "\xC3\n", "", 0},
        cli_case{"file_name", {"//a", "\xFF.xml"}, "", NOT_FOUND + "\n", "", 0},
        cli_case{"document_text", {"//a", "<a>\xFF\xFE</a>"}, "", "\xFF\xFE\n", "", 0},
        cli_case{"document_text_escaped", {"-a", "//a", "<a>\xFF</a>"}, "",
                 MALFORMED_UTF8 + "\n", "", 0},
        cli_case{"delimiters", {"-d", "\xFF\xFE", "//a", "<a>x</a>"}, "", "\xFFx\xFE\n", "", 0}),
    [](const testing::TestParamInfo<cli_case>& info) { return std::string(info.param.name); });

// Is binary standard input read as far as its first NUL, and answered with
// a result or a load error text?
INSTANTIATE_TEST_SUITE_P(
    BinaryStdin, HostileCli,
    testing::Values(
        cli_case{"nul_first", {"-@", "//a"}, std::string("\0\xFF<a>x</a>", 10),
                 NOT_FOUND + "\n", "", 0},
        cli_case{"nul_after_document", {"-@", "-c", "//a"},
                 std::string("<a>x</a>\0<b>", 12), "1\n", "", 0},
        cli_case{"png_header", {"-@", "//a"}, std::string("\x89PNG\r\n\x1A\n<\0\0", 11),
                 BAD_TAG + "\n", "", 0},
        cli_case{"control_bytes", {"-@", "//a"}, "<a>\x01\x7F\xFF\xFE</a>",
                 "\x01\x7F\xFF\xFE\n", "", 0},
        cli_case{"control_bytes_escaped", {"-@", "-a", "//a"}, "<a>\x01\x7F\xFF\xFE</a>",
                 "\x01&#x7F;" + MALFORMED_UTF8 + "\n", "", 0}),
    [](const testing::TestParamInfo<cli_case>& info) { return std::string(info.param.name); });

// Do a directory and a named pipe as INFILE give error texts on standard
// output with status 0, as other load failures do?
TEST(HostileCliInput, DirectoryAndNamedPipe) {
    // The program runs in the examples folder: "." is a directory.
    process_result r = run_zelkin({{"//a", "."}, "", "", ""});
    EXPECT_EQ(r.out, IO_ERROR + "\n");
    EXPECT_EQ(r.status, 0);
    r = run_zelkin({{"-c", "//a", "."}, "", "", ""});
    EXPECT_EQ(r.out, COUNT_LOAD_ERROR);
    EXPECT_EQ(r.status, 0);

    scratch_dir dir;
    ASSERT_FALSE(dir.path.empty());
    const std::string fifo = dir.path + "/pipe.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    alarm(600);  // as above; valgrind may run the binary
    r = run_zelkin({{"-f", "//a", fifo}, "", "", ""});
    EXPECT_EQ(r.out, IO_ERROR + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    r = run_zelkin({{"-c", "//a", fifo}, "", "", ""});
    EXPECT_EQ(r.out, COUNT_LOAD_ERROR);
    EXPECT_EQ(r.status, 0);
    alarm(0);
}

}  // namespace
