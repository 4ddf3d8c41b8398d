// What the command-line driver and the query engine share: the flag word,
// the action codes, how a document arrives, what is asked of it, and the
// answer.
//
// The engine's road is one load per answer: prepare_query compiles what a
// run asks once, and answer_document loads one document, answers it and
// frees it. Many documents, or one query per match of another, are a loop
// over these two.
#ifndef ZELKIN_H
#define ZELKIN_H

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Bits of the flag word; other bits are ignored.
constexpr int QUERY_ASCIIFY = 0x1000;  // escape every non-ASCII character of the result
constexpr int QUERY_RAW = 0x2000;      // print nodes without indentation or line feeds
constexpr int QUERY_TRIM = 0x4000;     // trim text and normalise attribute whitespace

// Action codes.
constexpr int ACTION_GET_TEXT = 0;
constexpr int ACTION_FULL_QUERY = 1;
constexpr int ACTION_COUNT = 2;
// The get-text value of every selected node, in document order.
constexpr int ACTION_LIST = 3;

// Where a document comes from.
enum class source_kind {
    // Text given on the command line: XML text when it holds a '<'
    // anywhere, else a path. XML text is UTF-8 already and never converted;
    // a count reads it as UTF-8 without looking for another encoding.
    argument,
    // Standard input's text: the same rule, but the text is the caller's
    // malloc block (`bytes`, `size` bytes up to its first NUL, the NUL
    // after them), which the engine takes over and parses where it stands;
    // XML text whose declaration names a legacy encoding is converted.
    stdin_text,
    // A path, never taken for XML text. A regular file is read at its size,
    // a pipe or socket whole (waiting for its writer); anything else is the
    // I/O error.
    path,
    // A stream's whole content, read by the caller: the document whatever
    // it holds (NUL bytes, no '<'), read as a file of the same bytes is.
    // `bytes` is a malloc block of `size` + 1 bytes, the last a NUL, which
    // the engine takes over.
    stream,
    // Standard input itself, not yet read: XML text (a '<' anywhere) or a
    // path by the rule of stdin_text. Only answer_by_record takes it, and
    // reads it as it streams.
    standard_input,
};

struct document_source {
    source_kind kind = source_kind::argument;
    const char* text = nullptr;  // argument and path
    char* bytes = nullptr;       // stdin_text and stream: given up, freed by the engine
    size_t size = 0;
};

// One `--var NAME=VALUE`: $NAME is the string VALUE.
struct variable_binding {
    std::string name;
    std::string value;
};

// One `--xmlns PREFIX=URI`: a name test with PREFIX selects the nodes of
// that namespace URI, whatever prefix the document writes for it.
struct namespace_binding {
    std::string prefix;
    std::string uri;
};

// How each document is read: as XML, or as an HTML page is read by a
// browser, its tree then queried as an XML document's is; or, `sniffed`,
// each document as an HTML page when its first markup, after a byte-order
// mark, whitespace and comments, is <!DOCTYPE html or <html (in any case),
// else as XML.
enum class document_format { xml, html, sniffed };

// What a run asks of every document. The command line fills it as it is
// read; the strings it points to need only last until prepare_query.
struct query_request {
    int action = ACTION_GET_TEXT;
    int flags = 0;
    document_format format = document_format::xml;
    const char* query = nullptr;
    // When set, the query runs once for each node that this query selects,
    // in document order, with that node as its context node, and the
    // answer holds each one's records in turn. Null: once, with the
    // document as context.
    const char* match = nullptr;
    // Bindings of XPath variables, in the order given; later bindings of a
    // name win. None: no variable set at all, so a variable in a query does
    // not compile.
    std::vector<variable_binding> variables;
    // Prefixes bound to namespace URIs for the name tests of both queries;
    // later bindings of a prefix win. Other names match as written.
    std::vector<namespace_binding> namespaces;
    // When set, every whitespace-only text node of an XML document is kept
    // (the trim option still drops them); unset, only those inside an
    // element that asks for them with xml:space="preserve" are.
    bool keep_space = false;
    // When set, every error answer carries its explanation (answer::
    // explanation): where and why. Unset, nothing of it is computed or
    // kept, and a document is parsed exactly as it would be otherwise.
    bool explain_errors = false;
    // When set, every record is one JSON value (RFC 8259) on no more than
    // a line: get-text a string, or null when nothing is selected; the full
    // query a number (null for NaN and the infinities), true or false, a
    // string, or an array of strings, each node as the full query prints
    // it; a count a number; a list an array of strings, one record for all
    // of its values. An error answer is {"error": REASON}, and so is a value
    // that is not UTF-8, which no JSON string can hold, where an escaped
    // value that is not UTF-8 would be its own record or value. Asciify
    // writes \u escapes for every character from U+007F up.
    bool json = false;
};

