// Where the driver's answers go, as one value that every printing function
// takes: the stream, how each record is framed (the delimiters, the name
// before it under -H, the byte that ends it) and the first write that
// failed. Nothing of it is process-wide, so tests print into a buffer.
#ifndef ZELKIN_CLI_OUTPUT_H
#define ZELKIN_CLI_OUTPUT_H

#include "zelkin.h"

#include <cstddef>
#include <cstdio>

struct output {
    std::FILE* stream = stdout;
    // The byte before and the byte after each get-text, full-query or list
    // record; NUL for none (no argument holds one).
    char open = '\0';
    char close = '\0';
    // The byte after each such record: a line feed, or NUL under -z.
    char end = '\n';
    // Under -H, the name of the input whose records are printed, written
    // before each of them; null otherwise.
    const char* name = nullptr;
    // errno of the first write that failed, 0 while all went well: a result
    // must never be lost silently.
    int write_errno = 0;
};

// The delimiters that `delim` (-d) gives: none for "", its one byte both
// before and after, else its first byte before and its second after, the
// rest ignored. Bytes, not characters.
void set_delimiters(output& out, const char* delim);

// Writes `count` bytes, or printf's text; a failure is kept in write_errno.
void write_bytes(output& out, const char* bytes, size_t count);
void print_formatted(output& out, const char* format, ...)
#ifdef __GNUC__
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Prints each record of `result`, preceded under -H by the name and a TAB
// (NUL under -z): between the delimiters and followed by `end`; or, for a
// count (`counted`), as the count's line, never between delimiters and
// ended by a line feed even under -z, as grep -zc does, but for a record
// under -H, where every record is a NUL pair.
void print_answer(output& out, const answer& result, bool counted);

// The one record of an answer given in pieces (a full query read by
// record): what comes before its first piece (the name under -H and the
// opening delimiter), and after its last (the closing delimiter and the
// end). Its pieces are written with write_bytes.
void begin_record(output& out);
void end_record(output& out);

// Flushes what is buffered; false when anything written did not arrive,
// write_errno then saying why.
bool flush_output(output& out);

#endif
