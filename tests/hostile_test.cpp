// Inputs that break XML tools, each answered with a result, an error text or
// a usage error: documents nested a million levels deep, a 100 MB attribute,
// queries nested past the library's depth limit, a directory, named pipes
// (without a writer, written slowly, without end), a terminal and an
// unreadable file as INFILE, arguments that are not UTF-8 and binary
// standard input. The heavy cases, with their timings and peak memory, are
// in scripts/manual/hostile-inputs.sh, and results of 2 GiB and more in
// scripts/manual/result-too-large.sh.
#include "zelkin.h"

#include "cli_case.h"
#include "engine_support.h"
#include "expected_texts.h"
#include "run_process.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The binary under test is built as this program is.
constexpr bool built_with_address_sanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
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

// --- Deep documents ---------------------------------------------------------

// Does a document nested a million levels deep load, answer every action
// and print, without the library or our code recursing once per level?
TEST(SlowDeepDocument, MillionLevelsThroughEveryAction) {
    const size_t depth = 1000000;
    const std::string doc = nested_document(depth);

    EXPECT_EQ(fetch(doc, "//a[not(a)]", 0, ACTION_GET_TEXT).text, "x");
    const outcome count_number = fetch(doc, "count(//a)", 0, ACTION_FULL_QUERY);
    EXPECT_EQ(count_number.result, 14);
    EXPECT_EQ(count_number.text, "1000000.000000");
    EXPECT_EQ(count_query(doc.c_str(), "//a"), 1000000);
    EXPECT_EQ(count_query(doc.c_str(), "//a[ancestor::a]"), 999999);

    // Raw printing gives the document back byte for byte.
    const outcome printed = fetch(doc, "/", QUERY_RAW, ACTION_FULL_QUERY);
    EXPECT_EQ(printed.result, static_cast<int>(doc.size()));
    EXPECT_TRUE(printed.text == doc) << "raw print of the deep document differs";
    const outcome children = fetch(doc, "/", QUERY_RAW, ACTION_GET_TEXT);
    EXPECT_TRUE(children.text == doc) << "raw get-text of the deep document differs";
}

// Is indented printing of a deep chain exact, one tab more on each level?
// (Its size grows with the square of the depth; a million levels would be
// far past 2 GiB, which scripts/manual/hostile-inputs.sh shows.)
TEST(DeepDocument, IndentedPrintingOfThreeThousandLevels) {
    const size_t depth = 3000;
    std::string expected;
    for (size_t d = 0; d + 1 < depth; ++d) expected += std::string(d, '\t') + "<a>\n";
    expected += std::string(depth - 1, '\t') + "<a>x</a>\n";
    for (size_t d = depth - 1; d-- > 0;) expected += std::string(d, '\t') + "</a>\n";

    const outcome printed = fetch(nested_document(depth), "/a", 0, ACTION_FULL_QUERY);
    EXPECT_EQ(printed.result, static_cast<int>(expected.size()));
    EXPECT_TRUE(printed.text == expected) << "indented print of the deep chain differs";
}

// --- Large values -----------------------------------------------------------

// Does a 100 MB attribute value come back whole, escaped or not?
TEST(SlowLargeValue, HundredMegabyteAttribute) {
    const std::string value(100u << 20, 'v');
    const std::string doc = "<a x='" + value + "'>t</a>";

    const outcome got = fetch(doc, "//@x", 0, ACTION_GET_TEXT);
    EXPECT_EQ(got.result, static_cast<int>(value.size()));
    EXPECT_TRUE(got.text == value) << "the attribute value came back changed";
    const outcome escaped = fetch(doc, "//@x", QUERY_ASCIIFY, ACTION_GET_TEXT);
    EXPECT_TRUE(escaped.text == value) << "the escaped attribute value came back changed";
    const outcome line = fetch(doc, "//@x", QUERY_RAW, ACTION_FULL_QUERY);
    EXPECT_TRUE(line.text == "x=\"" + value + "\"") << "the attribute line came back changed";
    EXPECT_EQ(fetch(doc, "string-length(//@x)", 0, ACTION_FULL_QUERY).text, "104857600.000000");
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
    const outcome get = fetch(doc, q, 0, ACTION_GET_TEXT);
    EXPECT_EQ(get.text, TOO_DEEP);
    EXPECT_EQ(get.result, -static_cast<int>(TOO_DEEP.size()));
    const outcome full = fetch(doc, q, 0, ACTION_FULL_QUERY);
    EXPECT_EQ(full.text, TOO_DEEP);
    EXPECT_EQ(full.result, -static_cast<int>(TOO_DEEP.size()));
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
        const outcome got = fetch(ZELKIN_TEST_DATA, "//a", QUERY_ASCIIFY, action);
        EXPECT_EQ(got.text, IO_ERROR);
        EXPECT_EQ(got.result, -static_cast<int>(IO_ERROR.size()));
    }
    EXPECT_EQ(count_query(ZELKIN_TEST_DATA, "//a"), -2);
}

