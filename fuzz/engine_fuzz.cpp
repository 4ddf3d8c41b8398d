// The query engine on arbitrary documents and queries, through its one
// road (prepare_query, then answer_document) for every kind of source, and
// through run_query and count_query, the wrappers kept for old callers.
//
// Input layout: one byte of flags (bit 0 --asciify, bit 1 --raw, bit 2
// --trim; bits 3..7 are passed as well, as bits the engine must ignore),
// one byte of action (low three bits 0 get-text, 1 full query, 2 count,
// 3 list, 4 to 7 a code taken from the whole byte), then the query up to
// the first NUL, then the document. A stream's content is everything after
// that NUL, further NUL bytes included; as XML text (an argument, standard
// input's text) the document ends at the next NUL, and one without a '<' is
// skipped there: it would be taken for a file name, and the fuzzer must not
// open /dev/zero. So is an input whose query would take seconds on its
// document (MOST_WORK).
//
// Checked, besides memory safety, leaks (a block given up must be freed
// whatever happens) and undefined behaviour:
// - run_query's sized-buffer protocol: the sized call and the copying call
//   agree, an exact-capacity buffer gets the text and its NUL and nothing
//   past them, the text holds no NUL (a list's ends in one), a short buffer
//   gets one NUL and -1, and a capacity of 0 or less writes nothing; and
//   what it hands over is the answer's one record, or a list's records each
//   followed by a NUL, negated for an error;
// - error texts have the error form and stand alone as the one record;
//   escaped results are pure ASCII; get-text, the full query and a count
//   give one record; a count's record is its line, as the count reads;
// - the count against the full query of number(count(QUERY)), which must
//   agree on loading and on the value for documents where both loads read
//   the same bytes (ASCII only); count_query gives the answer's count;
// - the list against a model built from get-text alone: the get-text
//   answer of (QUERY)[i] for each i from 1 to the count, each followed by a
//   NUL (under --asciify a malformed value's text too), or the first of
//   them that is another error text;
// - a stream answers exactly as a file of the same bytes does (an in-memory
//   file opened by its /proc/self/fd path);
// - standard input's text answers exactly as the same text given as an
//   argument does, for every action but the count, when its declaration
//   names no encoding that pugixml does not read itself (only then may it
//   be converted); its count, whatever the declaration, is the value of the
//   full query count(QUERY) on the same text, for a query that leaves the
//   count's parenthesis alone (one that closes it may give another type:
//   the count of a true comparison is 1, its full query "true");
// - a match query: "/" selects the document itself, so each action gives
//   the answer without a match (a count's line as a match's count reads;
//   the codes -2 and -3 of a query that closes the count's parenthesis may
//   be its value, so those are not compared); and QUERY as the match with
//   "." as the query gives the list of QUERY;
// - variables: a query with $x and $y bound (x twice, the later binding
//   winning; x is the document's first text) answers as the query with each
//   reference replaced by its value written as a string literal, with no
//   variables at all;
// - string-length(), substring() and translate() on arbitrary bytes (the
//   document's text, bound as variables) against a reference of their own
//   that splits the bytes into code points, each byte of an ill-formed
//   sequence a character of its own; and contains(), starts-with(),
//   substring-before() and substring-after() against the same reference,
//   which finds the needle's characters among the subject's, for the
//   query's bytes and for a piece of the subject cut at any byte;
// - namespace bindings: each name test with a bound prefix (p:L, p:*, @p:L,
//   @p:* on several axes, for the document's own local names and URIs)
//   selects the same nodes as the same step written with local-name() and
//   namespace-uri(); and bindings of prefixes that the query does not
//   write change nothing;
// - whitespace-only text: the tree that pugixml builds under
//   parse_ws_pcdata_xml_space (every load of an XML document) is the tree
//   built with parse_ws_pcdata (all such text kept) less the whitespace-only
//   text nodes that a model of xml:space, walking that tree, says are not
//   preserved: those whose nearest element whose xml:space (the first, as
//   a query finds it) is "preserve" or "default" says "default", or that
//   have none. Without references (the model sees only the expanded
//   text, and "&#32;" is text, not whitespace, to the parser) or with them
//   left unexpanded; and with both flags, all of it is kept.
#include "expected_texts.h"
#include "fuzz_check.h"
#include "memory_file.h"
#include "work_estimate.h"
#include "zelkin.h"

#include <pugixml.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The most node visits, as work_estimate.h estimates them, that one ask of
// the query may cost. Each input asks it some fifty times over, wrapped and
// rewritten, so a query whose work grows with the square of the document's
// size (//a[//absent]) is left out on a document of more than about 450
// nodes, where it would take a second or more under the sanitizers, and
// one whose work grows faster on a smaller one.
constexpr double MOST_WORK = 2e5;

