// Documents in: how each kind of source becomes a pugixml document. A path
// goes through the file-loading seam (each platform's form stands in a file
// of its own, load_file_posix.cpp and load_file_windows.cpp); bytes held in
// memory are loaded by load_bytes.cpp; load_document.cpp chooses between
// them. Encoding detection and the conversion of legacy encodings happen
// here, in one order for every source.
#ifndef ZELKIN_LOAD_LOAD_H
#define ZELKIN_LOAD_LOAD_H

#include "zelkin.h"

#include "text/legacy_encoding.h"

#include <pugixml.hpp>

#include <cstddef>
#include <memory>
#include <string>

// What a load gave: pugixml's parse result, or the reason why the
// document's bytes could not be converted to UTF-8 before parsing.
struct load_result {
    pugi::xml_parse_result parsed;
    const char* conversion_failure = nullptr;  // a description, or null
    // The document's size in bytes as it came, where the loader knows it
    // (0 where not): a measure of how long a printout of it may grow. Set
    // by load_block, which every XML document's bytes pass through where
    // the loader reads them itself, and by load_html for a page.
    size_t bytes = 0;

    load_result(const pugi::xml_parse_result& result) : parsed(result) {}

    explicit operator bool() const {
        return conversion_failure == nullptr && parsed.status == pugi::status_ok;
    }
    // What the load error text says.
    const char* description() const {
        return conversion_failure != nullptr ? conversion_failure : parsed.description();
    }
};

// What a block of bytes given up to the loader is.
enum class given_bytes {
    // The whole content of a stream, such as a pipe, or of a file: read as
    // pugixml's load_file reads a file of the same bytes, its encoding
    // detected. NUL bytes are part of it (UTF-16 text holds them).
    stream,
    // XML text, up to its first NUL: read as pugixml reads a copy of it.
    text,
};

// Loads `source` into `doc` with the parse `options`, taking over any bytes
// it gives up. `text_as_utf8`: XML text given as an argument is read as
// UTF-8, with no byte-order mark or declaration looked at (a count's
// reading of it). `format`: the source is XML, an HTML page (load_html), or
// whichever its first markup says (starts_as_html) once its bytes are read.
// When `explanation` is given and the load fails, it is set to where and why
// (its reason, place and subject); then bytes that are parsed where they
// stand, and so are changed, are copied first, and a file whose text does
// not parse is read once more. Without it nothing of that is done.
load_result load_document(pugi::xml_document& doc, const document_source& source,
                          unsigned int options, bool text_as_utf8,
                          document_format format = document_format::xml,
                          error_explanation* explanation = nullptr);

// Whether the `size` bytes of a document at `data` read as an HTML page
// when its format is sniffed: its first markup, after a byte-order mark
// (UTF-8 or UTF-16, whose form without a mark is told by its first '<'),
// whitespace and comments, is "<!DOCTYPE html" or "<html" in any case,
// followed by whitespace, '>', '/' or the end.
bool starts_as_html(const char* data, size_t size);

// What a load keeps, when its caller asks, so that a failure can be
// explained.
struct load_notes {
    // Why the input could not be read: errno of the open, fstat or read that
    // failed, or else, where no errno says it, what was found instead.
    int error_number = 0;
    const char* refusal = nullptr;
    // The document's bytes as they came, before any conversion or parsing,
    // once a parse or a conversion failed (`kept`): parsing changes the
    // bytes it parses, so pugixml's error offset can be placed only in
    // these.
    std::string original;
    bool kept = false;
};

// Sets `explanation` for a load that failed as `loaded`, from what `notes`
// say and keep: a file's reason, a conversion's encoding and the offset of
// the byte it refused, or the line and column where parsing stopped, placed
// in the text as its author sees it. `may_convert`: the kept bytes were
// converted from the legacy encoding that their declaration names, as
// every document's are but XML text given as an argument. Costs one pass
// over the kept bytes, and for a converted document one conversion more.
void explain_load_failure(const load_result& loaded, const load_notes& notes, bool may_convert,
                          error_explanation& explanation);

// Whether a load that failed with `status` stopped at a place in the text
// that its error offset gives.
inline bool stopped_in_text(pugi::xml_parse_status status) {
    return status != pugi::status_ok && status != pugi::status_file_not_found &&
           status != pugi::status_io_error && status != pugi::status_out_of_memory &&
           status != pugi::status_internal_error;
}

// Loads what `path` (UTF-8) names, opened once, what was opened deciding:
// a regular file is read at its size, a pipe or socket whole, waiting for
// its writer (both as the same bytes in a file would load); anything else
// (a directory, a device) gives status_io_error, and a path that cannot be
// opened status_file_not_found. Where the platform reads no stream by
// path, a pipe is the I/O error too. With `notes`, a failure is noted
// there: why the file could not be read, or its bytes as they came.
load_result load_file(pugi::xml_document& doc, const char* path, unsigned int options,
                      load_notes* notes = nullptr);

