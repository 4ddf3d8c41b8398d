// What the command-line driver and the query engine share: the flag word,
// the action codes and the engine entry points.
#ifndef ZELKIN_H
#define ZELKIN_H

#include <cstddef>

// Bits of the flag word passed to run_query; other bits are ignored.
constexpr int QUERY_ASCIIFY = 0x1000;  // escape every non-ASCII character of the result
constexpr int QUERY_RAW = 0x2000;      // print nodes without indentation or line feeds
constexpr int QUERY_TRIM = 0x4000;     // trim text and normalise attribute whitespace

// Action codes.
constexpr int ACTION_GET_TEXT = 0;
constexpr int ACTION_FULL_QUERY = 1;
constexpr int ACTION_COUNT = 2;  // handled through count_query, never run_query
// The get-text value of every selected node, in document order, each value
// followed by one NUL byte (values never hold one): the only text that
// holds NULs, so its length, not its first NUL, says where it ends. No
// node selected gives the empty text. An error text is one text without
// NUL, as for get-text.
constexpr int ACTION_LIST = 3;

// Loads `input` (XML text when it holds a '<' anywhere, else a file name),
// runs `query` with `action` and hands back the result text.
//
// Returns the text's byte length, negated when the text is an error text
// ("**ERROR..."). Copying follows the sized-buffer protocol:
// - `out` null or `capacity` <= 0: nothing is written;
// - `capacity` smaller than the length: one NUL is written at out[0] and the
//   result is -1;
// - otherwise the text and its NUL are copied (`out` must hold capacity + 1).
// An action code other than get-text, full query and list gives the empty
// text.
// Throws std::bad_alloc when memory runs out outside parsing.
int run_query(char* out, int capacity, const char* input, const char* query, int flags,
              int action);

// The list action (ACTION_LIST) in one load instead of run_query's two:
// sets `*text` to a heap block, which the caller frees with free(), holding
// the text that run_query would hand over and a NUL after it, and returns
// the same signed length. Throws std::bad_alloc when memory runs out
// outside parsing (`*text` is then null).
int list_query(char** text, const char* input, const char* query, int flags);

// run_query and list_query for an input read from standard input: the same,
// except that XML text whose declaration names a legacy encoding (one that
// the C library converts and pugixml does not decode) is converted to UTF-8
// before it is parsed, as a file is. Text given on the command line is
// UTF-8 already and is never converted.
int run_query_stdin(char* out, int capacity, const char* input, const char* query, int flags,
                    int action);
int list_query_stdin(char** text, const char* input, const char* query, int flags);

// Returns the number of nodes that `query` selects, -2 when the input cannot
// be loaded, -3 when count(query) does not compile. NaN and values outside
// the int range give INT_MIN. Throws std::bad_alloc when memory runs out
// outside parsing.
int count_query(const char* input, const char* query);

// count_query for an input that the caller no longer needs: XML text is
// parsed where it stands, without a copy, and is overwritten. A file name is
// loaded as count_query loads it and left as it is.
int count_query_in_place(char* input, const char* query);

// The entry points for a document read whole from a stream, such as a
// pipe: the `size` bytes at `data`, followed by a NUL at data[size]. They
// are the document whatever they hold (NUL bytes, no '<' at all), read as
// a file of the same bytes is read, encoding detection included. Each loads
// the document once and parses the bytes where they stand, overwriting them.
//
// run_query_bytes is run_query (get-text or full query) in that one load:
// it sets `*text` to a heap block, which the caller frees with free(),
// holding the text that run_query would hand over and a NUL after it, and
// returns the same signed length. A stream's bytes are read only once, so
// there is no second load to size a buffer for. Throws std::bad_alloc when
// memory runs out outside parsing (`*text` is then null).
int run_query_bytes(char** text, char* data, size_t size, const char* query, int flags,
                    int action);
int count_query_bytes(char* data, size_t size, const char* query);
// list_query for such a document; like count_query_bytes it loads once and
// parses the bytes where they stand, overwriting them.
int list_query_bytes(char** text, char* data, size_t size, const char* query, int flags);

#endif