// The queries of a request, compiled once and reused for every document.
// A query that does not compile is kept as its error, which each answer
// gives once its document has loaded.
struct compiled_request;
using prepared_query = std::shared_ptr<const compiled_request>;

// A count's codes: the document cannot be loaded, or a query does not
// compile (or the match query's value is not a node set).
constexpr int COUNT_LOAD_FAILED = -2;
constexpr int COUNT_QUERY_FAILED = -3;

// Where and why an answer is an error, for a person who must find the
// fault in a large document or a long query: the engine's findings, which
// the caller words and prints. Positions are as the author sees the text:
// lines and columns from 1, columns in characters (UTF-8 sequences), a CR
// LF one line end, a byte order mark no character, and a document converted
// from another encoding placed in its own text.
struct error_explanation {
    enum class subject {
        document,     // XML that does not parse: `line`, `column`, the line
        file,         // a path that could not be opened or read: `reason`
                      // is the system's
        conversion,   // a legacy document that could not be converted:
                      // `encoding` and, for a byte it refuses, `byte_offset`
        query,        // the query: `column`, the query as the excerpt
        match_query,  // the match query (-m), likewise
        answer,       // the answer itself (malformed UTF-8 under asciify,
                      // a result too large, memory): `reason` alone
    };
    subject about = subject::answer;
    // What went wrong: the description that the error answer carries
    // (pugixml's message for a count's error line, which carries none), or
    // the system's reason why a file could not be read.
    std::string reason;
    size_t line = 0;    // document
    size_t column = 0;  // document and queries
    // The line (or the query, its line ends as blanks) that holds the
    // column, in UTF-8 and without its line end; a long one is cut to a
    // window around the column, and `cut_before` and `cut_after` say where.
    std::string excerpt;
    size_t excerpt_column = 0;  // the column's character within the excerpt, from 1
    bool cut_before = false;
    bool cut_after = false;
    std::string encoding;                // conversion: the name the declaration gives
    std::optional<size_t> byte_offset;   // conversion: the refused byte, from 0
};

// What an error answer, or an error record among records, is an error of.
enum class error_kind {
    none,
    load_failed,       // the document could not be read, converted or parsed
    no_html_parser,    // a page, where the program was built without an HTML parser
    no_record_reader,  // -b, where the program was built without expat
    bad_xpath,         // a query that does not compile, or whose value the action cannot take
    malformed_utf8,    // a value that is not UTF-8, where asciify or JSON must escape it
    result_too_large,  // the answer would pass the engine's limit
    no_count,          // a count's value is no count: negative, NaN or out of range
};

// A record that is an error text among records that are not, or holds
// one: a value that is not UTF-8 under asciify among a list's or the
// matches' records (under JSON, in a list's or a node set's array too), or
// a match's count that is no count.
struct record_error {
    size_t record;       // its index among the answer's records
    error_kind kind;
    const char* reason;  // what its text says, without the error frame
};

// What one document answered, as records that are printed one by one (each
// on a line of its own, say): get-text, the full query and a count give one
// record, a list one per selected node, and a match query the records of
// each match in turn. An error text is the one record, in place of all.
// The caller owns it.
struct answer {
    // Every record's bytes, one after the other, with nothing between them.
    std::string text;
    // Where each record ends in `text`, in order; the first starts at 0.
    std::vector<size_t> ends;
    bool error = false;  // the one record is an error text ("**ERROR...", or JSON's object)
    // Count without a match query: the count, COUNT_LOAD_FAILED or
    // COUNT_QUERY_FAILED; INT_MIN for a value that is NaN or out of the int
    // range. Its record is the count's line: the number, the text of a code,
    // or "**ERROR " and any other negative number. A count's line is never
    // flagged as an error text: the count is what it says.
    int count = 0;
    // What the answer is an error of, a count's error line included, and
    // why: what its text says without the error frame (and without the
    // escaped part of a value cut short by malformed UTF-8), or for a count
    // that is no count, which its line gives as a number, the words for
    // it. none and empty when the answer is no error.
    error_kind kind = error_kind::none;
    std::string reason;
    // The error records among the records, in order; none when the answer
    // as a whole is an error.
    std::vector<record_error> record_errors;
    // Whether anything matched, as XPath's boolean() says of the answer's
    // value: a node selected (get-text, a list), a full query's value true
    // as boolean(), a count above 0, and with a match query a match.
    bool matched = false;
    // Where and why, for an error answer (a count's error line included)
    // when the request asked for it; else none.
    std::optional<error_explanation> explanation;