constexpr std::size_t GUARD = 16;
constexpr unsigned char FILL = 0xA5;

bool untouched(const char* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(p[i]) != FILL)
            return false;
    return true;
}

bool ends_with(const std::string& text, const char* suffix);

bool starts_with(const std::string& text, const char* prefix) {
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

bool ends_with(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// What one request asks, besides the document.
struct request {
    std::string query;
    int flags = 0;
    int action = ACTION_GET_TEXT;
    const char* match = nullptr;
    std::vector<variable_binding> variables;
    std::vector<namespace_binding> namespaces;
};

// The one way this target asks the engine for an answer: the request
// prepared, then `document` loaded as a source of `kind` and answered. An
// argument or a path is passed as it is (up to its first NUL); standard
// input's text goes in a block of its own, ending at its first NUL; a
// stream's content goes whole.
answer ask(source_kind kind, const std::string& document, const request& r) {
    query_request q;
    q.action = r.action;
    q.flags = r.flags;
    q.query = r.query.c_str();
    q.match = r.match;
    q.variables = r.variables;
    q.namespaces = r.namespaces;
    const prepared_query prepared = prepare_query(q);
    document_source source;
    source.kind = kind;
    switch (kind) {
    case source_kind::argument:
    case source_kind::path:
        source.text = document.c_str();
        break;
    case source_kind::stdin_text:
        source.bytes = given_block(document);
        source.size = std::strlen(source.bytes);
        break;
    case source_kind::stream:
        source.bytes = given_block(document);
        source.size = document.size();
        break;
    case source_kind::standard_input:
        break;  // read by record only, never asked here
    }
    return answer_document(prepared, source);
}

answer ask(source_kind kind, const std::string& document, const std::string& query,
           int flags, int action) {
    request r;
    r.query = query;
    r.flags = flags;
    r.action = action;
    return ask(kind, document, r);
}

bool same(const answer& a, const answer& b) {
    return a.text == b.text && a.ends == b.ends && a.error == b.error && a.count == b.count;
}

// An answer of one record: `text`.
answer one_record(const std::string& text) {
    answer a;
    a.text = text;
    a.ends.push_back(text.size());
    return a;
}

// What run_query hands over for an answer: a list's records each followed
// by a NUL, any other answer's text as it is.
std::string handed_over(const answer& a, int action) {
    if (action != ACTION_LIST || a.error)
        return a.text;
    std::string text;
    for (std::size_t i = 0; i < a.record_count(); ++i) {
        text += a.record(i);
        text += '\0';
    }
    return text;
}

// The signed length by which run_query reports an answer.
int signed_length(const answer& a, int action) {
    const int length = static_cast<int>(handed_over(a, action).size());
    return a.error ? -length : length;
}

// A count's line, as the count reads: the texts of the codes for a whole
// document's count (`coded`), else the number, "**ERROR " before it when
// it is negative.
std::string count_line(int count, bool coded) {
    if (coded && count == -3)
        return COUNT_BAD_QUERY.substr(0, COUNT_BAD_QUERY.size() - 1);  // without its line feed
    if (coded && count == -2)
        return COUNT_LOAD_ERROR.substr(0, COUNT_LOAD_ERROR.size() - 1);
    return (count < 0 ? "**ERROR " : "") + std::to_string(count);
}

// A whole document's count answers its count and its line, as one record
// that is never flagged as an error text.
bool is_count_answer(const answer& a) {
    return !a.error && a.record_count() == 1 && a.text == count_line(a.count, true);
}

// The signed result and the text of one run_query request, with the
// protocol checked.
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
// An answer that escaping stopped at a malformed byte: under --asciify,
// get-text and the full query give it as an error text, and a list or a
// match query as the text of that value's own record.
bool is_malformed_value(const answer& a, int flags) {
    return a.error && (flags & QUERY_ASCIIFY) != 0 && ends_with(a.text, MALFORMED_UTF8.c_str());
}

bool is_load_error(const answer& a) {
    return a.error && starts_with(a.text, "**ERROR:") && a.text.size() > 8 && a.text[8] != ' ';
}

bool is_bad_xpath(const answer& a) {
    return a.error && starts_with(a.text, "**ERROR: BAD_XPATH:");
}

// Whether `count` is what the count must give for the value `number`: the
// number with its fraction dropped when that is an int, else (NaN, the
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
// each value followed by a NUL; a malformed value is a record too, and the
// first other error text stands for the whole.
answer list_model(const std::string& document, const std::string& query, int flags, int n) {
    answer model;
    for (int i = 1; i <= n; ++i) {
        const answer value = ask(source_kind::argument, document,
                                 "(" + query + ")[" + std::to_string(i) + "]", flags,
                                 ACTION_GET_TEXT);
        if (value.error && !is_malformed_value(value, flags))
            return value;
        model.text += value.text;
        model.ends.push_back(model.text.size());
    }
    return model;
}

// The same count of nodes, through the same load as the list's (the same
// flags, so the same encoding detection and parse options): the full
// query's count((QUERY)), or -1 when that is an error text.
int node_count(const std::string& document, const std::string& query, int flags) {
    const answer value = ask(source_kind::argument, document, "count((" + query + "))",
                             flags & ~QUERY_ASCIIFY, ACTION_FULL_QUERY);
    if (value.error)
        return -1;
    return static_cast<int>(std::strtod(value.text.c_str(), nullptr));
}

// Each (QUERY)[i] loads the document again, so only small lists are
// compared; wrapping must not change the query's meaning, nor push it past
// the library's depth limit (the model's error texts would differ then).
void check_list_against_model(const std::string& document, const std::string& query,
                              int flags, const answer& list) {
    constexpr int MOST_VALUES = 32;
    if (!wraps_whole(query))
        return;
    const int n = node_count(document, query, flags);
    if (n < 0 || n > MOST_VALUES)
        return;
    const answer model = list_model(document, query, flags, n);
    if (model.error && model.text.find("BAD_XPATH") != std::string::npos)
        return;
    FUZZ_CHECK(same(list, model));
}

bool all_ascii(const std::string& text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

bool equals_ignoring_ascii_case(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char c = a[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != b[i])
            return false;
    }
    return true;
}

// Whether the text's XML declaration, if any, surely names no encoding that
// pugixml leaves undecoded: there is no declaration, its start holds no
// "en" at all, or its first "en" begins a plain encoding field whose name
// is one that pugixml reads itself, or ASCII. Anything less plain might be
// a legacy encoding and is left out, so this errs on the side of leaving
// documents out.
bool surely_no_legacy_encoding(const std::string& text) {
    static const std::string BLANKS = " \t\r\n";
    if (text.compare(0, 5, "<?xml") != 0 || text.size() < 6 ||
        BLANKS.find(text[5]) == std::string::npos)
        return true;
    const std::size_t question = text.find('?', 5);
    const std::size_t field = text.find("en", 6);
    if (field == std::string::npos || field > question)
        return true;
    if (text.compare(field, 8, "encoding") != 0)
        return false;
    std::size_t at = text.find_first_not_of(BLANKS, field + 8);
    if (at == std::string::npos || text[at] != '=')
        return false;
    at = text.find_first_not_of(BLANKS, at + 1);
    if (at == std::string::npos || (text[at] != '"' && text[at] != '\''))
        return false;
    const std::size_t end = text.find(text[at], at + 1);
    if (end == std::string::npos)
        return false;
    const std::string name = text.substr(at + 1, end - at - 1);
    return equals_ignoring_ascii_case(name, "utf-8") ||
           equals_ignoring_ascii_case(name, "iso-8859-1") ||
           equals_ignoring_ascii_case(name, "latin1") ||
           equals_ignoring_ascii_case(name, "us-ascii");
}


// A stream answers as a file of the same bytes does.
void check_stream(const std::string& content, const request& r) {
    static memory_file file("zelkin-engine-fuzz");
    file.write_all(content);
    const answer streamed = ask(source_kind::stream, content, r);
    const answer from_file = ask(source_kind::path, file.path(), r);
    FUZZ_CHECK(same(streamed, from_file));
}

// The count on standard input's text against the full query count(QUERY) on
// the same text: the count compiles exactly that expression and loads the
// same way (no trimming), so the two fail together and agree on the value.
void check_stdin_count(const std::string& document, const std::string& query) {
    const answer counted = ask(source_kind::stdin_text, document, query, 0, ACTION_COUNT);
    FUZZ_CHECK(is_count_answer(counted));
    if (!wraps_whole(query))
        return;
    const answer value =
        ask(source_kind::stdin_text, document, "count(" + query + ")", 0, ACTION_FULL_QUERY);
    if (is_load_error(value)) {
        FUZZ_CHECK(counted.count == -2);
    } else if (value.error) {
        FUZZ_CHECK(counted.count == -3);
    } else {
        const double number = std::strtod(value.text.c_str(), nullptr);
        FUZZ_CHECK(count_stands_for(counted.count, number));
    }
}

// The match "/" selects the document node, the context without a match, so
// the answer is the unmatched one as a single record.
void check_match_of_document(const std::string& document, const request& r,
                             const answer& unmatched) {
    request matched = r;
    matched.match = "/";
    const answer got = ask(source_kind::argument, document, matched);
    const bool known = r.action >= ACTION_GET_TEXT && r.action <= ACTION_LIST;
    // A load that fails and a query that does not compile give the count's
    // own codes, with or without a match; but a query that closes the
    // count's parenthesis may count those very numbers, which a match's
    // count shows as numbers.
    const bool count_failed =
        r.action == ACTION_COUNT && (unmatched.count == -2 || unmatched.count == -3);
    if (count_failed && !wraps_whole(r.query))
        return;
    if (!known || (unmatched.error && !is_malformed_value(unmatched, r.flags)) || count_failed) {
        FUZZ_CHECK(same(got, unmatched));
        return;
    }
    if (r.action == ACTION_LIST)
        FUZZ_CHECK(same(got, unmatched));
    else if (r.action == ACTION_COUNT)
        // INT_MIN, for a value that is no int, as the count's line shows it.
        FUZZ_CHECK(same(got, one_record(count_line(unmatched.count, false))));
    else
        FUZZ_CHECK(same(got, one_record(unmatched.text)));
}

// Each node of QUERY as a match, answered with get-text of ".", the node
// itself, is the list of QUERY.
void check_match_as_list(const std::string& document, const request& r) {
    request list = r;
    list.action = ACTION_LIST;
    request matched = r;
    matched.action = ACTION_GET_TEXT;
    matched.query = ".";
    matched.match = r.query.c_str();
    FUZZ_CHECK(same(ask(source_kind::argument, document, matched),
                    ask(source_kind::argument, document, list)));
}

bool is_name_byte(unsigned char c) {
    return c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == ':';
}

// `value` as an XPath string literal; false when it holds both quotes.
bool literal(const std::string& value, std::string& out) {
    const char quote = value.find('\'') == std::string::npos ? '\''
                       : value.find('"') == std::string::npos ? '"'
                                                              : 0;
    if (quote == 0)
        return false;
    out = quote + value + quote;
    return true;
}

// `query` with every $x and $y outside string literals replaced by `x` and
// `y` as literals. False when the query has any other '$' outside a literal,
// which a plain replacement could not stand for.
bool replace_variables(const std::string& query, const std::string& x, const std::string& y,
                       std::string& out) {
    out.clear();
    char quote = 0;
    for (std::size_t i = 0; i < query.size(); ++i) {
        const char c = query[i];
        if (quote != 0) {
            if (c == quote)
                quote = 0;
            out += c;
        } else if (c == '\'' || c == '"') {
            quote = c;
            out += c;
        } else if (c == '$') {
            if (i + 1 >= query.size() || (query[i + 1] != 'x' && query[i + 1] != 'y'))
                return false;
            if (i + 2 < query.size() && is_name_byte(static_cast<unsigned char>(query[i + 2])))
                return false;
            out += query[i + 1] == 'x' ? x : y;
            ++i;
        } else {
            out += c;
        }
    }
    return true;
}

// Bound variables against their values written into the query. The value of
// $x is the document's first non-empty stretch of text between a '>' and the
// next '<', so that comparisons with it can hold.
std::string first_text(const std::string& document) {
    for (std::size_t open = document.find('>'); open != std::string::npos;
         open = document.find('>', open + 1)) {
        const std::size_t close = document.find('<', open + 1);
        if (close == std::string::npos)
            break;
        if (close > open + 1)
            return document.substr(open + 1, close - open - 1);
    }
    return std::string();
}

void check_variables(const std::string& document, const request& r) {
    const std::string x_value = first_text(document);
    const std::string y_value = "2";
    std::string x_literal, y_literal, replaced;
    if (!literal(x_value, x_literal) || !literal(y_value, y_literal) ||
        !replace_variables(r.query, x_literal, y_literal, replaced))
        return;
    request bound = r;
    bound.variables = {{"x", "an earlier binding"}, {"y", y_value}, {"x", x_value}};
    request written = r;
    written.query = replaced;
    const answer got = ask(source_kind::argument, document, bound);
    const answer expected = ask(source_kind::argument, document, written);
    if (is_bad_xpath(expected) || (r.action == ACTION_COUNT && expected.count == -3)) {
        // A literal and a variable may stand in different places of the
        // grammar, with different messages; both must still fail.
        FUZZ_CHECK(got.error || (r.action == ACTION_COUNT && got.count == -3));
        return;
    }
    FUZZ_CHECK(same(got, expected));
}

// `text` split into characters: a well-formed UTF-8 sequence (its shortest
// form, no surrogate, at most U+10FFFF) is one; every other byte is one of
// its own. Decodes each sequence to its code point and checks that, apart
// from the library's way of checking the bytes.
std::vector<std::string> characters(const std::string& text) {
    static const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t n = lead < 0x80 ? 1
                              : (lead >> 5) == 0x6 ? 2
                              : (lead >> 4) == 0xE ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 1;
        std::size_t take = 1;
        if (n > 1 && i + n <= text.size()) {
            std::uint32_t code_point = lead & (0x7F >> n);
            bool continued = true;
            for (std::size_t k = 1; k < n && continued; ++k) {
                const unsigned char c = static_cast<unsigned char>(text[i + k]);
                continued = (c & 0xC0) == 0x80;
                code_point = (code_point << 6) | (c & 0x3F);
            }
            if (continued && code_point >= least[n] && code_point <= 0x10FFFF &&
                !(code_point >= 0xD800 && code_point <= 0xDFFF))
                take = n;
        }
        out.push_back(text.substr(i, take));
        i += take;
    }
    return out;
}

// XPath's substring() over characters: those at positions p (from 1) with
// round(start) <= p < round(start) + round(length).
std::string substring_model(const std::vector<std::string>& chars, double start, double length) {
    const double first = std::floor(start + 0.5);
    const double last = first + std::floor(length + 0.5);
    std::string text;
    for (std::size_t p = 1; p <= chars.size(); ++p)
        if (static_cast<double>(p) >= first && static_cast<double>(p) < last)
            text += chars[p - 1];
    return text;
}

std::string translate_model(const std::vector<std::string>& chars,
                            const std::vector<std::string>& from,
                            const std::vector<std::string>& to) {
    std::string text;
    for (const std::string& c : chars) {
        std::size_t k = 0;
        while (k < from.size() && from[k] != c) ++k;
        if (k == from.size())
            text += c;
        else if (k < to.size())
            text += to[k];
    }
    return text;
}

// Where the needle's characters first stand among the subject's, as an
// index into `chars`; chars.size() + 1 when they do not.
std::size_t search_model(const std::vector<std::string>& chars,
                         const std::vector<std::string>& needle) {
    for (std::size_t i = 0; i + needle.size() <= chars.size(); ++i)
        if (std::equal(needle.begin(), needle.end(), chars.begin() + i))
            return i;
    return chars.size() + 1;
}

std::string joined(const std::vector<std::string>& chars, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to && i < chars.size(); ++i)
        text += chars[i];
    return text;
}

