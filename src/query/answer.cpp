// The engine's road: a request compiled once, then for each document one
// load and one answer.
#include "zelkin.h"

#include "escape/asciify.h"
#include "load/load.h"
#include "query/engine.h"

#include <climits>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

// Options for the default load: references expanded, line ends normalised,
// CDATA kept, tab/CR/LF in attribute values turned into blanks.
constexpr unsigned int PARSE_PLAIN = pugi::parse_default;
// The --trim load: also trims text nodes and collapses attribute whitespace.
constexpr unsigned int PARSE_TRIMMED =
    pugi::parse_default | pugi::parse_wnorm_attribute | pugi::parse_trim_pcdata;
static_assert(PARSE_PLAIN == 0x74 && PARSE_TRIMMED == 0x8F4, "parse option sets changed");

// A count never trims: trimming changes what text comparisons count.
unsigned int parse_options(const compiled_request& request) {
    if (request.action == ACTION_COUNT)
        return PARSE_PLAIN;
    return (request.flags & QUERY_TRIM) ? PARSE_TRIMMED : PARSE_PLAIN;
}

compiled_query compile(const std::string& expression, pugi::xpath_variable_set* variables,
                       const std::vector<pugi::xpath_namespace_binding>& namespaces) {
    compiled_query compiled;
    try {
        compiled.query = pugi::xpath_query(expression.c_str(), variables, namespaces.data(),
                                           namespaces.size());
    } catch (const pugi::xpath_exception& e) {
        compiled.error = bad_xpath_text(e);
    }
    return compiled;
}

// The count's own error codes.
constexpr int COUNT_LOAD_FAILED = -2;
constexpr int COUNT_BAD_QUERY = -3;

// Truncates toward zero; NaN and values outside the int range give INT_MIN.
int count_to_int(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(value);
}

answer error_answer(std::string text) {
    answer result;
    result.text = std::move(text);
    result.error = true;
    return result;
}

answer count_error(int code) {
    answer result;
    result.count = code;
    return result;
}

// The text of get-text or full query escaped under QUERY_ASCIIFY, or the
// malformed-UTF-8 text; an error text as it is.
answer single_text(std::string text, bool error, int flags) {
    if (!error && (flags & QUERY_ASCIIFY)) {
        // Measured first: escaping can make a text six times longer, and
        // one over the limit must be refused without being built.
        if (asciified_size_exceeds(text, MAX_RESULT_BYTES))
            return error_answer(RESULT_TOO_LARGE_TEXT);
        text = asciify_utf8(text, error);
    }
    answer result;
    result.text = std::move(text);
    result.error = error;
    return result;
}

answer records_answer(record_builder& records) {
    answer result;
    result.text = std::move(records.text);
    result.records = true;
    return result;
}

// The list from one context: measured, then written into a text of exactly
// its size, straight from the document, so that it never exists twice.
answer list_answer(const pugi::xpath_query& query, const query_context& context, int flags) {
    const bool asciify = (flags & QUERY_ASCIIFY) != 0;
    const unsigned int format = format_for(flags);
    record_builder records(asciify);
    try {
        const pugi::xpath_node_set set = select_in_document_order(query, context);
        records.reserve(measure_list(set, asciify, format));
        std::string scratch;
        for (const pugi::xpath_node& node : set)
            records.add(node_text_view(node, scratch, format));
    } catch (const pugi::xpath_exception& e) {
        return error_answer(bad_xpath_text(e));
    }
    return records_answer(records);
}

// The answer of the main query from one context, the document node or a
// match, under `flags` (the request's, or the request's less escaping).
// Throws result_too_large.
answer answer_from(const compiled_request& request, const query_context& context, int flags,
                   size_t document_bytes) {
    const pugi::xpath_query& query = request.main.query;
    const unsigned int format = format_for(flags);
    switch (request.action) {
    case ACTION_GET_TEXT: {
        bool error = false;
        std::string text = get_text_query(query, context, format, error);
        return single_text(std::move(text), error, flags);
    }
    case ACTION_FULL_QUERY:
        return single_text(full_query(query, context, format, document_bytes), false, flags);
    case ACTION_LIST:
        return list_answer(query, context, flags);
    case ACTION_COUNT: {
        answer result;
        result.count =
            count_to_int(query.evaluate_number(context.node, context.position, context.size));
        return result;
    }
    default:
        return answer();
    }
}

// A count of a match, as the count's line would show it.
std::string count_record(int count) {
    char digits[32];
    if (count >= 0)
        std::snprintf(digits, sizeof digits, "%d", count);
    else
        std::snprintf(digits, sizeof digits, "**ERROR %d", count);
    return digits;
}

// Adds one match's answer to `records`, which escape it under -a and throw
// result_too_large when it does not fit.
void add_match_answer(record_builder& records, const answer& one, int action) {
    if (action == ACTION_COUNT) {
        records.add(count_record(one.count));
        return;
    }
    if (!one.records) {
        records.add(one.text);
        return;
    }
    // Values of a list, each NUL-ended.
    size_t start = 0;
    while (start < one.text.size()) {
        const size_t end = one.text.find('\0', start);
        records.add(std::string_view(one.text).substr(start, end - start));
        start = end + 1;
    }
}

