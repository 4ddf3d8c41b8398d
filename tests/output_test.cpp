// The printer, in-process: answers printed into a buffer through the output
// value, byte for byte. How each record is framed (-d, -z, -H) and how a
// count's line ends, for records as the engine hands them over; what the
// records hold is the engine's matter (engine_test), what needs a process
// (exit status, streams, pipes) cli_test's.
#include "cli/output.h"

#include "expected_texts.h"
#include "printable.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace {

// An answer of these records.
answer answer_of(const std::vector<std::string>& records, bool error = false) {
    answer result;
    for (const std::string& record : records) {
        result.text += record;
        result.ends.push_back(result.text.size());
    }
    result.error = error;
    return result;
}

// A stream that gathers what is written to it in memory.
class memory_stream {
public:
    memory_stream() : stream_(open_memstream(&data_, &size_)) {}
    ~memory_stream() {
        if (stream_ != nullptr)
            std::fclose(stream_);
        std::free(data_);
    }
    memory_stream(const memory_stream&) = delete;
    memory_stream& operator=(const memory_stream&) = delete;

    std::FILE* stream() const { return stream_; }

    // Everything written so far.
    std::string bytes() {
        std::fflush(stream_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    size_t size_ = 0;
    std::FILE* stream_;
};

// One row: {records, whether they are a count's, the input's name under -H
// (null without), the -d value, -z, what is printed}.
struct print_case {
    std::vector<std::string> records;
    bool counted;
    const char* name;
    std::string delim;
    bool null_ends;
    std::string out;
};

void PrintTo(const print_case& c, std::ostream* os) {
    *os << c.records.size() << " records";
    if (!c.records.empty())
        *os << " '" << visible(c.records[0], 24) << "'";
    if (c.counted)
        *os << " counted";
    if (c.name != nullptr)
        *os << " -H '" << visible(c.name) << "'";
    if (!c.delim.empty())
        *os << " -d '" << visible(c.delim) << "'";
    if (c.null_ends)
        *os << " -z";
}

class Printer : public ::testing::TestWithParam<print_case> {};

TEST_P(Printer, PrintsExactly) {
    const print_case& c = GetParam();
    memory_stream buffer;
    ASSERT_NE(buffer.stream(), nullptr);
    output out;
    out.stream = buffer.stream();
    set_delimiters(out, c.delim.c_str());
    out.end = c.null_ends ? '\0' : '\n';
    out.name = c.name;
    print_answer(out, answer_of(c.records), c.counted);
    EXPECT_TRUE(flush_output(out));
    EXPECT_EQ(out.write_errno, 0);
    EXPECT_EQ(buffer.bytes(), c.out);
}

// A byte string from a literal that may hold NUL bytes.
template <size_t N>
std::string bytes(const char (&literal)[N]) {
    return std::string(literal, N - 1);
}

const std::string PRINTED_BS = "<b foo=\"baz\">hello</b>\n<b>world</b>\n";

// Which bytes enclose a record: one byte both opens and closes, two or more
// open with the first and close with the second, the rest ignored; bytes,
// not characters? Empty records, records of several lines and error texts
// alike.
INSTANTIATE_TEST_SUITE_P(Delimiters, Printer, ::testing::Values(
    print_case{{"hello"}, false, nullptr, "", false, "hello\n"},
    print_case{{"hello"}, false, nullptr, "'", false, "'hello'\n"},
    print_case{{"hello"}, false, nullptr, "[]", false, "[hello]\n"},
    print_case{{"hello"}, false, nullptr, "<>|", false, "<hello>\n"},
    print_case{{"hello"}, false, nullptr, "\xC3\xA9", false, "\xC3" "hello\xA9\n"},
    print_case{{"hello"}, false, nullptr, "-x", false, "-hellox\n"},
    print_case{{""}, false, nullptr, "[]", false, "[]\n"},
    print_case{{""}, false, nullptr, "", false, "\n"},
    print_case{{PRINTED_BS}, false, nullptr, "[]", false, "[" + PRINTED_BS + "]\n"},
    print_case{{NOT_FOUND}, false, nullptr, "[]", false, "[" + NOT_FOUND + "]\n"},
    print_case{{NO_VARIABLES}, false, nullptr, "[]", false, "[" + NO_VARIABLES + "]\n"}));

// Is each record of a list, or of a match query, on a line of its own,
// between the delimiters, empty ones included, and is nothing printed for
// no record at all?
INSTANTIATE_TEST_SUITE_P(Records, Printer, ::testing::Values(
    print_case{{"hello", "world"}, false, nullptr, "", false, "hello\nworld\n"},
    print_case{{"hello", "world"}, false, nullptr, "[]", false, "[hello]\n[world]\n"},
    print_case{{"hello", "world"}, false, nullptr, "'", false, "'hello'\n'world'\n"},
    print_case{{"", "", "x"}, false, nullptr, "", false, "\n\nx\n"},
    print_case{{"", "x"}, false, nullptr, "[]", false, "[]\n[x]\n"},
    print_case{{"one\ntwo", " \xC3\xA9 "}, false, nullptr, "", false, "one\ntwo\n \xC3\xA9 \n"},
    print_case{{}, false, nullptr, "", false, ""},
    print_case{{}, false, nullptr, "[]", false, ""},
    print_case{{"y", "n"}, false, nullptr, "", true, bytes("y\0n\0")},
    print_case{{"", "1"}, false, nullptr, "[]", false, "[]\n[1]\n"}));

// Does -z end every record, error texts included, with a NUL byte instead
// of a line feed, a record that spans lines staying one?
INSTANTIATE_TEST_SUITE_P(Null, Printer, ::testing::Values(
    print_case{{"hello", "world"}, false, nullptr, "", true, bytes("hello\0world\0")},
    print_case{{"hello", "world"}, false, nullptr, "[]", true, bytes("[hello]\0[world]\0")},
    print_case{{"one\ntwo", "", "x\n"}, false, nullptr, "", true, bytes("one\ntwo\0\0x\n\0")},
    print_case{{}, false, nullptr, "[]", true, ""},
    print_case{{"hello"}, false, nullptr, "", true, bytes("hello\0")},
    print_case{{""}, false, nullptr, "", true, bytes("\0")},
    print_case{{"hello"}, false, nullptr, "[]", true, bytes("[hello]\0")},
    print_case{{PRINTED_BS}, false, nullptr, "", true, PRINTED_BS + bytes("\0")},
    print_case{{NOT_FOUND}, false, nullptr, "", true, NOT_FOUND + bytes("\0")},
    print_case{{NO_VARIABLES}, false, nullptr, "", true, NO_VARIABLES + bytes("\0")},
    print_case{{"caf&#xE9;", ""}, false, nullptr, "", true, bytes("caf&#xE9;\0\0")},
    print_case{{"x" + MALFORMED_UTF8}, false, nullptr, "", true, "x" + MALFORMED_UTF8 + bytes("\0")},
    print_case{{"x" + MALFORMED_UTF8}, false, nullptr, "[]", false,
               "[x" + MALFORMED_UTF8 + "]\n"}));

// Under -H, does each record begin with its input's name and a TAB, or a
// NUL under -z, before the delimiters?
INSTANTIATE_TEST_SUITE_P(WithFilename, Printer, ::testing::Values(
    print_case{{"hello"}, false, "hello.xml", "", false, "hello.xml\thello\n"},
    print_case{{""}, false, "feed.xml", "", false, "feed.xml\t\n"},
    print_case{{"hello"}, false, "hello.xml", "", true, bytes("hello.xml\0hello\0")},
    print_case{{"hello"}, false, "hello.xml", "[]", false, "hello.xml\t[hello]\n"},
    print_case{{"hello"}, false, "hello.xml", "[]", true, bytes("hello.xml\0[hello]\0")},
    print_case{{"hello", "world"}, false, "hello.xml", "", false,
               "hello.xml\thello\nhello.xml\tworld\n"},
    print_case{{}, false, "hello.xml", "", false, ""},
    print_case{{"<a>\n\t<b>x</b>\n</a>\n"}, false, "hello.xml", "", false,
               "hello.xml\t<a>\n\t<b>x</b>\n</a>\n\n"},
    print_case{{NOT_FOUND}, false, "nope.xml", "", false, "nope.xml\t" + NOT_FOUND + "\n"},
    print_case{{"hello"}, false, "(standard input)", "", false,
               "(standard input)\thello\n"},
    print_case{{"hello"}, false, "<a><b>hello</b></a>", "", false,
               "<a><b>hello</b></a>\thello\n"}));

// Is a count's line never between delimiters, and ended by a line feed even
// under -z (as grep -zc ends it), but for a record under -H, where every
// record is a NUL pair? Its error lines and the counts of each match alike.
const std::string BAD_QUERY_LINE = COUNT_BAD_QUERY.substr(0, COUNT_BAD_QUERY.size() - 1);
const std::string LOAD_ERROR_LINE = COUNT_LOAD_ERROR.substr(0, COUNT_LOAD_ERROR.size() - 1);

INSTANTIATE_TEST_SUITE_P(CountLines, Printer, ::testing::Values(
    print_case{{"2"}, true, nullptr, "", false, "2\n"},
    print_case{{"2"}, true, nullptr, "[]", false, "2\n"},
    print_case{{"2"}, true, nullptr, "", true, "2\n"},
    print_case{{"2"}, true, nullptr, "[]", true, "2\n"},
    print_case{{BAD_QUERY_LINE}, true, nullptr, "", false, COUNT_BAD_QUERY},
    print_case{{BAD_QUERY_LINE}, true, nullptr, "", true, COUNT_BAD_QUERY},
    print_case{{LOAD_ERROR_LINE}, true, nullptr, "'", false, COUNT_LOAD_ERROR},
    print_case{{"**ERROR -2147483648"}, true, nullptr, "", false, "**ERROR -2147483648\n"},
    print_case{{"0", "1"}, true, nullptr, "[]", false, "0\n1\n"},
    print_case{{"0", "1"}, true, nullptr, "", true, "0\n1\n"},
    print_case{{RESULT_TOO_LARGE}, true, nullptr, "[]", true, RESULT_TOO_LARGE + "\n"},
    print_case{{"2"}, true, "hello.xml", "", false, "hello.xml\t2\n"},
    print_case{{"2"}, true, "hello.xml", "[]", false, "hello.xml\t2\n"},
    print_case{{BAD_QUERY_LINE}, true, "hello.xml", "", false, "hello.xml\t" + COUNT_BAD_QUERY},
    print_case{{"2"}, true, "hello.xml", "", true, bytes("hello.xml\0" "2\0")},
    print_case{{"0", "1"}, true, "a.xml", "", true, bytes("a.xml\0" "0\0a.xml\0" "1\0")},
    print_case{{LOAD_ERROR_LINE}, true, "nope.xml", "", true,
               "nope.xml" + bytes("\0") + LOAD_ERROR_LINE + bytes("\0")},
    print_case{{}, true, nullptr, "", false, ""}));

// A stream that refuses every write, such as standard output closed for
// writing, or one that fills up, such as /dev/full.
std::FILE* refusing_stream() {
    return std::fopen("/dev/null", "r");
}

// Is a failed write kept, never lost, and only the first one, which says
// why the rest failed too? Both on the write and on the flush.
TEST(PrinterWriteErrors, TheFirstFailureIsKept) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    output out;
    out.stream = full;
    print_answer(out, answer_of({"hello"}), false);
    EXPECT_EQ(out.write_errno, 0) << "a buffered write cannot fail yet";
    EXPECT_FALSE(flush_output(out));
    EXPECT_EQ(out.write_errno, ENOSPC);
    std::fclose(full);

    std::FILE* refusing = refusing_stream();
    ASSERT_NE(refusing, nullptr);
    out.stream = refusing;
    out.write_errno = 0;
    print_formatted(out, "%s\n", "trace");
    EXPECT_EQ(out.write_errno, EBADF);
    out.write_errno = ENOSPC;  // as if an earlier write had failed so
    print_answer(out, answer_of({"x"}), true);
    write_bytes(out, "y", 1);
    EXPECT_FALSE(flush_output(out));
    EXPECT_EQ(out.write_errno, ENOSPC);
    std::fclose(refusing);
}

// A stream in error with no errno to tell why is an I/O error.
TEST(PrinterWriteErrors, AStreamInErrorIsAnIoError) {
    std::FILE* refusing = refusing_stream();
    ASSERT_NE(refusing, nullptr);
    EXPECT_EQ(std::fputc('x', refusing), EOF);
    output out;
    out.stream = refusing;
    errno = 0;
    EXPECT_FALSE(flush_output(out));
    EXPECT_EQ(out.write_errno, EIO);
    std::fclose(refusing);
}

}  // namespace