// A producer started beside zelkin: after `delay`, as soon as a reader has
// `fifo` open (until then opening it for writing fails at once), it opens
// it, writes `text` (nothing when empty) and closes it. It keeps trying
// until finish(), so that a reader slow to start (under valgrind) still
// gets its writer, and a reader that never waits leaves it nothing to wait
// for.
class late_writer {
public:
    late_writer(std::string fifo, std::chrono::milliseconds delay, std::string text)
        : thread_([this, fifo, delay, text] { run(fifo, delay, text); }) {}
    late_writer(const late_writer&) = delete;
    late_writer& operator=(const late_writer&) = delete;
    ~late_writer() { finish(); }

    void finish() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }

private:
    void run(const std::string& fifo, std::chrono::milliseconds delay, const std::string& text) {
        std::this_thread::sleep_for(delay);
        while (!stop_) {
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            if (fcntl(fd, F_SETFL, 0) == 0 && !text.empty() &&
                write(fd, text.data(), text.size()) < 0)
                std::perror("write");
            close(fd);
            return;
        }
    }

    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// SlowLateWriters: inputs whose writer comes late on purpose, so that the
// read must wait for it. They spend their time waiting, so they run with
// the slow tests, out of the quick loop.

// Does a named pipe wait for its writer, as cat does, and then read it
// whole, once, for every action?
TEST(SlowLateWriters, NamedPipeWaitsForItsWriter) {
    const scratch_dir dir("zelkin-hostile");
    const std::string fifo = dir.path() + "/pipe.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // A pipe that no writer ever opens would keep the test waiting: end the
    // test program rather than the suite.
    alarm(120);
    const std::chrono::milliseconds later(300);
    {
        late_writer writer(fifo, later, HELLO);
        EXPECT_EQ(ask(source_kind::argument, fifo, "//b[2]", 0, ACTION_GET_TEXT).text, "world");
    }
    {
        late_writer writer(fifo, later, HELLO);
        EXPECT_EQ(count_query(fifo.c_str(), "//b"), 2);
    }
    {
        // A writer that sends nothing leaves the empty document.
        late_writer writer(fifo, later, "");
        EXPECT_EQ(ask(source_kind::path, fifo, "//b", 0, ACTION_GET_TEXT).text, NO_ELEMENT);
    }
    alarm(0);
}

