// The engine's road: a request compiled once, then for each document one
// load and one answer.
#include "zelkin.h"

#include "load/load.h"
#include "query/error_texts.h"
#include "text/text_place.h"
#include "query/engine.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

// Options for the default load: references expanded, line ends normalised,
// CDATA kept, tab/CR/LF in attribute values turned into blanks, and
// whitespace-only text kept where xml:space="preserve" asks for it.
constexpr unsigned int PARSE_PLAIN = pugi::parse_default | pugi::parse_ws_pcdata_xml_space;
// The --trim load: also trims text nodes, dropping those that trimming
// empties wherever they stand, and collapses attribute whitespace.
constexpr unsigned int PARSE_TRIMMED =
    PARSE_PLAIN | pugi::parse_wnorm_attribute | pugi::parse_trim_pcdata;
static_assert((PARSE_PLAIN & ~pugi::parse_ws_pcdata_xml_space) == 0x74 &&
                  (PARSE_TRIMMED & ~pugi::parse_ws_pcdata_xml_space) == 0x8F4,
              "parse option sets changed");

// A count never trims: trimming changes what text comparisons count. It
// keeps whitespace-only text as the other actions do, so that a count of
// text nodes counts the nodes that they answer with.
unsigned int parse_options(const compiled_request& request) {
    const unsigned int kept = request.keep_space ? pugi::parse_ws_pcdata : 0;
    if (request.action == ACTION_COUNT)
        return PARSE_PLAIN | kept;
    return ((request.flags & QUERY_TRIM) ? PARSE_TRIMMED : PARSE_PLAIN) | kept;
}

using subject = error_explanation::subject;

// Where and why the query `text` (the main query or the match query, as
// `about` says) failed, at byte `offset` of it as written.
error_explanation query_explanation(subject about, const std::string& text, size_t offset,
                                    const char* reason) {
    error_explanation why;
    why.about = about;
    why.reason = reason;
    place_in_query(text, offset, why);
    return why;
}

// What a request's query is compiled as, and how it is explained.
struct query_to_compile {
    const char* written;  // as the user wrote it
    // The expression compiled, and how many of its bytes stand before the
    // query as written: a count compiles "count(" + query + ")".
    std::string expression;
    size_t written_at;
    subject about;
};

compiled_query compile(const query_to_compile& asked, bool explain,
                       pugi::xpath_variable_set* variables,
                       const std::vector<pugi::xpath_namespace_binding>& namespaces) {
    compiled_query compiled;
    if (explain)
        compiled.text = asked.written;
    try {
        compiled.query = pugi::xpath_query(asked.expression.c_str(), variables, namespaces.data(),
                                           namespaces.size());
    } catch (const pugi::xpath_exception& e) {
        compiled.error = e.what();
        if (explain) {
            // pugixml's offset is in the expression compiled; one in the
            // count's own parentheses stands at the nearer end of the query.
            const std::ptrdiff_t at = e.result().offset;
            const auto offset = static_cast<size_t>(at > 0 ? at : 0);
            const size_t in_query = offset > asked.written_at ? offset - asked.written_at : 0;
            compiled.explanation =
                query_explanation(asked.about, compiled.text, in_query, e.what());
        }
    }
    return compiled;
}

// `failed`, with the explanation of an error that `query` gave at run time
// when the request asks for one: its value is no node set, which pugixml
// says of the whole query.
answer explained_at_run_time(answer failed, const compiled_request& request,
                             const compiled_query& query, subject about, const char* reason) {
    if (request.explain_errors)
        failed.explanation = query_explanation(about, query.text, 0, reason);
    return failed;
}

// The error answer that answering a document gave instead of records: a
// query's error is the main query's, at run time; any other (malformed
// UTF-8 under asciify, a result too large) the answer's own.
answer explained_error_answer(const compiled_request& request, answer_failure failure);

// Truncates toward zero; NaN and values outside the int range give INT_MIN.
int count_to_int(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(value);
}

