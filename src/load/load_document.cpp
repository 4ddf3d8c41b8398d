// One load for every kind of source: what the source is (text, a path,
// bytes given up) is told once, in classify, then each format reads it.
#include "load/load.h"

#include "load/document_memory.h"

#include <cstdlib>
#include <cstring>

// Any '<' makes text a document, so a file whose name holds one cannot be
// named by an argument or by standard input's text.
bool is_document_text(const char* text) {
    return std::strchr(text, '<') != nullptr;
}

classified_source classify(const document_source& source,
                           std::unique_ptr<char, void (*)(void*)>& path_holder) {
    using kind = classified_source::kind;
    classified_source classified;
    switch (source.kind) {
    case source_kind::argument:
        classified.what = is_document_text(source.text) ? kind::text : kind::path;
        classified.text = source.text;
        break;
    case source_kind::path:
        classified.what = kind::path;
        classified.text = source.text;
        break;
    case source_kind::stdin_text:
        if (is_document_text(source.bytes)) {
            classified.what = kind::bytes;
            classified.bytes = source.bytes;
            classified.size = source.size;
            classified.read_as = given_bytes::text;
        } else {
            // A path's block is only read, then freed.
            path_holder.reset(source.bytes);
            classified.what = kind::path;
            classified.text = source.bytes;
        }
        break;
    case source_kind::stream:
        classified.what = kind::bytes;
        classified.bytes = source.bytes;
        classified.size = source.size;
        classified.read_as = given_bytes::stream;
        break;
    }
    return classified;
}

namespace {

load_result load_xml(pugi::xml_document& doc, const classified_source& source,
                     unsigned int options, bool text_as_utf8, load_notes* notes) {
    switch (source.what) {
    case classified_source::kind::text:
        return load_text(doc, source.text, std::strlen(source.text), options, text_as_utf8);
    case classified_source::kind::path:
        return load_file(doc, source.text, options, notes);
    case classified_source::kind::bytes:
        return load_given_bytes(doc, source.bytes, source.size, options, source.read_as);
    }
    return parse_status(pugi::status_io_error);
}

}  // namespace

load_result load_document(pugi::xml_document& doc, const document_source& source,
                          unsigned int options, bool text_as_utf8, bool html,
                          error_explanation* explanation) {
    const document_memory_scope memory;
    std::unique_ptr<char, void (*)(void*)> path_holder(nullptr, std::free);
    const classified_source classified = classify(source, path_holder);
    const auto load = [&](load_notes* notes) {
        return html ? load_html(doc, classified, options, notes)
                    : load_xml(doc, classified, options, text_as_utf8, notes);
    };
    if (explanation == nullptr)
        return load(nullptr);
    load_notes notes;
    // Bytes given up are parsed where they stand, which changes them, and
    // cannot be read again: their copy is what a failure is placed in. XML
    // text given as an argument is only read, and stays as it was. An HTML
    // page's tree construction never fails, so nothing of it is kept.
    if (!html && classified.what == classified_source::kind::bytes) {
        notes.original.assign(classified.bytes, classified.size);
        notes.kept = true;
    }
    const load_result loaded = load(&notes);
    if (!loaded) {
        const bool argument_text = !html && classified.what == classified_source::kind::text;
        if (argument_text) {
            notes.original = classified.text;
            notes.kept = true;
        }
        // Text given as an argument is never converted.
        explain_load_failure(loaded, notes, !argument_text, *explanation);
    }
    return loaded;
}
