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

// Markup that a document's first markup is read by, one character at a
// time: bytes, or UTF-16 code units (those above 0x7F count as no ASCII
// character).
class markup_reader {
public:
    markup_reader(const char* data, size_t size)
        : data_(reinterpret_cast<const unsigned char*>(data)), size_(size) {
        if (size >= 3 && data_[0] == 0xEF && data_[1] == 0xBB && data_[2] == 0xBF) {
            at_ = 3;
        } else if (size >= 2 && ((data_[0] == 0xFF && data_[1] == 0xFE) ||
                                 (data_[0] == 0xFE && data_[1] == 0xFF))) {
            unit_ = 2;
            big_endian_ = data_[0] == 0xFE;
            at_ = 2;
        } else if (size >= 2 && (data_[0] == '<' || data_[1] == '<') &&
                   (data_[0] == 0 || data_[1] == 0)) {
            unit_ = 2;
            big_endian_ = data_[0] == 0;
        }
    }

    bool at_end() const { return at_ >= size_ || size_ - at_ < unit_; }
    // The character at `ahead` characters on, lower case; 0 past the end,
    // 0x80 for any that is not ASCII.
    unsigned char peek(size_t ahead = 0) const {
        const size_t at = at_ + ahead * unit_;
        if (at > size_ || size_ - at < unit_)
            return 0;
        unsigned int c = data_[at];
        if (unit_ == 2) {
            const unsigned int high = big_endian_ ? data_[at] : data_[at + 1];
            c = big_endian_ ? data_[at + 1] : data_[at];
            if (high != 0)
                c = 0x80;
        }
        if (c >= 'A' && c <= 'Z')
            c += 'a' - 'A';
        return static_cast<unsigned char>(c < 0x80 ? c : 0x80);
    }
    bool looking_at(const char* text) const {
        for (size_t i = 0; text[i] != '\0'; ++i)
            if (peek(i) != static_cast<unsigned char>(text[i]))
                return false;
        return true;
    }
    void skip(size_t characters) { at_ += characters * unit_; }

private:
    const unsigned char* data_;
    size_t size_;
    size_t at_ = 0;
    size_t unit_ = 1;
    bool big_endian_ = false;
};

bool is_space(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Whether the name just read by `reader`, `length` characters long, ends
// there: at whitespace, '>', '/' or the end.
bool name_ends(const markup_reader& reader, size_t length) {
    const unsigned char after = reader.peek(length);
    return after == 0 || after == '>' || after == '/' || is_space(after);
}

// A path's bytes, read whole, and loaded as what they start as.
load_result load_sniffed_file(pugi::xml_document& doc, const char* path, unsigned int options,
                              load_notes* notes) {
    size_t size = 0;
    pugi::xml_parse_status failure = pugi::status_io_error;
    char* block = read_document(path, size, failure, notes);
    if (block == nullptr)
        return parse_status(failure);
    document_source read;
    read.kind = source_kind::stream;
    read.bytes = block;
    read.size = size;
    if (starts_as_html(block, size))
        return load_html(doc, read, options, notes);
    if (notes != nullptr) {  // parsed where they stand: a failure is placed in a copy
        notes->original.assign(block, size);
        notes->kept = true;
    }
    return load_given_bytes(doc, block, size, options, given_bytes::stream);
}

// A source whose format its first markup decides, once its bytes are in
// hand: text and bytes given at once, a path's once it is read.
load_result load_sniffed(pugi::xml_document& doc, const document_source& source,
                         unsigned int options, bool text_as_utf8, load_notes* notes) {
    switch (source.kind) {
    case source_kind::argument:
        if (!is_document_text(source.text))
            return load_sniffed_file(doc, source.text, options, notes);
        if (starts_as_html(source.text, std::strlen(source.text)))
            return load_html(doc, source, options, notes);
        return load_text(doc, source.text, std::strlen(source.text), options, text_as_utf8);
    case source_kind::path:
        return load_sniffed_file(doc, source.text, options, notes);
    case source_kind::stdin_text:
        if (!is_document_text(source.bytes)) {
            const std::unique_ptr<char, void (*)(void*)> path(source.bytes, std::free);
            return load_sniffed_file(doc, path.get(), options, notes);
        }
        if (starts_as_html(source.bytes, source.size))
            return load_html(doc, source, options, notes);
        return load_given_bytes(doc, source.bytes, source.size, options, given_bytes::text);
    case source_kind::stream:
        if (starts_as_html(source.bytes, source.size))
            return load_html(doc, source, options, notes);
        return load_given_bytes(doc, source.bytes, source.size, options, given_bytes::stream);
    }
    return parse_status(pugi::status_io_error);
}

load_result load_source(pugi::xml_document& doc, const document_source& source,
                        unsigned int options, bool text_as_utf8, document_format format,
                        load_notes* notes) {
    if (format == document_format::html)
        return load_html(doc, source, options, notes);
    if (format == document_format::sniffed)
        return load_sniffed(doc, source, options, text_as_utf8, notes);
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
    }
    return parse_status(pugi::status_io_error);
}

}  // namespace

bool starts_as_html(const char* data, size_t size) {
    markup_reader reader(data, size);
    for (;;) {
        while (is_space(reader.peek()))
            reader.skip(1);
        if (!reader.looking_at("<!--"))
            break;
        // "<!-->" and "<!--->" end where they start, as HTML reads them.
        reader.skip(4);
        if (reader.peek() == '>') {
            reader.skip(1);
            continue;
        }
        if (reader.looking_at("->")) {
            reader.skip(2);
            continue;
        }
        while (!reader.at_end() && !reader.looking_at("-->"))
            reader.skip(1);
        reader.skip(3);
    }
    if (reader.looking_at("<!doctype")) {
        reader.skip(9);
        if (!is_space(reader.peek()))
            return false;
        while (is_space(reader.peek()))
            reader.skip(1);
        return reader.looking_at("html") && name_ends(reader, 4);
    }
    return reader.looking_at("<html") && name_ends(reader, 5);
}

load_result load_document(pugi::xml_document& doc, const document_source& source,
                          unsigned int options, bool text_as_utf8, document_format format,
                          error_explanation* explanation) {
    const document_memory_scope memory;
    if (explanation == nullptr)
        return load_source(doc, source, options, text_as_utf8, format, nullptr);
    load_notes notes;
    // Bytes given up are parsed where they stand, which changes them, and
    // cannot be read again: their copy is what a failure is placed in. XML
    // text given as an argument is only read, and stays as it was. An HTML
    // page's tree construction never fails, so nothing of it is kept.
    const bool html = format == document_format::html;
    const bool given_xml =
        !html && (source.kind == source_kind::stream ||
                  (source.kind == source_kind::stdin_text && is_document_text(source.bytes)));
    if (given_xml) {
        notes.original.assign(source.bytes, source.size);
        notes.kept = true;
    }
    const load_result loaded = load_source(doc, source, options, text_as_utf8, format, &notes);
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
