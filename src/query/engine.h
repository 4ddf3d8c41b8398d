// The engine's inner operations, shared by its source files and its tests.
#ifndef ZELKIN_QUERY_ENGINE_H
#define ZELKIN_QUERY_ENGINE_H

#include <pugixml.hpp>

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

// The longest result text, in bytes, that run_query can describe: its length
// travels as a signed 32-bit int. A test build may define a small
// ZELKIN_MAX_RESULT_BYTES to reach the limit with small documents.
#ifndef ZELKIN_MAX_RESULT_BYTES
#define ZELKIN_MAX_RESULT_BYTES INT_MAX
#endif
constexpr size_t MAX_RESULT_BYTES = ZELKIN_MAX_RESULT_BYTES;
static_assert(MAX_RESULT_BYTES <= INT_MAX, "a result length must fit an int");

// pugixml format flags used by every node print: format_indent until a
// successful run_query load sets it from QUERY_RAW.
extern unsigned int output_format_flags;

// Thrown by xml_string_writer when its text would pass MAX_RESULT_BYTES, the
// most that run_query's signed 32-bit length can describe; run_query turns
// it into the result-too-large error text. Without it a printout could grow
// until memory runs out: the indented XML of a document nested a million
// levels deep holds half a million million tabs.
struct result_too_large {};

// Collects what pugixml prints into one growing text. Throws
// result_too_large rather than let the text pass MAX_RESULT_BYTES (pugixml's
// printing keeps nothing on the heap, so it may be left by an exception).
class xml_string_writer : public pugi::xml_writer {
public:
    std::string text;

    void write(const void* data, size_t size) override;
    // A NUL-ended piece, under the same limit.
    void append(const char* piece);
};

// Prints `node` (nothing for an empty node) with a tab indent and
// output_format_flags into `writer`.
void print_node(xml_string_writer& writer, const pugi::xml_node& node);

// Hands a result text over as run_query does: the signed length (negative
// for an error text) with nothing written when `out` is null or `capacity`
// is 0 or less; a lone NUL and -1 when `capacity` is less than the length;
// else the text and its NUL copied to `out`, and the signed length. The
// length must fit an int (MAX_RESULT_BYTES).
int hand_over(const std::string& text, bool error, char* out, int capacity);

// "**ERROR: BAD_XPATH:" + the exception's message + "**".
std::string bad_xpath_text(const pugi::xpath_exception& e);

// Get-text: the text of the first node that `query` selects. Clears `error`
// first, sets it when the result is the BAD_XPATH text.
std::string get_text_query(const pugi::xml_document& doc, const char* query, bool& error);

// The text rules of get-text for one selected node or attribute.
std::string node_text(const pugi::xpath_node& xn);

// node_text without a copy where none is needed: a view of the document's
// own text for a text node or an attribute, else of the children's XML,
// built in `scratch`. Valid while the document and `scratch` are.
std::string_view node_text_view(const pugi::xpath_node& xn, std::string& scratch);

// List: the get-text value of every node of `set`, in the set's order, each
// followed by one NUL byte, and with `asciify` each escaped. Measured first
// and written after, so that the text can go straight into the caller's
// buffer, never built on the side.
//
// measure_list returns the text's length in bytes. When a value is not
// well-formed UTF-8 under `asciify`, it fills `error_text` with that value
// as get-text would give it (escaped, error message appended) and returns
// 0. Throws result_too_large as soon as the text would pass
// MAX_RESULT_BYTES.
size_t measure_list(const pugi::xpath_node_set& set, bool asciify, std::string& error_text);

// Writes the text that measure_list found error-free into `out`, which
// holds at least its length.
void write_list(const pugi::xpath_node_set& set, bool asciify, char* out);

// The nodes that `query` selects, in document order. Throws xpath_exception
// when it does not compile or its value is not a node set.
pugi::xpath_node_set select_in_document_order(const pugi::xml_document& doc, const char* query);

// Full query: the value of the whole expression as text. Sets `error` when
// the result is the BAD_XPATH text; never clears it.
std::string full_query(const pugi::xml_document& doc, const char* query, bool& error);

// Elements and other nodes as printed XML, attributes as name="value" lines.
std::string nodeset_to_string(pugi::xpath_node_set set);

// Fixed notation with six decimals, in the classic locale whatever the
// process's locale is; "inf", "-inf", and "nan" for every NaN.
std::string number_to_string(double value);

#endif
