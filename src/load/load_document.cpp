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
                            unsigned int options, load_notes* notes) {
    if (is_document_text(block))
        return load_given_bytes(doc, block, size, options, given_bytes::text);
    const std::unique_ptr<char, void (*)(void*)> path(block, std::free);
    return load_file(doc, path.get(), options, notes);
}

load_result load_source(pugi::xml_document& doc, const document_source& source,
                        unsigned int options, bool text_as_utf8, bool html, load_notes* notes) {
    if (html)
        return load_html(doc, source, options, notes);
    switch (source.kind) {
    case source_kind::argument:
        if (is_document_text(source.text))
            return load_text(doc, source.text, std::strlen(source.text), options, text_as_utf8);
        return load_file(doc, source.text, options, notes);
    case source_kind::path:
        return load_file(doc, source.text, options, notes);
    case source_kind::stdin_text:
        return load_stdin_text(doc, source.bytes, source.size, options, notes);
    case source_kind::stream:
        return load_given_bytes(doc, source.bytes, source.size, options, given_bytes::stream);
    case source_kind::standard_input:
        break;  // read by record only
    }
    return parse_status(pugi::status_io_error);
}

}  // namespace

load_result load_document(pugi::xml_document& doc, const document_source& source,
                          unsigned int options, bool text_as_utf8, bool html,
                          error_explanation* explanation) {
    const document_memory_scope memory;
    if (explanation == nullptr)
        return load_source(doc, source, options, text_as_utf8, html, nullptr);
    load_notes notes;
    // Bytes given up are parsed where they stand, which changes them, and
    // cannot be read again: their copy is what a failure is placed in. XML
    // text given as an argument is only read, and stays as it was. An HTML
    // page's tree construction never fails, so nothing of it is kept.
    const bool given_xml =
        !html && (source.kind == source_kind::stream ||
                  (source.kind == source_kind::stdin_text && is_document_text(source.bytes)));
    if (given_xml) {
        notes.original.assign(source.bytes, source.size);
        notes.kept = true;
    }
    const load_result loaded = load_source(doc, source, options, text_as_utf8, html, &notes);
    if (!loaded) {
        const bool argument_text =
            !html && source.kind == source_kind::argument && is_document_text(source.text);
        if (argument_text) {
            notes.original = source.text;
            notes.kept = true;
        }
        // Text given as an argument is never converted.
        explain_load_failure(loaded, notes, !argument_text, *explanation);
    }
    return loaded;
}