// The answer of a whole document's count: the count and its line, where
// the codes read as what they stand for; `kind` says whether it is an
// error, and of what.
answer count_answer(int count, error_kind kind) {
    answer result;
    result.count = count;
    if (count == COUNT_QUERY_FAILED)
        result.text = count_error_line(COUNT_QUERY_FAILED_REASON);
    else if (count == COUNT_LOAD_FAILED)
        result.text = count_error_line(COUNT_LOAD_FAILED_REASON);
    else
        result.text = count_line(count);
    result.ends.push_back(result.text.size());
    result.kind = kind;
    result.matched = count > 0;
    if (kind == error_kind::no_count)
        result.reason = NO_COUNT_REASON;
    else if (kind == error_kind::bad_xpath)
        result.reason = COUNT_QUERY_FAILED_REASON;
    else if (kind != error_kind::none)
        result.reason = COUNT_LOAD_FAILED_REASON;
    return result;
}

// The count that a count's query gave, an error when it is no count,
// explained as the answer's own when the request asks.
answer computed_count_answer(const compiled_request& request, int count) {
    answer result = count_answer(count, count < 0 ? error_kind::no_count : error_kind::none);
    if (result.kind != error_kind::none && request.explain_errors) {
        error_explanation why;
        why.reason = result.reason;
        result.explanation = std::move(why);
    }
    return result;
}

answer error_answer(answer_failure failure) {
    answer result;
    result.text = std::move(failure.text);
    result.ends.push_back(result.text.size());
    result.error = true;
    result.kind = failure.kind;
    result.reason = std::move(failure.reason);
    return result;
}

answer explained_error_answer(const compiled_request& request, answer_failure failure) {
    answer failed = error_answer(std::move(failure));
    if (!request.explain_errors)
        return failed;
    const std::string reason = failed.reason;
    if (failed.kind == error_kind::bad_xpath)
        return explained_at_run_time(std::move(failed), request, request.main, subject::query,
                                     reason.c_str());
    error_explanation why;
    why.reason = reason;
    failed.explanation = std::move(why);
    return failed;
}

// A list's values from one context, measured first, then written into room
// of exactly their size, straight from the document, so that they never
// exist twice. False, with records.failure saying why, for a value
// that is not a node set.
bool add_list(const compiled_request& request, const query_context& context,
              record_builder& records) {
    const bool asciify = (request.flags & QUERY_ASCIIFY) != 0;
    const unsigned int format = format_for(request.flags);
    try {
        const pugi::xpath_node_set set = select_in_document_order(request.main.query, context);
        records.note_match(!set.empty());
        std::string scratch;
        if (request.json) {
            // Each value escaped as it is added: its length is known only then.
            records.open_array();
            for (const pugi::xpath_node& node : set)
                records.add(node_text_view(node, scratch, format));
            records.close_array();
            return true;
        }
        records.reserve(measure_list(set, asciify, format), set.size());
        for (const pugi::xpath_node& node : set)
            records.add(node_text_view(node, scratch, format));
        return true;
    } catch (const pugi::xpath_exception& e) {
        records.failure = bad_xpath_failure(e.what());
        return false;
    }
}

// A full query's value as a JSON value: each node of a node set a string
// in an array, a number that is NaN or infinite null.
bool add_json_value(query_value&& value, unsigned int format, record_builder& records) {
    switch (value.type) {
    case pugi::xpath_type_node_set:
        records.open_array();
        for (const pugi::xpath_node& entry : value.nodes)
            records.add(entry_text(entry, format));
        records.close_array();
        return true;
    case pugi::xpath_type_number:
        records.add_literal(std::isfinite(value.number) ? number_to_string(value.number)
                                                        : JSON_NULL);
        return true;
    case pugi::xpath_type_boolean:
        records.add_literal(value.boolean ? "true" : "false");
        return true;
    default:
        return records.add_text(std::move(value.string));
    }
}