std::string full_value(const std::string& query, const std::vector<variable_binding>& bound) {
    request r;
    r.query = query;
    r.action = ACTION_FULL_QUERY;
    r.variables = bound;
    const answer a = ask(source_kind::argument, "<a/>", r);
    FUZZ_CHECK(!a.error);
    return a.text;
}

// The three functions that count characters, on the document's bytes as
// $s, with the query's bytes as what translate() maps and `start` and
// `length` from the first two bytes.
void check_string_functions(const std::string& subject, const std::string& query,
                            double start, double length) {
    const std::string to(query.rbegin(), query.rend());
    const std::vector<variable_binding> bound = {
        {"s", subject.c_str()}, {"f", query.c_str()}, {"t", to.c_str()}};
    const std::vector<std::string> chars = characters(subject);
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%g, %g", start, length);

    FUZZ_CHECK(full_value("string-length($s)", bound) ==
               std::to_string(chars.size()) + ".000000");
    FUZZ_CHECK(full_value(std::string("substring($s, ") + numbers + ")", bound) ==
               substring_model(chars, start, length));
    FUZZ_CHECK(full_value("substring($s, " + std::to_string(start) + ")", bound) ==
               substring_model(chars, start, std::numeric_limits<double>::infinity()));
    FUZZ_CHECK(full_value("translate($s, $f, $t)", bound) ==
               translate_model(chars, characters(query), characters(to)));
    // The searches, for the query's bytes and for a piece of the subject
    // that may start or end inside one of its characters.
    const std::size_t cut =
        subject.empty() ? 0 : static_cast<std::size_t>(std::fabs(start)) % subject.size();
    const std::string piece =
        subject.substr(cut, static_cast<std::size_t>(std::fabs(length)) % 6);
    for (const std::string& needle : {query, piece}) {
        const std::vector<variable_binding> searched = {{"s", subject.c_str()},
                                                        {"n", needle.c_str()}};
        const std::vector<std::string> wanted = characters(needle);
        const std::size_t at = search_model(chars, wanted);
        const bool found = at <= chars.size();
        FUZZ_CHECK(full_value("contains($s, $n)", searched) == (found ? "true" : "false"));
        FUZZ_CHECK(full_value("starts-with($s, $n)", searched) ==
                   (search_model(std::vector<std::string>(
                                     chars.begin(),
                                     chars.begin() + std::min(chars.size(), wanted.size())),
                                 wanted) == 0
                        ? "true"
                        : "false"));
        FUZZ_CHECK(full_value("substring-before($s, $n)", searched) ==
                   (found ? joined(chars, 0, at) : ""));
        FUZZ_CHECK(full_value("substring-after($s, $n)", searched) ==
                   (found ? joined(chars, at + wanted.size(), chars.size()) : ""));
    }
    // Literals of ASCII bytes compile to the library's table.
    std::string from_literal, to_literal;
    if (all_ascii(query) && literal(query, from_literal) && literal(to, to_literal))
        FUZZ_CHECK(full_value("translate($s, " + from_literal + ", " + to_literal + ")", bound) ==
                   translate_model(chars, characters(query), characters(to)));
}

