// The engine's inner operations, shared by its source files and its tests:
// the actions on a loaded document, node printing, and the compiled request.
#ifndef ZELKIN_QUERY_ENGINE_H
#define ZELKIN_QUERY_ENGINE_H

#include "zelkin.h"

#include <pugixml.hpp>

#include <climits>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The longest answer text, in bytes, that the engine hands over: run_query's
// length travels as a signed 32-bit int.
constexpr size_t MAX_RESULT_BYTES = INT_MAX;

// The limit that every answer is held to: MAX_RESULT_BYTES, for the whole
// life of the program. Only a test lowers it, before it asks anything, to
// reach the limit with small documents through the very code that the
// program runs (the same library, not a second build of it).
size_t result_limit();
void lower_result_limit_for_testing(size_t bytes);

// Thrown by xml_string_writer when its text would pass the result limit; the
// answer becomes the result-too-large error text. Without it a printout
// could grow until memory runs out: the indented XML of a document nested a
// million levels deep holds half a million million tabs.
struct result_too_large {};

// Collects what pugixml prints into one growing text. Throws
// result_too_large rather than let the text pass the result limit (pugixml's
// printing keeps nothing on the heap, so it may be left by an exception).
class xml_string_writer : public pugi::xml_writer {
public:
    std::string text;

    void write(const void* data, size_t size) override;
    // A NUL-ended piece, under the same limit.
    void append(const char* piece);
};

// pugixml's format flags for node printing: format_raw under QUERY_RAW,
// else format_indent.
unsigned int format_for(int flags);

// Prints `node` (nothing for an empty node) with a tab indent and the
// pugixml `format` flags into `writer`.
void print_node(xml_string_writer& writer, const pugi::xml_node& node, unsigned int format);

// The text rules of get-text for one selected node or attribute.
std::string node_text(const pugi::xpath_node& xn, unsigned int format);

// node_text without a copy where none is needed: a view of the document's
// own text for a text node or an attribute, else of the children's XML,
// built in `scratch`. Valid while the document and `scratch` are.
std::string_view node_text_view(const pugi::xpath_node& xn, std::string& scratch,
                                unsigned int format);

// Where a query is evaluated: the context node, and where it stands among
// the nodes it was taken from, which position() and last() give. The
// document node, or any node taken alone, is at position 1 of 1.
struct query_context {
    query_context(const pugi::xpath_node& node_) : node(node_) {}  // NOLINT: implicit on purpose
    query_context(const pugi::xpath_node& node_, size_t position_, size_t size_)
        : node(node_), position(position_), size(size_) {}

    pugi::xpath_node node;
    size_t position = 1;
    size_t size = 1;
};

// The first node that `query` selects from `context`, none when it selects
// none. Throws xpath_exception when its value is not a node set.
pugi::xpath_node first_selected(const pugi::xpath_query& query, const query_context& context);

// Get-text: the text of the first node that `query` selects from
// `context`. Sets `error` when the result is the BAD_XPATH text (a value
// that is not a node set).
std::string get_text_query(const pugi::xpath_query& query, const query_context& context,
                           unsigned int format, bool& error);

// The value of a whole expression, of the type that its query reports.
struct query_value {
    pugi::xpath_value_type type = pugi::xpath_type_none;
    pugi::xpath_node_set nodes;
    double number = 0;
    std::string string;
    bool boolean = false;

    // XPath's boolean() of the value: a node set that is not empty, a
    // number other than 0 and NaN, a string that is not empty, true.
    bool matched() const;
};

// The value of `query` from `context`.
query_value evaluate_value(const pugi::xpath_query& query, const query_context& context);

// The full query's text of `value` (see full_query), taken apart.
std::string value_text(query_value&& value, unsigned int format, size_t size_hint = 0);

// Full query: the value of the whole expression from `context` as text.
// `size_hint`: about how long a node set's printout may grow (see
// nodeset_to_string), 0 for no guess.
std::string full_query(const pugi::xpath_query& query, const query_context& context,
                       unsigned int format, size_t size_hint = 0);

// Elements and other nodes as printed XML, attributes as name="value" lines.
// Room for `size_hint` bytes is set aside first, where memory allows: a
// text that grows by doubling writes every byte about twice, on fresh
// pages, while room that is set aside and never used costs no memory.
std::string nodeset_to_string(const pugi::xpath_node_set& set, unsigned int format,
                              size_t size_hint = 0);

// One entry of a node set as the full query prints it: an attribute as
// name="value" (without the line feed that follows it there), any other
// node printed.
void print_entry(xml_string_writer& writer, const pugi::xpath_node& entry, unsigned int format);

// One entry as print_entry prints it, without the line feed that indented
// printing ends a node with: each node of a node set as a JSON answer's
// array holds it.
std::string entry_text(const pugi::xpath_node& entry, unsigned int format);

// Fixed notation with six decimals, in the classic locale whatever the
// process's locale is; "inf", "-inf", and "nan" for every NaN.
std::string number_to_string(double value);

// The nodes that `query` selects from `context`, in document order. Throws
// xpath_exception when its value is not a node set.
pugi::xpath_node_set select_in_document_order(const pugi::xpath_query& query,
                                              const query_context& context);