// Adds the answer of the main query from one context, the document node or
// a match at its place among the matches, to `records`: one record, or one
// per value of a list. False when the answer is an error instead, as
// records.failure says. Throws result_too_large.
bool add_answer(const compiled_request& request, const query_context& context,
                size_t document_bytes, record_builder& records) {
    const unsigned int format = format_for(request.flags);
    switch (request.action) {
    case ACTION_GET_TEXT: {
        pugi::xpath_node first;
        try {
            first = first_selected(request.main.query, context);
        } catch (const pugi::xpath_exception& e) {
            records.failure = bad_xpath_failure(e.what());
            return false;
        }
        records.note_match(static_cast<bool>(first));
        if (request.json && !first) {
            records.add_literal(JSON_NULL);
            return true;
        }
        return records.add_text(node_text(first, format));
    }
    case ACTION_FULL_QUERY: {
        query_value value = evaluate_value(request.main.query, context);
        records.note_match(value.matched());
        if (request.json)
            return add_json_value(std::move(value), format, records);
        return records.add_text(value_text(std::move(value), format, document_bytes));
    }
    case ACTION_LIST:
        return add_list(request, context, records);
    case ACTION_COUNT: {
        const int count = count_to_int(
            request.main.query.evaluate_number(context.node, context.position, context.size));
        records.note_match(count > 0);
        if (request.json) {
            if (count < 0)
                records.add_error_value(error_kind::no_count, NO_COUNT_REASON);
            else
                records.add_literal(count_line(count));
            return true;
        }
        if (!records.add_text(count_line(count)))
            return false;
        if (count < 0)
            records.mark_error(error_kind::no_count, NO_COUNT_REASON);
        return true;
    }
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
    // The error of either query, as a count or any other action gives it.
    const auto failed = [&](const pugi::xpath_exception& e, const compiled_query& query,
                            subject about) {
        return explained_at_run_time(
            counting ? count_answer(COUNT_QUERY_FAILED, error_kind::bad_xpath)
                     : error_answer(bad_xpath_failure(e.what())),
            request, query, about, e.what());
    };
    pugi::xpath_node_set matches;
    try {
        matches = select_in_document_order(request.match.query, pugi::xpath_node(doc));
    } catch (const pugi::xpath_exception& e) {
        return failed(e, request.match, subject::match_query);
    }
    try {
        if (wants_node_set(request) &&
            request.main.query.return_type() != pugi::xpath_type_node_set)
            request.main.query.evaluate_node_set(pugi::xpath_node(doc));  // throws its error
    } catch (const pugi::xpath_exception& e) {
        return failed(e, request.main, subject::query);
    }
    record_builder records((request.flags & QUERY_ASCIIFY) != 0, true, request.json);
    const size_t size = matches.size();
    // Under a match query, a match is what matched, whatever its answer.
    records.note_match(size > 0);
    for (size_t i = 0; i < size; ++i) {
        // Each match's answer is small, as a rule: no room set aside.
        if (!add_answer(request, query_context(matches[i], i + 1, size), 0, records))
            return explained_error_answer(request, std::move(records.failure));
    }
    return records.finish();
}

answer answer_loaded(const compiled_request& request, const pugi::xml_document& doc,
                     size_t document_bytes) {
    const bool counting = request.action == ACTION_COUNT;
    if (request.main.failed() || (request.has_match && request.match.failed())) {
        const compiled_query& failed =
            request.has_match && request.match.failed() ? request.match : request.main;
        answer result = counting ? count_answer(COUNT_QUERY_FAILED, error_kind::bad_xpath)
                                 : error_answer(bad_xpath_failure(failed.error.c_str()));
        result.explanation = failed.explanation;  // none unless explained
        return result;
    }
    if (request.has_match)
        return answer_matches(request, doc);
    if (counting)
        return computed_count_answer(request,
                                     count_to_int(request.main.query.evaluate_number(doc)));
    record_builder records((request.flags & QUERY_ASCIIFY) != 0, request.action == ACTION_LIST,
                           request.json);
    if (!add_answer(request, pugi::xpath_node(doc), document_bytes, records))
        return explained_error_answer(request, std::move(records.failure));
    return records.finish();
}

// The error answer of a load that failed.
answer load_error_answer(const load_result& loaded, bool counting) {
    if (counting)
        return count_answer(COUNT_LOAD_FAILED, loaded.kind());
    const char* reason = loaded.description();
    return error_answer({loaded.kind(), reason, error_text(loaded.kind(), reason)});
}

}  // namespace