// What the document writes, as the namespace check uses it: the URIs that
// it declares (xmlns="URI", xmlns:P="URI"), the prefixes of those
// declarations, and the local names of its elements and attributes, a few
// of each, as written (a reference in a URI is left as it is: both sides of
// the check then compare the same string).
struct written_names {
    std::vector<std::string> uris;
    std::vector<std::string> prefixes;
    std::vector<std::string> locals;
};

// A name that the query's lexer reads as one name: an ASCII letter or '_'
// first, then letters, digits, '_', '-' and '.'.
bool is_query_name(const std::string& name) {
    if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') ||
                          (name[0] >= 'A' && name[0] <= 'Z') || name[0] == '_'))
        return false;
    for (const char c : name)
        if (!is_name_byte(static_cast<unsigned char>(c)) || c == ':' ||
            static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

void add_once(std::vector<std::string>& list, const std::string& value, std::size_t most) {
    if (list.size() < most && std::find(list.begin(), list.end(), value) == list.end())
        list.push_back(value);
}

written_names scan_names(const std::string& document) {
    constexpr std::size_t MOST = 3;
    written_names found;
    for (std::size_t i = 0; i < document.size(); ++i) {
        const bool after_open = document[i] == '<';
        const bool after_blank = document[i] == ' ' || document[i] == '\t' ||
                                 document[i] == '\n' || document[i] == '\r';
        if (!after_open && !after_blank)
            continue;
        std::size_t end = i + 1;
        while (end < document.size() && is_name_byte(static_cast<unsigned char>(document[end])))
            ++end;
        const std::string name = document.substr(i + 1, end - i - 1);
        const bool attribute = after_blank && end < document.size() && document[end] == '=';
        if (name.empty() || (!after_open && !attribute))
            continue;
        if (attribute && (name == "xmlns" || name.compare(0, 6, "xmlns:") == 0)) {
            const std::size_t quote = end + 1;
            if (quote >= document.size() || (document[quote] != '"' && document[quote] != '\''))
                continue;
            const std::size_t close = document.find(document[quote], quote + 1);
            if (close == std::string::npos)
                continue;
            const std::string uri = document.substr(quote + 1, close - quote - 1);
            if (!uri.empty() && uri != "http://www.w3.org/XML/1998/namespace")
                add_once(found.uris, uri, MOST);
            if (name.size() > 6 && is_query_name(name.substr(6)))
                add_once(found.prefixes, name.substr(6), MOST);
            continue;
        }
        const std::size_t colon = name.find(':');
        const std::string local = colon == std::string::npos ? name : name.substr(colon + 1);
        if (is_query_name(local))
            add_once(found.locals, local, MOST);
    }
    return found;
}

// Counts, separated by blanks, as concat() gives them.
std::vector<std::string> words_of(const std::string& text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t blank = std::min(text.find(' ', start), text.size());
        words.push_back(text.substr(start, blank - start));
        start = blank + 1;
    }
    return words;
}