// Is a file that cannot be read reported like one that does not exist?
// Root reads any file, so as root (and CI runs as root) zelkin runs as
// nobody through setpriv, from a copy in a folder that nobody may enter.
TEST(SpecialInput, UnreadableFileIsNotFound) {
    const scratch_dir dir("zelkin-hostile");
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    const std::string file = dir.path() + "/secret.xml";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0000);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "<a>x</a>", 8), 8);
    close(fd);

    std::string program = ZELKIN_BINARY;
    std::vector<std::string> before_args;
    if (geteuid() == 0) {
        const std::string copy = dir.path() + "/zelkin";
        std::filesystem::copy_file(ZELKIN_BINARY, copy);
        ASSERT_EQ(chmod(copy.c_str(), 0755), 0);
        program = "setpriv";
        before_args = {"--reuid=nobody", "--regid=nogroup", "--clear-groups", copy};
        std::vector<std::string> probe_args = before_args;
        probe_args.push_back("--version");
        const process_result probe =
            run_process(program, dir.path(), {probe_args, "", "", "", ""});
        if (probe.status != 0)
            GTEST_SKIP() << "running as root, and setpriv cannot run zelkin as nobody (status "
                         << probe.status << "): " << probe.err;
    } else {
        EXPECT_EQ(fetch(file, "//a", 0, ACTION_GET_TEXT).text, NOT_FOUND);
        EXPECT_EQ(count_query(file.c_str(), "//a"), -2);
    }
    const cli_case rows[] = {
        {{"//a", file}, "", NOT_FOUND + "\n", "", 0},
        {{"-f", "//a", file}, "", NOT_FOUND + "\n", "", 0},
        {{"-c", "//a", file}, "", COUNT_LOAD_ERROR, "", 0},
    };
    for (const cli_case& row : rows) {
        std::vector<std::string> args = before_args;
        args.insert(args.end(), row.args.begin(), row.args.end());
        SCOPED_TRACE(testing::PrintToString(row));
        expect_output(row, run_process(program, dir.path(), {args, "", "", "", ""}));
    }
}

// --- The command line ----------------------------------------------------------

class HostileCli : public testing::TestWithParam<cli_case> {};

TEST_P(HostileCli, PrintsExactly) {
    expect_prints_exactly(GetParam());
}

// Are arguments that are not UTF-8 passed on as bytes: to the option
// scanner, the XPath lexer, the file system, the parser and the delimiters?
INSTANTIATE_TEST_SUITE_P(NotUtf8Arguments, HostileCli, testing::Values(
    cli_case{{"-\xFF", "//a", "<a>x</a>"}, "", "", "illegal option '-\xFF'\n" + HELP_HINT, 1},
    // The byte is a name test that matches nothing.
    cli_case{{"\xFF", "<a>x</a>"}, "", "\n", "", 0},
    cli_case{{"//a[. = '\xC3']", "<a>\xC3</a>"}, "", "\xC3\n", "", 0},
    cli_case{{"//a", "\xFF.xml"}, "", NOT_FOUND + "\n", "", 0},
    cli_case{{"//a", "<a>\xFF\xFE</a>"}, "", "\xFF\xFE\n", "", 0},
    cli_case{{"-a", "//a", "<a>\xFF</a>"}, "", MALFORMED_UTF8 + "\n", "", 0},
    cli_case{{"-d", "\xFF\xFE", "//a", "<a>x</a>"}, "", "\xFFx\xFE\n", "", 0}));

// Is binary standard input read as far as its first NUL, and answered with
// a result or a load error text?
INSTANTIATE_TEST_SUITE_P(BinaryStdin, HostileCli, testing::Values(
    cli_case{{"-@", "//a"}, bytes("\0\xFF<a>x</a>"), NOT_FOUND + "\n", "", 0},
    cli_case{{"-@", "-c", "//a"}, bytes("<a>x</a>\0<b>"), "1\n", "", 0},
    cli_case{{"-@", "//a"}, bytes("\x89PNG\r\n\x1A\n<\0\0"), BAD_TAG + "\n", "", 0},
    cli_case{{"-@", "//a"}, "<a>\x01\x7F\xFF\xFE</a>", "\x01\x7F\xFF\xFE\n", "", 0},
    cli_case{{"-@", "-a", "//a"}, "<a>\x01\x7F\xFF\xFE</a>",
             "\x01&#x7F;" + MALFORMED_UTF8 + "\n", "", 0}));

// Does a directory as INFILE give an error text on standard output with
// status 0, as other load failures do? The program runs in the examples
// folder, so "." is a directory.
INSTANTIATE_TEST_SUITE_P(DirectoryInput, HostileCli, testing::Values(
    cli_case{{"//a", "."}, "", IO_ERROR + "\n", "", 0},
    cli_case{{"-c", "//a", "."}, "", COUNT_LOAD_ERROR, "", 0}));