    size_t record_count() const { return ends.size(); }
    std::string_view record(size_t i) const {
        const size_t start = i == 0 ? 0 : ends[i - 1];
        return std::string_view(text).substr(start, ends[i] - start);
    }
};

// Compiles `request`'s queries (with the variables bound) once. The request's
// strings need not outlive the call. Throws std::bad_alloc when memory runs
// out.
prepared_query prepare_query(const query_request& request);

// Loads the document, answers it and frees it before returning; bytes given
// up in `source` are freed whatever happens. A load failure is the load
// error text (count: COUNT_LOAD_FAILED) and skips the queries. Throws std::bad_alloc when
// memory runs out outside parsing.
answer answer_document(const prepared_query& query, const document_source& source);

// Loads `input` (an argument, as above), runs `query` with `action` and
// hands back the answer as one text: its one record, or a list's records
// each followed by a NUL, so that its length, not its first NUL, says where
// it ends.
//
// Returns the text's byte length, negated when the text is an error text
// ("**ERROR..."). Copying follows the sized-buffer protocol:
// - `out` null or `capacity` <= 0: nothing is written;
// - `capacity` smaller than the length: one NUL is written at out[0] and the
//   result is -1;
// - otherwise the text and its NUL are copied (`out` must hold capacity + 1).
// An action code other than get-text, full query and list gives the empty
// text. Throws std::bad_alloc when memory runs out outside parsing.
int run_query(char* out, int capacity, const char* input, const char* query, int flags,
              int action);

// Returns the number of nodes that `query` selects, COUNT_LOAD_FAILED when
// the input cannot be loaded, COUNT_QUERY_FAILED when count(query) does not
// compile. NaN and values outside the int range give INT_MIN. Throws
// std::bad_alloc when memory runs out outside parsing.
int count_query(const char* input, const char* query);

// Reading a document one record at a time (-b): a record is each node
// that the record query selects (the match query, else the main query),
// parsed alone and freed before the next, so that memory holds one record
// whatever the document's size. The record query must be a path that only
// goes down, and under a match query the main query must stay inside each
// record.

// Why a request cannot be answered record by record: which query, and
// the first token that does not fit, as written, with its column in
// characters from 1. A query that does not compile is never refused here:
// its answer is its error, as on every road.
struct by_record_refusal {
    enum class query_kind {
        record,         // the main query, the record query itself
        match,          // the match query, the record query under -m
        inside_record,  // the main query under -m, answered in each record
        // The main query of a full query, whose node set is printed in the
        // order that its evaluation gives, which is not the document's
        // order for every document.
        order,
    };
    query_kind query = query_kind::record;
    std::string token;
    size_t column = 0;
};
std::optional<by_record_refusal> refuse_by_record(const prepared_query& query);

// Receives the answer of a document read by record in parts, as they are
// found: whole records, or (a full query's one text, when no match query
// is given) that record in pieces.
class record_sink {
public:
    virtual ~record_sink() = default;
    // Records of the answer, in order; an error answer (a fault of the
    // document) is the last part.
    virtual void records(const answer& part) = 0;
    // The next piece of the one record that pieces make: the first opens it.
    virtual void piece(std::string_view bytes, bool first) = 0;
    // That record is complete. `summary` holds no record: only whether it
    // matched and its error values (each of record 0, the record itself),
    // as the whole tree's answer of that record says them.
    virtual void end_pieces(const answer& summary) = 0;
};

// Answers `source` record by record into `sink`, giving each part as soon
// as it is known. A document that is not well-formed XML gives the records
// before its fault, then its load error (a count: the count's error line
// alone); get-text reads no further than its first record. Bytes given up
// in `source` are freed. Throws std::bad_alloc when memory runs out.
void answer_by_record(const prepared_query& query, const document_source& source,
                      record_sink& sink);

#endif
