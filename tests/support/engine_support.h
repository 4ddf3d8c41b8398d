// What the engine's tests share: the example document, fixture paths,
// asking the engine for an answer on its one road, fetching a result
// through the sized-buffer protocol, and the engine row with its runner.
#ifndef ZELKIN_TESTS_ENGINE_SUPPORT_H
#define ZELKIN_TESTS_ENGINE_SUPPORT_H

#include "zelkin.h"

#include "query/engine.h"

#include "hello.h"
#include "printable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <ios>
#include <ostream>
#include <string>
#include <vector>

inline std::string data_file(const char* name) {
    return std::string(ZELKIN_TEST_DATA) + "/" + name;
}

// `document` as a source of `kind`: an argument or a path points to it (it
// must outlive the answer); for standard input's text and a stream its
// bytes go in a block of their own, given up to the engine, and standard
// input's text ends at its first NUL.
inline document_source source_of(source_kind kind, const std::string& document) {
    document_source source;
    source.kind = kind;
    if (kind == source_kind::argument || kind == source_kind::path) {
        source.text = document.c_str();
    } else {
        char* block = static_cast<char*>(std::malloc(document.size() + 1));
        std::memcpy(block, document.data(), document.size());
        block[document.size()] = '\0';
        source.bytes = block;
        source.size = kind == source_kind::stdin_text ? std::strlen(block) : document.size();
    }
    return source;
}

// Asks the engine on its one road, as the command line does: `query` (with
// `match`, `variables` and `namespaces`, when given) prepared once, then
// `document` loaded as a source of `kind` (see source_of) and answered, its
// error answer explained when `explain_errors` asks, as under --verbose, and
// read in `format`.
inline answer ask(source_kind kind, const std::string& document, const std::string& query,
                  int flags, int action, const char* match = nullptr,
                  std::initializer_list<variable_binding> variables = {},
                  const std::vector<namespace_binding>& namespaces = {},
                  bool explain_errors = false,
                  document_format format = document_format::xml) {
    query_request request;
    request.format = format;
    request.action = action;
    request.flags = flags;
    request.query = query.c_str();
    request.match = match;
    request.variables = variables;
    request.namespaces = namespaces;
    request.explain_errors = explain_errors;
    return answer_document(prepare_query(request), source_of(kind, document));
}

// The answer's records, each followed by a NUL, as run_query hands a list
// over.
inline std::string joined_records(const answer& got) {
    std::string text;
    for (size_t i = 0; i < got.record_count(); ++i) {
        text += got.record(i);
        text += '\0';
    }
    return text;
}

// The answer's text and error flag as run_query's signed length gives them.
inline int signed_length(const answer& got) {
    const int length = static_cast<int>(got.text.size());
    return got.error ? -length : length;
}

struct outcome {
    std::string text;
    int result;
};

// Fetches a result as a caller of the sized-buffer protocol does: once with
// no buffer to learn the length, then with a buffer of exactly that size. Checks on the way that both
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

// Runs the row through run_query's sized-buffer protocol (see fetch) and
// asks the engine on its road (see ask); both must give the text and its
// signed length: a list's records each with its NUL, any other answer, an
// error text included, as its one record.
inline void expect_engine_row(const engine_case& c) {
    const outcome got = fetch(c.input, c.query, c.flags, c.action);
    EXPECT_EQ(got.text, c.text);
    const int length = static_cast<int>(c.text.size());
    EXPECT_EQ(got.result, c.error ? -length : length);
    const answer asked = ask(source_kind::argument, c.input, c.query, c.flags, c.action);
    EXPECT_EQ(asked.error, c.error);
    if (c.action == ACTION_LIST && !c.error) {
        EXPECT_EQ(joined_records(asked), c.text);
    } else {
        EXPECT_EQ(asked.text, c.text);
        EXPECT_EQ(asked.record_count(), 1u);
    }
}


// A table of engine rows; each file names its own suites after it.
class engine_rows : public ::testing::TestWithParam<engine_case> {};

// The example document loaded as the engine loads it.
class hello_document : public ::testing::Test {
protected:
    pugi::xml_document doc;
    void SetUp() override { ASSERT_TRUE(doc.load_string(HELLO.c_str())); }
};

#endif
