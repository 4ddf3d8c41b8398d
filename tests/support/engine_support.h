// What the engine's tests share: the example document, fixture paths,
// fetching a result the way the driver does, and the engine row with its
// runner.
#ifndef ZELKIN_TESTS_ENGINE_SUPPORT_H
#define ZELKIN_TESTS_ENGINE_SUPPORT_H

#include "zelkin.h"

#include "query/engine.h"

#include "hello.h"
#include "printable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ios>
#include <ostream>
#include <string>
#include <vector>

inline std::string data_file(const char* name) {
    return std::string(ZELKIN_TEST_DATA) + "/" + name;
}

struct outcome {
    std::string text;
    int result;
};

// Fetches a result the way the driver does: once with no buffer to learn the
// length, then with a buffer of exactly that size. Checks on the way that both
// calls agree and that exactly length + 1 bytes were written.
inline outcome fetch(const std::string& input, const std::string& query, int flags,
                     int action) {
    const int sized = run_query(nullptr, 0, input.c_str(), query.c_str(), flags, action);
    EXPECT_NE(sized, -1) << "a sizing call has no buffer to be too small";
    const int length = std::abs(sized);
    std::vector<char> buffer(static_cast<size_t>(length) + 2, '#');
    const int result =
        run_query(buffer.data(), length, input.c_str(), query.c_str(), flags, action);
    EXPECT_EQ(result, sized) << "the second call must give the first call's result";
    // With capacity 0 (the empty text) nothing at all is written.
    EXPECT_EQ(buffer[length], length == 0 ? '#' : '\0');
    EXPECT_EQ(buffer[length + 1], '#') << "written past the terminating NUL";
    return {std::string(buffer.data(), static_cast<size_t>(length)), result};
}

// One engine row: {input, query, flags, action, expected text, whether it
// is an error text}. The input is XML text, or a file name when it holds
// no '<'.
struct engine_case {
    std::string input;
    std::string query;
    int flags;
    int action;
    std::string text;
    bool error;  // the result is the length negated
};

inline void PrintTo(const engine_case& c, std::ostream* os) {
    *os << "'" << visible(c.input, 48) << "' '" << visible(c.query, 48) << "' flags 0x"
        << std::hex << c.flags << std::dec << " action " << c.action;
}

// Runs the row through run_query as the driver does (see fetch) and checks
// the text and its signed length.
inline void expect_engine_row(const engine_case& c) {
    const outcome got = fetch(c.input, c.query, c.flags, c.action);
    EXPECT_EQ(got.text, c.text);
    const int length = static_cast<int>(c.text.size());
    EXPECT_EQ(got.result, c.error ? -length : length);
}

// A list row: through run_query as expect_engine_row does, and through
// list_query's one load, which must give the same text and signed length.
inline void expect_list_row(const engine_case& c) {
    expect_engine_row(c);
    char* text = nullptr;
    const int result = list_query(&text, c.input.c_str(), c.query.c_str(), c.flags);
    ASSERT_NE(text, nullptr);
    const int length = static_cast<int>(c.text.size());
    EXPECT_EQ(result, c.error ? -length : length);
    EXPECT_EQ(std::string(text, static_cast<size_t>(std::abs(result))), c.text);
    EXPECT_EQ(text[std::abs(result)], '\0');
    std::free(text);
}

// A table of engine rows; each file names its own suites after it.
class engine_rows : public ::testing::TestWithParam<engine_case> {};

// The example document loaded as the engine loads it, with the printing
// setting back at its start.
class hello_document : public ::testing::Test {
protected:
    pugi::xml_document doc;
    void SetUp() override {
        ASSERT_TRUE(doc.load_string(HELLO.c_str()));
        output_format_flags = pugi::format_indent;
    }
};

#endif