// For one bound prefix and URI: on each axis, count(bound step),
// count(written step) and count(their union) agree, so both select the
// same nodes.
void check_bound_name(const std::string& document, const std::vector<namespace_binding>& bound,
                      const std::string& prefix, const std::string& uri,
                      const std::string& local) {
    static const char* const AXES[] = {"//", "//@", "//@*/ancestor::", "//*/ancestor-or-self::",
                                       "//node()/following-sibling::", "//*/preceding::",
                                       "//node()/self::", "//@*/parent::", "/descendant::",
                                       "//*/following::"};
    std::string uri_literal;
    if (!literal(uri, uri_literal))
        return;
    const std::string test = local == "*" ? "*[namespace-uri() = " + uri_literal + "]"
                                          : "*[local-name() = '" + local +
                                                "' and namespace-uri() = " + uri_literal + "]";
    std::string query = "concat(''";
    for (const char* axis : AXES) {
        const std::string by_prefix = axis + prefix + ":" + local;
        const std::string written = axis + test;
        query += ", count(" + by_prefix + "), ' ', count(" + written + "), ' ', count(" +
                 by_prefix + " | " + written + "), ' '";
    }
    query += ")";
    request r;
    r.query = query;
    r.action = ACTION_FULL_QUERY;
    r.namespaces = bound;
    const answer got = ask(source_kind::argument, document, r);
    if (got.error)
        return;  // a document that does not load
    const std::vector<std::string> counts = words_of(got.text);
    FUZZ_CHECK(counts.size() == 3 * (sizeof AXES / sizeof AXES[0]) + 1);
    for (std::size_t i = 0; i + 2 < counts.size(); i += 3)
        FUZZ_CHECK(counts[i] == counts[i + 1] && counts[i] == counts[i + 2]);
}

