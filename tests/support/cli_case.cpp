#include "cli_case.h"

#include "printable.h"
#include "run_process.h"

#include <gtest/gtest.h>

namespace {

// `expected` with ANY_REASON replaced by what `actual` holds in its place,
// when the text around it matches; else `expected` unchanged, which then
// fails the comparison.
std::string with_reason_of(const std::string& actual, const std::string& expected) {
    const size_t at = expected.find(ANY_REASON);
    if (at == std::string::npos)
        return expected;
    const std::string before = expected.substr(0, at);
    const std::string after = expected.substr(at + ANY_REASON.size());
    if (actual.size() <= before.size() + after.size() || actual.compare(0, at, before) != 0 ||
        actual.compare(actual.size() - after.size(), after.size(), after) != 0)
        return expected;
    return actual;
}

}  // namespace

void PrintTo(const cli_case& c, std::ostream* os) {
    *os << "zelkin";
    for (const std::string& arg : c.args) *os << " '" << visible(arg) << "'";
    // Enough of standard input to tell rows apart that differ only there.
    if (!c.stdin_text.empty()) *os << " < '" << visible(c.stdin_text, 32) << "'";
    if (c.stdin_text.size() > 32) *os << " (" << c.stdin_text.size() << " bytes)";
    if (!c.stdin_path.empty()) *os << " < " << c.stdin_path;
    if (!c.stdout_path.empty()) *os << " > " << c.stdout_path;
    if (!c.pipe_text.empty()) *os << " with the pipe '" << visible(c.pipe_text, 32) << "'";
}

void expect_output(const cli_case& c, const process_result& r) {
    EXPECT_EQ(r.out, as_written(c.out));
    EXPECT_EQ(r.err, with_reason_of(r.err, as_written(c.err)));
    EXPECT_EQ(r.status, c.status);
}

void expect_prints_exactly(const cli_case& c) {
    expect_output(c,
                  run_zelkin({c.args, c.stdin_text, c.stdin_path, c.stdout_path, c.pipe_text}));
}
