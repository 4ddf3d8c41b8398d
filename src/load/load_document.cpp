// One load for every kind of source: what the source is decides, once,
// whether it is XML text, a path, or bytes given up.
#include "load/load.h"

#include "load/document_memory.h"

#include <cstdlib>
#include <cstring>
#include <memory>

// Any '<' makes text a document, so a file whose name holds one cannot be
// named by an argument or by standard input's text.
bool is_document_text(const char* text) {
    return std::strchr(text, '<') != nullptr;
}

namespace {

// Standard input's text is XML text or a path by the same rule as an
// argument; a path's block is only read, then freed.
load_result load_stdin_text(pugi::xml_document& doc, char* block, size_t size,
                            unsigned int options) {
    if (is_document_text(block))
        return load_given_bytes(doc, block, size, options, given_bytes::text);
    const std::unique_ptr<char, void (*)(void*)> path(block, std::free);
    return load_file(doc, path.get(), options);
}

}  // namespace

load_result load_document(pugi::xml_document& doc, const document_source& source,
                          unsigned int options, bool text_as_utf8, bool html) {
    const document_memory_scope memory;
    if (html)
        return load_html(doc, source, options);
    switch (source.kind) {
    case source_kind::argument:
        if (is_document_text(source.text))
            return load_text(doc, source.text, std::strlen(source.text), options, text_as_utf8);
        return load_file(doc, source.text, options);
    case source_kind::path:
        return load_file(doc, source.text, options);
    case source_kind::stdin_text:
        return load_stdin_text(doc, source.bytes, source.size, options);
    case source_kind::stream:
        return load_given_bytes(doc, source.bytes, source.size, options, given_bytes::stream);
    }
    return parse_status(pugi::status_io_error);
}