// Does a named pipe whose writer comes after zelkin has opened it wait for
// that writer, as cat does, rather than answer that it holds no document?
// (mkfifo p; (sleep 0.5; cat hello.xml > p) & zelkin //b p)
TEST(SlowLateWriters, NamedPipeWhoseWriterComesLater) {
    const scratch_dir dir("zelkin-hostile");
    const std::string fifo = dir.path() + "/pipe.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    alarm(600);  // as above; valgrind may run the binary
    const std::chrono::milliseconds later(500);
    const cli_case rows[] = {
        {{"//b", fifo}, "", "hello\n", "", 0},
        {{"-c", "//b", fifo}, "", "2\n", "", 0},
    };
    for (const cli_case& row : rows) {
        late_writer writer(fifo, later, HELLO);
        expect_prints_exactly(row);
    }
    // A writer that opens the pipe and closes it unwritten: the empty
    // document, as an empty file is.
    const cli_case unwritten[] = {
        {{"-f", "//a", fifo}, "", NO_ELEMENT + "\n", "", 0},
        {{"-c", "//a", fifo}, "", COUNT_LOAD_ERROR, "", 0},
    };
    for (const cli_case& row : unwritten) {
        late_writer writer(fifo, later, "");
        expect_prints_exactly(row);
    }
    alarm(0);
}

// Under -H, does each input's output leave before the next input is read?
// The writer of this named pipe opens it only once the first input's record
// has come, as a pipeline that feeds zelkin's answers back to it does: an
// output kept in zelkin's buffer while it waits for that writer would leave
// both waiting for ever.
TEST(HostileCliInput, EachInputsRecordsLeaveBeforeTheNextIsRead) {
    const scratch_dir dir("zelkin-hostile");
    const std::string fifo = dir.path() + "/pipe.xml";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const cli_case rows[] = {
        {{"-H", "//b", "hello.xml", fifo}, "", "hello.xml\thello\n" + fifo + "\thello\n", "", 0},
        {{"-H", "-c", "//b", "hello.xml", fifo, "hello.xml"}, "",
         "hello.xml\t2\n" + fifo + "\t2\nhello.xml\t2\n", "", 0},
        {{"-Hzl", "//b", "hello.xml", fifo}, "",
         "hello.xml" + bytes("\0") + "hello" + bytes("\0") + "hello.xml" + bytes("\0") +
             "world" + bytes("\0") + fifo + bytes("\0") + "hello" + bytes("\0") + fifo +
             bytes("\0") + "world" + bytes("\0"),
         "", 0},
    };
    for (const cli_case& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row));
        invocation call{row.args, "", "", "", ""};
        call.late_pipe_path = fifo;
        call.late_pipe_text = HELLO;
        expect_output(row, run_zelkin(call));
        if (HasFailure())
            break;  // the rest would wait as long
    }
}

// A named pipe with its writer's end open before zelkin starts, so that
// zelkin finds a writer (or, once the test closes it, a writer that has
// gone), and a reader that never reads, which keeps writes from failing
// before zelkin has opened the pipe and keeps what they wrote in it. The
// test closes writer_end itself.
struct pipe_with_writer {
    scratch_dir dir{"zelkin-hostile"};
    std::string path = dir.path() + "/pipe.xml";
    int keep_open = -1;
    int writer_end = -1;

    pipe_with_writer() {
        if (mkfifo(path.c_str(), 0600) == 0)
            keep_open = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (keep_open >= 0)
            writer_end = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_GE(writer_end, 0) << "cannot make the named pipe " << path;
    }
    pipe_with_writer(const pipe_with_writer&) = delete;
    pipe_with_writer& operator=(const pipe_with_writer&) = delete;
    ~pipe_with_writer() {
        if (keep_open >= 0)
            close(keep_open);
    }
};

// A named pipe that holds a whole document, kept there by another reader,
// whose writer has gone before zelkin opens it: is that document read, and
// its end taken as the end, rather than wait for ever for a writer?
TEST(HostileCliInput, NamedPipeHoldingADocumentItsWriterLeft) {
    const pipe_with_writer pipe;
    ASSERT_GE(pipe.writer_end, 0);
    alarm(600);
    ASSERT_EQ(write(pipe.writer_end, HELLO.data(), HELLO.size()),
              static_cast<ssize_t>(HELLO.size()));
    close(pipe.writer_end);
    expect_prints_exactly({{"//b[2]", pipe.path}, "", "world\n", "", 0});
    alarm(0);
}