// The main query's error that no evaluation would show when nothing
// matches: get-text and list take only node sets.
bool wants_node_set(const compiled_request& request) {
    return request.action == ACTION_GET_TEXT || request.action == ACTION_LIST;
}

// One record per match of the match query, in document order, each answer
// evaluated at the match's position among the matches; the first error of
// either query stands alone, once, in place of the records. Each record is
// escaped on its own, so that a value that is not well-formed UTF-8 spoils
// its own record only.
answer answer_matches(const compiled_request& request, const pugi::xml_document& doc) {
    const bool counting = request.action == ACTION_COUNT;
    pugi::xpath_node_set matches;
    try {
        matches = select_in_document_order(request.match.query, pugi::xpath_node(doc));
        if (wants_node_set(request) &&
            request.main.query.return_type() != pugi::xpath_type_node_set)
            request.main.query.evaluate_node_set(pugi::xpath_node(doc));  // throws its error
    } catch (const pugi::xpath_exception& e) {
        return counting ? count_error(COUNT_BAD_QUERY) : error_answer(bad_xpath_text(e));
    }
    record_builder records((request.flags & QUERY_ASCIIFY) != 0);
    const int flags = request.flags & ~QUERY_ASCIIFY;
    const size_t size = matches.size();
    for (size_t i = 0; i < size; ++i) {
        // Each match's answer is small, as a rule: no room set aside.
        const answer one = answer_from(request, query_context(matches[i], i + 1, size), flags, 0);
        if (one.error)
            return one;
        add_match_answer(records, one, request.action);
    }
    return records_answer(records);
}

answer answer_loaded(const compiled_request& request, const pugi::xml_document& doc,
                     size_t document_bytes) {
    const bool counting = request.action == ACTION_COUNT;
    if (request.main.failed() || (request.has_match && request.match.failed())) {
        if (counting)
            return count_error(COUNT_BAD_QUERY);
        return error_answer(request.has_match && request.match.failed() ? request.match.error
                                                                         : request.main.error);
    }
    if (request.has_match)
        return answer_matches(request, doc);
    return answer_from(request, pugi::xpath_node(doc), request.flags, document_bytes);
}

std::string load_error_text(const load_result& loaded) {
    return std::string("**ERROR:") + loaded.description() + "**";
}

}  // namespace

prepared_query prepare_query(const query_request& request) {
    auto compiled = std::make_shared<compiled_request>();
    compiled->action = request.action;
    compiled->flags = request.flags;
    compiled->format = request.format;
    if (request.variable_count > 0) {
        compiled->variables = std::make_unique<pugi::xpath_variable_set>();
        for (size_t i = 0; i < request.variable_count; ++i) {
            const variable_binding& binding = request.variables[i];
            if (!compiled->variables->set(binding.name, binding.value))
                throw std::bad_alloc();  // a string variable refuses only for memory
        }
    }
    pugi::xpath_variable_set* variables = compiled->variables.get();
    // The queries keep copies of the URIs they use.
    std::vector<pugi::xpath_namespace_binding> namespaces;
    for (size_t i = 0; i < request.namespace_count; ++i)
        namespaces.push_back({request.namespaces[i].prefix, request.namespaces[i].uri});
    const bool known_action = request.action >= ACTION_GET_TEXT && request.action <= ACTION_LIST;
    if (known_action) {
        // A query that closes the count's own parenthesis changes what is
        // counted; that is the count's long-standing reading.
        compiled->main = compile(request.action == ACTION_COUNT
                                     ? std::string("count(") + request.query + ")"
                                     : std::string(request.query),
                                 variables, namespaces);
    }
    if (known_action && request.match != nullptr) {
        compiled->has_match = true;
        compiled->match = compile(request.match, variables, namespaces);
    }
    return compiled;
}

answer answer_document(const prepared_query& prepared, const document_source& source) {
    const compiled_request& request = *prepared;
    pugi::xml_document doc;
    const load_result loaded =
        load_document(doc, source, parse_options(request), request.action == ACTION_COUNT,
                      request.format == document_format::html);
    if (!loaded) {
        if (request.action == ACTION_COUNT)
            return count_error(COUNT_LOAD_FAILED);
        return error_answer(load_error_text(loaded));
    }
    try {
        answer result = answer_loaded(request, doc, loaded.bytes);
        // The length must fit the signed 32-bit result; a wrapped length
        // would hand back a cut or garbled text.
        if (result.text.size() > MAX_RESULT_BYTES)
            return error_answer(RESULT_TOO_LARGE_TEXT);
        return result;
    } catch (const result_too_large&) {
        // Node printing or the records stopped before the text passed the
        // limit.
        return error_answer(RESULT_TOO_LARGE_TEXT);
    }
}