void check_namespaces(const std::string& document, const request& r, const answer& unbound) {
    const written_names names = scan_names(document);
    std::vector<std::string> uris = names.uris;
    uris.push_back("urn:zelkin-fuzz");
    // p to the first URI (after an earlier binding, which must lose), q to
    // the second or the same, and a prefix that the document writes to the
    // last, so that a bound prefix must win over the same prefix as written.
    std::vector<std::pair<std::string, std::string>> pairs = {
        {"p", "urn:earlier"}, {"p", uris[0]}, {"q", uris[1 % uris.size()]}};
    if (!names.prefixes.empty() && names.prefixes[0] != "p" && names.prefixes[0] != "q")
        pairs.push_back({names.prefixes[0], uris.back()});
    std::vector<namespace_binding> bound;
    for (const auto& [prefix, uri] : pairs)
        bound.push_back({prefix.c_str(), uri.c_str()});

    std::vector<std::string> locals = names.locals;
    locals.push_back("*");
    for (std::size_t i = 1; i < pairs.size(); ++i)
        for (const std::string& local : locals)
            check_bound_name(document, bound, pairs[i].first, pairs[i].second, local);

    // The fuzzed query with the bindings: unchanged when it writes none of
    // the bound prefixes before a colon.
    request with = r;
    with.namespaces = bound;
    const answer got = ask(source_kind::argument, document, with);
    bool writes_bound = false;
    for (const auto& pair : pairs)
        writes_bound = writes_bound || r.query.find(pair.first + ":") != std::string::npos;
    if (!writes_bound)
        FUZZ_CHECK(same(got, unbound));
    else if (got.error)
        FUZZ_CHECK(starts_with(got.text, "**ERROR") || ends_with(got.text, MALFORMED_UTF8.c_str()));
}