// Is a named pipe whose writer sends the document slowly, in pieces, read
// to its end, once?
TEST(SlowLateWriters, NamedPipeWrittenSlowly) {
    const pipe_with_writer pipe;
    ASSERT_GE(pipe.writer_end, 0);
    alarm(600);
    const int writer_end = pipe.writer_end;
    std::thread writer([writer_end] {
        for (const char* piece : {"<a><b>one</b>", "<b>t", "wo</b>", "</a>"}) {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (write(writer_end, piece, std::strlen(piece)) < 0)
                break;
        }
        close(writer_end);
    });
    expect_prints_exactly(
        {{"-f", "//b", pipe.path}, "", "<b>one</b>\n<b>two</b>\n\n", "", 0});
    writer.join();
    alarm(0);
}

// Is standard input that is a socket, as some programs give their children,
// read whole when it is named, as a pipe would be? Linux will not open a
// socket by path, so zelkin reads the descriptor that the name stands for.
TEST(HostileCliInput, SocketNamedAsStandardInput) {
    const cli_case rows[] = {
        {{"//b", "/dev/stdin"}, HELLO, "hello\n", "", 0},
        {{"-c", "//b", "/dev/fd/0"}, HELLO, "2\n", "", 0},
        {{"-f", "//b[2]", "/proc/self/fd/0"}, HELLO, "<b>world</b>\n\n", "", 0},
        {{"/a", "/dev/stdin"}, bytes("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0"), "\xC3\xA9\n", "",
         0},
        {{"//b", "/dev/stdin"}, "", NO_ELEMENT + "\n", "", 0},
    };
    alarm(600);
    for (const cli_case& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row));
        invocation call{row.args, row.stdin_text, "", "", ""};
        call.stdin_socket = true;
        expect_output(row, run_zelkin(call));
    }
    alarm(0);
}

// Is a socket that its giver left non-blocking read whole, though the
// document comes only after zelkin has started reading: each read that
// finds nothing yet must wait for the stream, not end the document.
TEST(SlowLateWriters, NonBlockingSocketWrittenLate) {
    const cli_case rows[] = {
        {{"//b", "/dev/stdin"}, HELLO, "hello\n", "", 0},
        {{"-c", "//b", "/dev/fd/0"}, HELLO, "2\n", "", 0},
    };
    alarm(600);
    for (const cli_case& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row));
        invocation call{row.args, row.stdin_text, "", "", ""};
        call.stdin_socket = true;
        call.stdin_nonblocking = true;
        call.stdin_delay_ms = 300;
        expect_output(row, run_zelkin(call));
    }
    alarm(0);
}

// Is a terminal refused at once, rather than read until someone types an
// end of file? (-@ is the way to read one.)
TEST(HostileCliInput, TerminalIsAnIoError) {
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
        GTEST_SKIP() << "no pseudo-terminal to name";
    const std::string path = ptsname(terminal);
    alarm(600);
    expect_prints_exactly({{"//a", path}, "", IO_ERROR + "\n", "", 0});
    expect_prints_exactly({{"-c", "//a", path}, "", COUNT_LOAD_ERROR, "", 0});
    alarm(0);
    close(terminal);
}

// Does a stream of gigabytes end in the clean refusal of running out of
// memory, the same for a pipe named by path as for standard input? The
// shell limits zelkin's address space to 100 MB; the stream is ten times
// that.
TEST(HostileCliInput, EndlessPipeRunsOutOfMemoryCleanly) {
    if (built_with_address_sanitizer())
        GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
    const std::string feed = "ulimit -v 100000 && head -c 1000000000 /dev/zero | \"$0\" ";
    for (const char* reader : {"//a /dev/stdin", "-c //a /dev/stdin", "-@ //a"}) {
        SCOPED_TRACE(reader);
        const process_result r =
            run_process("sh", ".", {{"-c", feed + reader, ZELKIN_BINARY}, "", "", "", ""});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "FATAL ERROR: Out of memory.\n");
        EXPECT_EQ(r.status, 1);
    }
}

}  // namespace
