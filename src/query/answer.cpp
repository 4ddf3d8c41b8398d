// The engine's road: a request compiled once, then for each document one
// load and one answer.
#include "zelkin.h"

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

// Truncates toward zero; NaN and values outside the int range give INT_MIN.
int count_to_int(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(value);
}

// A count as its line reads: the number, or "**ERROR " and the number when
// it is negative. Each match's count is such a line.
std::string count_text(int count) {
    char line[32];
    std::snprintf(line, sizeof line, count >= 0 ? "%d" : "**ERROR %d", count);
    return line;
}

// The answer of a whole document's count: the count and its line, where
// the codes read as what they stand for.
answer count_answer(int count) {
    answer result;
    result.count = count;
    if (count == COUNT_QUERY_FAILED)
        result.text = "**ERROR: Invalid XPath query";
    else if (count == COUNT_LOAD_FAILED)
        result.text = "**ERROR: File cannot be opened or is invalid XML";
    else
        result.text = count_text(count);
    result.ends.push_back(result.text.size());
    return result;
}

answer error_answer(std::string text) {
    answer result;
    result.text = std::move(text);
    result.ends.push_back(result.text.size());
    result.error = true;
    return result;
}

// A list's values from one context, measured first, then written into room
// of exactly their size, straight from the document, so that they never
// exist twice. False, with the error text in records.error_text, for a value
// that is not a node set.
bool add_list(const compiled_request& request, const query_context& context,
              record_builder& records) {
    const bool asciify = (request.flags & QUERY_ASCIIFY) != 0;
    const unsigned int format = format_for(request.flags);
    try {
        const pugi::xpath_node_set set = select_in_document_order(request.main.query, context);
        records.reserve(measure_list(set, asciify, format), set.size());
        std::string scratch;
        for (const pugi::xpath_node& node : set)
            records.add(node_text_view(node, scratch, format));
        return true;
    } catch (const pugi::xpath_exception& e) {
        records.error_text = bad_xpath_text(e);
        return false;
    }
}

// Adds the answer of the main query from one context, the document node or
// a match at its place among the matches, to `records`: one record, or one
// per value of a list. False when the answer is an error text instead, left
// in records.error_text. Throws result_too_large.
bool add_answer(const compiled_request& request, const query_context& context,
                size_t document_bytes, record_builder& records) {
    const unsigned int format = format_for(request.flags);
    switch (request.action) {
    case ACTION_GET_TEXT: {
        bool error = false;
        std::string text = get_text_query(request.main.query, context, format, error);
        if (error) {
            records.error_text = std::move(text);
            return false;
        }
        return records.add_text(std::move(text));
    }
    case ACTION_FULL_QUERY:
        return records.add_text(
            full_query(request.main.query, context, format, document_bytes));
    case ACTION_LIST:
        return add_list(request, context, records);
    case ACTION_COUNT:
        return records.add_text(count_text(count_to_int(
            request.main.query.evaluate_number(context.node, context.position, context.size))));
    default:
        return true;
    }
}

// The main query's error that no evaluation would show when nothing
// matches: get-text and list take only node sets.
bool wants_node_set(const compiled_request& request) {
    return request.action == ACTION_GET_TEXT || request.action == ACTION_LIST;
}

// The records of each match of the match query in turn, in document order,
// each answer evaluated at the match's position among the matches; the
// first error of either query stands alone, once, in place of them.
answer answer_matches(const compiled_request& request, const pugi::xml_document& doc) {
    const bool counting = request.action == ACTION_COUNT;
    pugi::xpath_node_set matches;
    try {
        matches = select_in_document_order(request.match.query, pugi::xpath_node(doc));
        if (wants_node_set(request) &&
            request.main.query.return_type() != pugi::xpath_type_node_set)
            request.main.query.evaluate_node_set(pugi::xpath_node(doc));  // throws its error
    } catch (const pugi::xpath_exception& e) {
        return counting ? count_answer(COUNT_QUERY_FAILED) : error_answer(bad_xpath_text(e));
    }
    record_builder records((request.flags & QUERY_ASCIIFY) != 0, true);
    const size_t size = matches.size();
    for (size_t i = 0; i < size; ++i) {
        // Each match's answer is small, as a rule: no room set aside.
        if (!add_answer(request, query_context(matches[i], i + 1, size), 0, records))
            return error_answer(std::move(records.error_text));
    }
    return records.finish();
}

answer answer_loaded(const compiled_request& request, const pugi::xml_document& doc,
                     size_t document_bytes) {
    const bool counting = request.action == ACTION_COUNT;
    if (request.main.failed() || (request.has_match && request.match.failed())) {
        if (counting)
            return count_answer(COUNT_QUERY_FAILED);
        return error_answer(request.has_match && request.match.failed() ? request.match.error
                                                                         : request.main.error);
    }
    if (request.has_match)
        return answer_matches(request, doc);
    if (counting)
        return count_answer(count_to_int(request.main.query.evaluate_number(doc)));
    record_builder records((request.flags & QUERY_ASCIIFY) != 0,
                           request.action == ACTION_LIST);
    if (!add_answer(request, pugi::xpath_node(doc), document_bytes, records))
        return error_answer(std::move(records.error_text));
    return records.finish();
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
    if (!request.variables.empty()) {
        compiled->variables = std::make_unique<pugi::xpath_variable_set>();
        for (const variable_binding& binding : request.variables) {
            if (!compiled->variables->set(binding.name.c_str(), binding.value.c_str()))
                throw std::bad_alloc();  // a string variable refuses only for memory
        }
    }
    pugi::xpath_variable_set* variables = compiled->variables.get();
    std::vector<pugi::xpath_namespace_binding> namespaces;
    for (const namespace_binding& binding : request.namespaces)
        namespaces.push_back({binding.prefix.c_str(), binding.uri.c_str()});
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
            return count_answer(COUNT_LOAD_FAILED);
        return error_answer(load_error_text(loaded));
    }
    try {
        return answer_loaded(request, doc, loaded.bytes);
    } catch (const result_too_large&) {
        // Node printing or the records stopped before the answer passed the
        // limit: its length must fit run_query's signed 32-bit result, or a
        // wrapped length would hand back a cut or garbled text.
        return error_answer(RESULT_TOO_LARGE_TEXT);
    }
}
