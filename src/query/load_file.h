// The engine's file-loading seam: how a document named by a path reaches
// pugixml. Each platform's form stands in a file of its own
// (load_file_posix.cpp, load_file_windows.cpp); the rest of the engine
// calls load_file alone.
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

// A parse result that carries only `status`.
inline pugi::xml_parse_result parse_status(pugi::xml_parse_status status) {
    pugi::xml_parse_result result;
    result.status = status;
    return result;
}

#endif