// Reads the whole of what `path` (UTF-8) names, opened and read as
// load_file opens and reads it, into a block from malloc of `size` + 1
// bytes whose last is a NUL, for a caller that parses the bytes itself.
// Null, with the load's failure in `failure` (status_file_not_found,
// status_io_error or status_out_of_memory), when it cannot be opened or
// read, noted in `notes` when given. Throws std::bad_alloc when a stream
// outgrows memory. Where the platform reads no stream by path (Windows), a
// named pipe is the I/O error, as for load_file.
char* read_document(const char* path, size_t& size, pugi::xml_parse_status& failure,
                    load_notes* notes = nullptr);

// What a document source is, told once for every format: text that is the
// document itself, a path, or bytes given up to the loader. Text from the
// command line or standard input is the document when it holds a '<'
// anywhere, else a path.
struct classified_source {
    enum class kind {
        text,   // XML or HTML text given as an argument: `text`, only read
        path,   // `text` names it (UTF-8)
        bytes,  // `bytes`, `size` of them and a NUL after them, from malloc:
                // taken over by the load that reads them
    };
    kind what = kind::text;
    const char* text = nullptr;
    char* bytes = nullptr;
    size_t size = 0;
    // For bytes: standard input's text, read up to its first NUL, or a
    // stream's whole content.
    given_bytes read_as = given_bytes::stream;
};

// Tells what `source` is. Standard input's text that names a path is moved
// into `path_holder`, which keeps it for the load and frees it after.
classified_source classify(const document_source& source,
                           std::unique_ptr<char, void (*)(void*)>& path_holder);

// Loads `source` as an HTML page (load_html.cpp): its bytes in UTF-8 as a
// browser reads them (html_encoding.h), parsed by HTML's tree construction,
// and that tree copied into `doc`: elements, attributes and every text
// node, whitespace alone too, but no comment or doctype. Each element is in
// the namespace that tree construction gives it (XHTML, SVG, MathML),
// declared as the default one on the document element and wherever it
// changes; the page's own xmlns attributes are left out. Of the parse
// `options`, only parse_trim_pcdata (which also drops the text it empties)
// and parse_wnorm_attribute count. Where the program has
// no HTML parser (Windows), every page is the load error that says so. A
// page's tree construction never fails; with `notes`, why a file could not
// be read is noted there.
load_result load_html(pugi::xml_document& doc, const classified_source& source,
                      unsigned int options, load_notes* notes = nullptr);

// Whether text from the command line or standard input is a document of its
// own rather than a path: it holds a '<' anywhere.
bool is_document_text(const char* text);

// XML text given as an argument, `size` bytes: only read, as pugixml reads
// a copy of it, its encoding detected (or UTF-8 with `as_utf8`). Never
// converted: text from the command line is UTF-8 already.
load_result load_text(pugi::xml_document& doc, const char* text, size_t size,
                      unsigned int options, bool as_utf8);

// Loads the `size` bytes of `block`, a block from malloc of `size` + 1 bytes
// whose last is a NUL, which it takes over: parsed where it stands and owned
// by `doc`, or freed, whatever happens. Its encoding is detected and, as a
// file's, converted to UTF-8 first when its declaration names a legacy
// encoding.
load_result load_given_bytes(pugi::xml_document& doc, char* block, size_t size,
                             unsigned int options, given_bytes kind);

// How a document's bytes are read: the encoding that pugixml detects in
// them, and for one read as UTF-8 whose declaration names an encoding that
// pugixml does not decode, the converter to UTF-8 (else none).
struct document_reading {
    pugi::xml_encoding encoding = pugi::encoding_auto;
    legacy_converter converter;
};

// How many of a document's first bytes pugixml reads to detect its encoding:
// the first four and, in a document that starts "<?xm", the XML declaration
// up to its first '?' (the whole document when there is none). `head` holds
// the first `head_size` bytes of a document of `size` bytes, at least four
// of one that has them.
size_t encoding_probe_size(const char* head, size_t head_size, size_t size);

// The encoding that load_file would detect in a document whose first
// `probe_size` bytes (see encoding_probe_size) are `data`.
pugi::xml_encoding probed_encoding(const char* data, size_t probe_size);

// How the document whose first `probe_size` bytes are `head` is read: its
// encoding as probed_encoding detects it, and its converter.
document_reading probe_reading(const char* head, size_t probe_size);

// Every document's bytes reach pugixml here. `block` (as for
// load_given_bytes, taken over) is converted to UTF-8 first when `reading`
// has a converter, what the conversion refused being the load's failure;
// else it is parsed where it stands, as load_file hands a file's buffer
// over: UTF-8 with the NUL after the last byte counted in, other encodings
// without (their conversion ends the text itself). The same bytes without
// that NUL answer differently for some malformed documents. Text (`kind`)
// in another encoding is parsed from a copy instead, as pugixml reads text
// it is given: it converts a copy and a buffer it may write to slightly
// differently for documents cut short. Sets the result's `bytes` to `size`.
load_result load_block(pugi::xml_document& doc, char* block, size_t size, unsigned int options,
                       const document_reading& reading, given_bytes kind);

// A parse result that carries only `status`.
inline pugi::xml_parse_result parse_status(pugi::xml_parse_status status) {
    pugi::xml_parse_result result;
    result.status = status;
    return result;
}

#endif
