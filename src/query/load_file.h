// How a document reaches pugixml: by a path, through the file-loading seam
// (each platform's form stands in a file of its own, load_file_posix.cpp and
// load_file_windows.cpp), or as bytes held in memory (load_bytes.cpp). The
// rest of the engine calls load_file and load_document_bytes alone.
#ifndef ZELKIN_QUERY_LOAD_FILE_H
#define ZELKIN_QUERY_LOAD_FILE_H

#include <pugixml.hpp>

// What a load gave: pugixml's parse result, or the reason why the
// document's bytes could not be converted to UTF-8 before parsing.
struct load_result {
    pugi::xml_parse_result parsed;
    const char* conversion_failure = nullptr;  // a description, or null

    load_result(const pugi::xml_parse_result& result) : parsed(result) {}

    explicit operator bool() const {
        return conversion_failure == nullptr && parsed.status == pugi::status_ok;
    }
    // What the load error text says.
    const char* description() const {
        return conversion_failure != nullptr ? conversion_failure : parsed.description();
    }
};

// Loads the file at `path` (UTF-8) into `doc` with the parse `options`,
// detecting its encoding as pugixml's load_file does, after converting it to
// UTF-8 when its declaration names an encoding that pugixml does not decode
// (legacy_encoding.h). A path that cannot be opened gives
// status_file_not_found; one that names anything but a regular file (a
// directory, a pipe, a device) gives status_io_error.
load_result load_file(pugi::xml_document& doc, const char* path, unsigned int options);

// What a document held in memory is.
enum class bytes_origin {
    // The whole content of a stream, such as a pipe: read as load_file reads
    // a file of the same bytes, its encoding detected. NUL bytes are part of
    // it (UTF-16 text holds them), and data[size] must be a NUL.
    stream,
    // XML text given as the input: its encoding detected, read up to `size`.
    text,
    // XML text read from standard input: as `text`, but converted to UTF-8
    // first when its declaration names a legacy encoding, as a file is.
    // Text given on the command line is UTF-8 already.
    stdin_text,
    // XML text read as UTF-8, with no byte-order mark or declaration looked at.
    utf8_text,
};

// Loads the `size` bytes at `data` into `doc` with the parse `options`.
// With `in_place`, a stream or UTF-8 text is parsed where it stands and
// overwritten, so it must be writable, with a NUL at data[size], and
// outlive `doc`; it then reads exactly as through a copy. Without it (and
// always for `text`), pugixml parses a copy and `data` is only read. A
// stream in a legacy encoding is converted as load_file converts a file
// (its bytes are then only read).
load_result load_document_bytes(pugi::xml_document& doc, char* data, size_t size,
                                unsigned int options, bytes_origin origin, bool in_place);

// How many of a document's first bytes pugixml reads to detect its encoding:
// the first four and, in a document that starts "<?xm", the XML declaration
// up to its first '?' (the whole document when there is none). `head` holds
// the first `head_size` bytes of a document of `size` bytes, at least four
// of one that has them.
size_t encoding_probe_size(const char* head, size_t head_size, size_t size);

// The encoding that load_file would detect in a document whose first
// `probe_size` bytes (see encoding_probe_size) are `data`.
pugi::xml_encoding probed_encoding(const char* data, size_t probe_size);

// A parse result that carries only `status`.
inline pugi::xml_parse_result parse_status(pugi::xml_parse_status status) {
    pugi::xml_parse_result result;
    result.status = status;
    return result;
}

#endif