// The whitespace-only text check. The model's own reading of xml:space: the
// element's attribute as a query finds it (the first of that name), when it
// says "preserve" or "default", else its parent's; none at the top.
bool is_xml_whitespace(const char* text) {
    for (; *text != '\0'; ++text)
        if (*text != ' ' && *text != '\t' && *text != '\n' && *text != '\r')
            return false;
    return true;
}

bool preserves_space(pugi::xml_node element, bool inherited) {
    const char* value = element.attribute("xml:space").value();
    if (std::strcmp(value, "preserve") == 0)
        return true;
    if (std::strcmp(value, "default") == 0)
        return false;
    return inherited;
}

// Removes the whitespace-only text nodes that the model does not preserve.
// A walk without recursion, for documents nested a hundred thousand deep.
void drop_unpreserved_space(pugi::xml_document& doc) {
    std::vector<pugi::xml_node> dropped;
    std::vector<bool> preserving = {false};  // inside each open element, innermost last
    pugi::xml_node node = doc.first_child();
    while (node) {
        if (node.type() == pugi::node_element) {
            preserving.push_back(preserves_space(node, preserving.back()));
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            preserving.pop_back();
        } else if (node.type() == pugi::node_pcdata && !preserving.back() &&
                   is_xml_whitespace(node.value())) {
            dropped.push_back(node);
        }
        while (!node.next_sibling() && node.parent() != doc) {
            node = node.parent();
            preserving.pop_back();
        }
        node = node.next_sibling();
    }
    for (pugi::xml_node text : dropped)
        text.parent().remove_child(text);
}

std::string raw_tree(const pugi::xml_document& doc) {
    struct string_writer : pugi::xml_writer {
        std::string text;
        void write(const void* data, std::size_t size) override {
            text.append(static_cast<const char*>(data), size);
        }
    } writer;
    doc.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
    return writer.text;
}

void check_space_under(const std::string& document, unsigned int options) {
    pugi::xml_document all, kept, both;
    const bool loaded_all =
        all.load_buffer(document.data(), document.size(), options | pugi::parse_ws_pcdata,
                        pugi::encoding_utf8);
    const bool loaded_kept =
        kept.load_buffer(document.data(), document.size(),
                         options | pugi::parse_ws_pcdata_xml_space, pugi::encoding_utf8);
    const bool loaded_both = both.load_buffer(
        document.data(), document.size(),
        options | pugi::parse_ws_pcdata | pugi::parse_ws_pcdata_xml_space, pugi::encoding_utf8);
    FUZZ_CHECK(loaded_all == loaded_kept && loaded_all == loaded_both);
    if (!loaded_all)
        return;
    const std::string everything = raw_tree(all);
    FUZZ_CHECK(raw_tree(both) == everything);
    drop_unpreserved_space(all);
    FUZZ_CHECK(raw_tree(kept) == raw_tree(all));
}

