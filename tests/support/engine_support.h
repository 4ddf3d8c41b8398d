// What the engine's tests share: the example document, fixture paths and
// fetching a result the way the driver does.
#ifndef ZELKIN_TESTS_ENGINE_SUPPORT_H
#define ZELKIN_TESTS_ENGINE_SUPPORT_H

#include "zelkin.h"

#include "query/engine.h"

#include "hello.h"
#include "printable.h"

#include <gtest/gtest.h>

#include <cstdlib>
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
