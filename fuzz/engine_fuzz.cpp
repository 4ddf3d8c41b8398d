// The query engine on arbitrary documents and queries.
//
// Input layout: one byte of flags (bit 0 --asciify, bit 1 --raw, bit 2
// --trim; bits 3..7 are passed as well, as bits the engine must ignore),
// one byte of action (low three bits 0 get-text, 1 full query, 2 count,
// 3 list, 4 to 7 a code taken from the whole byte), then the query up to
// the first NUL, then the document up to the next NUL. Documents without a '<' are skipped: they
// would be taken for file names, and the fuzzer must not open /dev/zero.
//
// Checked, besides memory safety and undefined behaviour:
// - the sized-buffer protocol: the sized call and the copying call agree,
//   an exact-capacity buffer gets the text and its NUL and nothing past
//   them, the text holds no NUL, a short buffer gets one NUL and -1, and a
//   capacity of 0 or less writes nothing;
// - error texts have the error form; escaped results are pure ASCII;
// - count_query against the full query of number(count(QUERY)), which must
//   agree on loading and on the value for documents where both loads read
//   the same bytes (ASCII only);
// - list_query's one load against run_query's two, and the list against a
//   model built from get-text alone: the get-text result of (QUERY)[i] for
//   each i from 1 to the count, each followed by a NUL, or the first of
//   them that is an error text.
#include "expected_texts.h"
#include "fuzz_check.h"
#include "zelkin.h"

#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

constexpr std::size_t GUARD = 16;
constexpr unsigned char FILL = 0xA5;

bool untouched(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) != FILL)
            return false;
    return true;
}