void check_xml_space(const std::string& document) {
    // The default options without parse_escapes.
    check_space_under(document, pugi::parse_cdata | pugi::parse_eol | pugi::parse_wconv_attribute);
    if (document.find('&') == std::string::npos)
        check_space_under(document, pugi::parse_default);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    request r;
    r.flags = ((data[0] & 7) << 12) | (data[0] & 0xF8);
    const int selector = data[1] & 7;
    r.action = selector <= 3 ? selector : static_cast<std::int8_t>(data[1]);
    const std::string rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t split = rest.find('\0');
    if (split == std::string::npos)
        return 0;
    r.query = rest.substr(0, split);
    const int flags = r.flags;
    const int action = r.action;
    const std::string& query = r.query;

    const std::string content = rest.substr(split + 1);
    // A bound on the work asked, not on what is checked: see MOST_WORK.
    if (work_estimate::nodes_in(content) > work_estimate::most_nodes(query, MOST_WORK))
        return 0;

    // A stream is the document whatever it holds.
    check_stream(content, r);

    const std::string document = content.c_str();  // up to the next NUL
    if (document.find('<') == std::string::npos)
        return 0;

    const answer primary = ask(source_kind::argument, document, r);
    if (primary.error) {
        // Escaping keeps what it converted before the bad byte in front of
        // its error text; every other error text stands alone.
        FUZZ_CHECK(starts_with(primary.text, "**ERROR") ||
                   ((flags & QUERY_ASCIIFY) != 0 &&
                    ends_with(primary.text, MALFORMED_UTF8.c_str())));
        FUZZ_CHECK(primary.text.size() >= 11 && ends_with(primary.text, "**"));
        FUZZ_CHECK(primary.record_count() == 1);
    }
    // Records lie end to end in the text.
    for (std::size_t i = 0; i < primary.record_count(); ++i)
        FUZZ_CHECK(primary.ends[i] >= (i == 0 ? 0 : primary.ends[i - 1]));
    FUZZ_CHECK(primary.text.size() == (primary.ends.empty() ? 0 : primary.ends.back()));
    if (action == ACTION_GET_TEXT || action == ACTION_FULL_QUERY)
        FUZZ_CHECK(primary.record_count() == 1);
    if (action == ACTION_COUNT)
        FUZZ_CHECK(is_count_answer(primary));
    else if (action != ACTION_GET_TEXT && action != ACTION_FULL_QUERY && action != ACTION_LIST)
        FUZZ_CHECK((primary.text.empty() && primary.record_count() == 0) ||
                   is_load_error(primary));
    if (!primary.error && (flags & QUERY_ASCIIFY) != 0) {
        for (const char c : primary.text)
            FUZZ_CHECK(c >= 0x01 && c <= 0x7E);
    }

    // run_query hands over the answer's text; a count is not a text there,
    // so it gives the empty text once the document loads.
    const fetched result = fetch_checked(document.c_str(), query.c_str(), flags, action);
    if (action != ACTION_COUNT) {
        FUZZ_CHECK(result.sign_length == signed_length(primary, action));
        FUZZ_CHECK(result.text == handed_over(primary, action));
    } else {
        FUZZ_CHECK(result.sign_length == 0 ||
                   (result.sign_length < 0 && starts_with(result.text, "**ERROR:") &&
                    result.text[8] != ' '));
    }

    if (action == ACTION_LIST && !is_load_error(primary))
        check_list_against_model(document, query, flags, primary);

    check_match_of_document(document, r, primary);
    check_match_as_list(document, r);
    check_variables(document, r);
    check_string_functions(document, query, (data[0] & 15) - 4 + ((data[0] & 16) ? 0.5 : 0.0),
                           (data[1] >> 3) - 8);
    check_namespaces(document, r, primary);
    check_xml_space(document);

    // Standard input's text reads as an argument's unless a legacy encoding
    // is declared; its count is checked against its own full query.
    if (action != ACTION_COUNT && surely_no_legacy_encoding(document))
        FUZZ_CHECK(same(ask(source_kind::stdin_text, document, r), primary));
    check_stdin_count(document, query);

    const answer counted = ask(source_kind::argument, document, query, 0, ACTION_COUNT);
    const int count = count_query(document.c_str(), query.c_str());
    FUZZ_CHECK(counted.count == count);
    FUZZ_CHECK(is_count_answer(counted));

    // Both loads read ASCII the same way; otherwise encoding detection may
    // rightly make them differ.
    if (!all_ascii(document))
        return 0;
    const answer value = ask(source_kind::argument, document, "number(count(" + query + "))",
                             0, ACTION_FULL_QUERY);
    if (is_load_error(value)) {
        FUZZ_CHECK(count == -2);
        if ((flags & QUERY_TRIM) == 0 && action <= ACTION_FULL_QUERY && action >= 0)
            FUZZ_CHECK(is_load_error(primary));
        return 0;
    }
    if (value.error) {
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