answer_failure bad_xpath_failure(const char* reason) {
    return {error_kind::bad_xpath, reason, error_text(error_kind::bad_xpath, reason)};
}

prepared_query prepare_query(const query_request& request) {
    auto compiled = std::make_shared<compiled_request>();
    compiled->action = request.action;
    compiled->flags = request.flags;
    compiled->format = request.format;
    compiled->keep_space = request.keep_space;
    compiled->explain_errors = request.explain_errors;
    compiled->main_text = request.query != nullptr ? request.query : "";
    compiled->match_text = request.match != nullptr ? request.match : "";
    compiled->namespaces = request.namespaces;
    compiled->json = request.json;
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
    const bool explain = request.explain_errors;
    if (known_action) {
        // A query that closes the count's own parenthesis changes what is
        // counted; that is the count's long-standing reading.
        const bool counting = request.action == ACTION_COUNT;
        compiled->main = compile({request.query,
                                  counting ? std::string("count(") + request.query + ")"
                                           : std::string(request.query),
                                  counting ? sizeof "count(" - 1 : 0, subject::query},
                                 explain, variables, namespaces);
    }
    if (known_action && request.match != nullptr) {
        compiled->has_match = true;
        compiled->match = compile({request.match, request.match, 0, subject::match_query},
                                  explain, variables, namespaces);
    }
    return compiled;
}

namespace {

// The answer of a whole document, as the request asks it written: under
// JSON, an error answer is the JSON error object of its reason.
answer finished(const compiled_request& request, answer result) {
    if (request.json && result.kind != error_kind::none) {
        result.text.clear();
        append_json_error(result.text, result.reason);
        result.ends.assign(1, result.text.size());
    }
    return result;
}

// The answer of a document whose tree would pass the result limit.
answer too_large_answer(const compiled_request& request) {
    return explained_error_answer(
        request, {error_kind::result_too_large, RESULT_TOO_LARGE_REASON,
                  error_text(error_kind::result_too_large, RESULT_TOO_LARGE_REASON)});
}

answer answer_whole_document(const compiled_request& request, const document_source& source) {
    pugi::xml_document doc;
    error_explanation why;
    const load_result loaded =
        load_document(doc, source, parse_options(request), request.action == ACTION_COUNT,
                      request.format,
                      request.explain_errors ? &why : nullptr);
    if (!loaded) {
        answer failed = load_error_answer(loaded, request.action == ACTION_COUNT);
        if (request.explain_errors)
            failed.explanation = std::move(why);
        return failed;
    }
    try {
        return answer_loaded(request, doc, loaded.bytes);
    } catch (const result_too_large&) {
        // Node printing or the records stopped before the answer passed the
        // limit: its length must fit run_query's signed 32-bit result, or a
        // wrapped length would hand back a cut or garbled text.
        return too_large_answer(request);
    }
}

}  // namespace

answer answer_document(const prepared_query& prepared, const document_source& source) {
    const compiled_request& request = *prepared;
    return finished(request, answer_whole_document(request, source));
}

// The road of a document read by record (by_record.cpp) answers each
// record as the whole tree's road answers a document.

unsigned int record_parse_options(const compiled_request& request) {
    return parse_options(request);
}

answer answer_parsed(const compiled_request& request, const pugi::xml_document& doc) {
    try {
        return finished(request, answer_loaded(request, doc, 0));
    } catch (const result_too_large&) {
        return finished(request, too_large_answer(request));
    }
}

bool add_context_answer(const compiled_request& request, const query_context& context,
                        record_builder& records) {
    return add_answer(request, context, 0, records);
}

answer answer_of_count(const compiled_request& request, int count) {
    return finished(request, computed_count_answer(request, count));
}

answer error_answer_of(const compiled_request& request, answer_failure failure) {
    return finished(request, explained_error_answer(request, std::move(failure)));
}

answer load_failure_answer(const compiled_request& request, error_kind kind,
                           const std::string& reason) {
    return finished(request, request.action == ACTION_COUNT
                                 ? count_answer(COUNT_LOAD_FAILED, kind)
                                 : error_answer({kind, reason, error_text(kind, reason)}));
}