bool starts_with(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool ends_with(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The signed result and the text of one request, with the protocol checked.
struct fetched {
    int sign_length;
    std::string text;
};

fetched fetch_checked(const char* document, const char* query, int flags, int action) {
    const int sized = run_query(nullptr, 0, document, query, flags, action);
    FUZZ_CHECK(sized != INT_MIN && sized != -1);
    const std::size_t length = static_cast<std::size_t>(sized < 0 ? -sized : sized);

    // Exact capacity: text, NUL, and nothing after them. For an empty text
    // that capacity is 0, which writes nothing (the driver's buffer is
    // zeroed).
    char* buffer = static_cast<char*>(std::malloc(length + 1 + GUARD));
    std::memset(buffer, FILL, length + 1 + GUARD);
    const int copied = run_query(buffer, static_cast<int>(length), document, query, flags,
                                 action);
    FUZZ_CHECK(copied == sized);
    if (length == 0) {
        FUZZ_CHECK(untouched(buffer, 1 + GUARD));
    } else {
        FUZZ_CHECK(buffer[length] == '\0');
        // Only a list holds NULs: one after each value, the last included.
        if (action == ACTION_LIST && sized > 0)
            FUZZ_CHECK(buffer[length - 1] == '\0');
        else
            FUZZ_CHECK(std::memchr(buffer, '\0', length) == nullptr);
        FUZZ_CHECK(untouched(buffer + length + 1, GUARD));
    }
    fetched result{sized, std::string(buffer, length)};
    std::free(buffer);

    // One byte short: a NUL at the start, -1, nothing else written. A
    // capacity of 0 or less (one byte short of a one-byte text, or -1 for an
    // empty one) writes nothing at all and gives the length.
    char* short_buffer = static_cast<char*>(std::malloc(length + GUARD));
    std::memset(short_buffer, FILL, length + GUARD);
    if (length > 1) {
        const int cut = run_query(short_buffer, static_cast<int>(length) - 1, document, query,
                                  flags, action);
        FUZZ_CHECK(cut == -1);
        FUZZ_CHECK(short_buffer[0] == '\0');
        FUZZ_CHECK(untouched(short_buffer + 1, length - 1 + GUARD));
    } else {
        const int none = run_query(short_buffer, static_cast<int>(length) - 1, document,
                                   query, flags, action);
        FUZZ_CHECK(none == sized);
        FUZZ_CHECK(untouched(short_buffer, length + GUARD));
    }
    std::free(short_buffer);
    return result;
}

// A load error text has pugixml's description straight after the colon;
// the engine's other error texts have a blank there.
bool is_load_error(const fetched& r) {
    return r.sign_length < 0 && starts_with(r.text, "**ERROR:") && r.text.size() > 8 &&
           r.text[8] != ' ';
}

// Whether `count` is what count_query must give for the value `number`:
// the number with its fraction dropped when that is an int, else (NaN, the
// infinities and everything past the int range) INT_MIN. Compared as
// doubles, so the check itself never converts an out-of-range double.
bool count_stands_for(int count, double number) {
    if (std::isnan(number))
        return count == INT_MIN;
    const double whole = std::trunc(number);
    const bool fits = whole >= static_cast<double>(std::numeric_limits<int>::min()) &&
                      whole <= static_cast<double>(std::numeric_limits<int>::max());
    return fits ? static_cast<double>(count) == whole : count == INT_MIN;
}

// The text that run_query hands over, fetched as the driver does, with no
// check of the protocol (fetch_checked does that for the request itself).
fetched fetch_plain(const std::string& document, const std::string& query, int flags,
                    int action) {
    const int sized = run_query(nullptr, 0, document.c_str(), query.c_str(), flags, action);
    const std::size_t length = static_cast<std::size_t>(sized < 0 ? -sized : sized);
    std::vector<char> buffer(length + 1, '\0');
    run_query(buffer.data(), static_cast<int>(length), document.c_str(), query.c_str(), flags,
              action);
    return {sized, std::string(buffer.data(), length)};
}

// Whether `query` can be put in parentheses whole: every parenthesis outside
// a string literal closes one opened before it, and all are closed. A query
// such as "//b) | (//c" would otherwise change its meaning when wrapped.
bool wraps_whole(const std::string& query) {
    int depth = 0;
    char quote = 0;
    for (const char c : query) {
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')' && --depth < 0) {
            return false;
        }
    }
    return depth == 0 && quote == 0;
}

// The list as get-text alone gives it: (QUERY)[i] for each i from 1 to n,
// each value followed by a NUL; the first error text stands for the whole.
fetched list_model(const std::string& document, const std::string& query, int flags, int n) {
    fetched model{0, std::string()};
    for (int i = 1; i <= n; ++i) {
        const fetched value = fetch_plain(
            document, "(" + query + ")[" + std::to_string(i) + "]", flags, ACTION_GET_TEXT);
        if (value.sign_length < 0)
            return value;
        model.text += value.text;
        model.text += '\0';
    }
    model.sign_length = static_cast<int>(model.text.size());
    return model;
}

// The same count of nodes, through the same load as the list's (the same
// flags, so the same encoding detection and parse options): the full
// query's count((QUERY)), or -1 when that is an error text.
int node_count(const std::string& document, const std::string& query, int flags) {
    const fetched value = fetch_plain(document, "count((" + query + "))",
                                      flags & ~QUERY_ASCIIFY, ACTION_FULL_QUERY);
    if (value.sign_length < 0)
        return -1;
    return static_cast<int>(std::strtod(value.text.c_str(), nullptr));
}

// Each (QUERY)[i] loads the document twice, so only small lists are
// compared; wrapping must not change the query's meaning, nor push it past
// the library's depth limit (the model's error texts would differ then).
void check_list_against_model(const std::string& document, const std::string& query,
                              int flags, const fetched& list) {
    constexpr int MOST_VALUES = 32;
    if (!wraps_whole(query))
        return;
    const int n = node_count(document, query, flags);
    if (n < 0 || n > MOST_VALUES)
        return;
    const fetched model = list_model(document, query, flags, n);
    if (model.sign_length < 0 && model.text.find("BAD_XPATH") != std::string::npos)
        return;
    FUZZ_CHECK(list.sign_length == model.sign_length);
    FUZZ_CHECK(list.text == model.text);
}

bool all_ascii(const char* text) {
    for (; *text != '\0'; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80)
            return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const int flags = ((data[0] & 7) << 12) | (data[0] & 0xF8);
    const int selector = data[1] & 7;
    const int action = selector <= 3 ? selector : static_cast<std::int8_t>(data[1]);
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t split = rest.find('\0');
    if (split == std::string::npos)
        return 0;
    const std::string query = rest.substr(0, split);
    const std::string document = rest.substr(split + 1).c_str();  // up to the next NUL
    if (document.find('<') == std::string::npos)
        return 0;

    const fetched result = fetch_checked(document.c_str(), query.c_str(), flags, action);
    if (result.sign_length < 0) {
        // Escaping keeps what it converted before the bad byte in front of
        // its error text; every other error text stands alone.
        FUZZ_CHECK(starts_with(result.text, "**ERROR") ||
                   ((flags & QUERY_ASCIIFY) != 0 && ends_with(result.text, MALFORMED_UTF8.c_str())));
        FUZZ_CHECK(result.text.size() >= 11 && ends_with(result.text, "**"));
    }
    if (action != ACTION_GET_TEXT && action != ACTION_FULL_QUERY && action != ACTION_LIST)
        FUZZ_CHECK(result.sign_length == 0 || is_load_error(result));
    if (result.sign_length >= 0 && (flags & QUERY_ASCIIFY) != 0) {
        for (const char c : result.text)
            FUZZ_CHECK((c >= 0x01 && c <= 0x7E) || (c == '\0' && action == ACTION_LIST));
    }
    if (action == ACTION_LIST) {
        // The one-load list gives what the two calls gave.
        char* one_load = nullptr;
        const int one_load_result = list_query(&one_load, document.c_str(), query.c_str(), flags);
        FUZZ_CHECK(one_load_result == result.sign_length);
        FUZZ_CHECK(std::string(one_load, result.text.size()) == result.text);
        FUZZ_CHECK(one_load[result.text.size()] == '\0');
        std::free(one_load);
        if (!is_load_error(result))
            check_list_against_model(document, query, flags, result);
    }

    const int count = count_query(document.c_str(), query.c_str());
    FUZZ_CHECK(count_query(document.c_str(), query.c_str()) == count);

    // Both loads read ASCII the same way; otherwise encoding detection may
    // rightly make them differ.
    if (!all_ascii(document.c_str()))
        return 0;
    const std::string number_query = "number(count(" + query + "))";
    const fetched value =
        fetch_checked(document.c_str(), number_query.c_str(), 0, ACTION_FULL_QUERY);
    if (is_load_error(value)) {
        FUZZ_CHECK(count == -2);
        if ((flags & QUERY_TRIM) == 0 && action <= ACTION_FULL_QUERY && action >= 0)
            FUZZ_CHECK(is_load_error(result));
        return 0;
    }
    if (value.sign_length < 0) {
        // Wrapping the query in number() adds a level, which can pass the
        // library's depth limit: only an error free of that may disagree.
        if (value.text.find("depth") == std::string::npos)
            FUZZ_CHECK(count == -3);
        return 0;
    }
    // The other way round, the wrapper's parentheses can balance a query
    // that does not compile alone ("//b) - (1"), so a count of -3 is not
    // compared.
    if (count == -3)
        return 0;
    // The value is printed with six decimals, so allow for its rounding.
    const double number = std::strtod(value.text.c_str(), nullptr);
    FUZZ_CHECK(count_stands_for(count, number) || count_stands_for(count, number - 1e-6) ||
               count_stands_for(count, number + 1e-6));
    return 0;
}