// Why an answer is an error instead of its records: the kind, the reason,
// and its text as printed (error_texts.h), after the escaped part of a
// value that malformed UTF-8 cut short.
struct answer_failure {
    error_kind kind = error_kind::none;
    std::string reason;
    std::string text;
};

// The failure of a query whose value is not what the action takes, or that
// did not compile, for pugixml's `reason`.
answer_failure bad_xpath_failure(const char* reason);

// An answer's records as they are added, escaped under `asciify`, never
// more than the result limit in all as run_query hands them over: with
// `ended` (a list's values, a match query's records) each record counts one
// byte more, for the NUL that ends it there. result_too_large is thrown as
// soon as the next record would pass the limit.
class record_builder {
public:
    record_builder(bool asciify, bool ended, bool json = false)
        : asciify_(asciify), ended_(ended), json_(json) {}

    // Room for `bytes` more bytes in `records` more records, so that records
    // of a known size are written without the text growing on the way.
    void reserve(size_t bytes, size_t records);

    // Adds `value` as one record. Under `asciify` a value that is not
    // well-formed UTF-8 becomes the text that get-text gives for it alone
    // (escaped, the error message appended): among records (`ended`) that
    // is the value's own record, an error record, so that one bad value
    // costs no other; as the one text of get-text or a full query it is
    // refused, with `failure` saying so. False when refused.
    bool add(std::string_view value);
    // add for a text of the caller's own: the first record is taken over,
    // as it stands or as it was escaped, without a copy.
    bool add_text(std::string value);

    // Makes the record added last an error record of `kind`.
    void mark_error(error_kind kind, const char* reason);

    // Under JSON, where each value added is a JSON string: `literal` (null,
    // true, a number) added as a value as it stands; an error object for
    // `reason`, as a value that is an error of `kind`; and the values added
    // between open_array and close_array as one array, one record.
    void add_literal(std::string_view literal);
    void add_error_value(error_kind kind, const char* reason);
    void open_array();
    void close_array();

    // Notes that the answer matched.
    void note_match(bool matched) {
        if (matched)
            records_.matched = true;
    }

    // The records added, as an answer.
    answer finish() { return std::move(records_); }

    // Why the answer is an error instead of its records, once an add
    // refused a value or the caller gave up.
    answer_failure failure;

private:
    // What is left of the result limit.
    size_t room() const;
    // Whether a malformed `text` is refused, as explained at add.
    bool refused(std::string_view text, bool malformed);

    // JSON: adds `value` as a JSON string; see add.
    bool add_json(std::string_view value);
    // JSON: what comes before and after each value, and an error object
    // written as a value, which the current record holds.
    void begin_value();
    void end_value();
    void append_error_value(error_kind kind, const char* reason);

    bool asciify_;
    bool ended_;
    bool json_;
    bool in_array_ = false;
    bool array_empty_ = true;
    answer records_;
    std::string escaped_;
};

// The length of the text that adding every value of `set` (get-text values)
// to a fresh record_builder of a list would make, found without building
// it. Throws result_too_large as soon as the values and their NULs would
// pass the result limit.
size_t measure_list(const pugi::xpath_node_set& set, bool asciify, unsigned int format);

// One query of a request, compiled, or pugixml's reason why it did not
// compile.
struct compiled_query {
    pugi::xpath_query query;
    std::string error;  // empty when `query` compiled
    // When errors are explained: the query as written, and where and why it
    // did not compile.
    std::string text;
    std::optional<error_explanation> explanation;

    bool failed() const { return !error.empty(); }
};

struct compiled_request {
    int action = ACTION_GET_TEXT;
    int flags = 0;
    document_format format = document_format::xml;
    bool keep_space = false;
    bool explain_errors = false;
    bool json = false;
    // Declared before the queries, which point into it, so that it outlives
    // them.
    std::unique_ptr<pugi::xpath_variable_set> variables;
    compiled_query main;  // a count compiles count(query)
    bool has_match = false;
    compiled_query match;
    // For reading by record, which reads the queries' shapes and compiles
    // the record query's predicates alone: the queries as written and the
    // namespace bindings.
    std::string main_text;
    std::string match_text;
    std::vector<namespace_binding> namespaces;
};



// What the road of a document read by record shares with the whole tree's
// (answer.cpp), so that each record is answered as the tree would be.
// The parse options of the request's documents.
unsigned int record_parse_options(const compiled_request& request);
// The whole answer of a parsed document.
answer answer_parsed(const compiled_request& request, const pugi::xml_document& doc);
// add_answer: the main query's records from one context, or false with the
// failure in records.failure.
bool add_context_answer(const compiled_request& request, const query_context& context,
                        record_builder& records);
// A count's answer and line.
answer answer_of_count(const compiled_request& request, int count);
// An error answer, explained as the request asks.
answer error_answer_of(const compiled_request& request, answer_failure failure);
// The answer of a document that failed to load, of `kind`, for `reason`:
// the load error text, or a count's error line. Not explained.
answer load_failure_answer(const compiled_request& request, error_kind kind,
                           const std::string& reason);
#endif
