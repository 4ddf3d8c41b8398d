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
    case source_kind::standard_input:
        // Read by record only, never loaded whole: were it given here, it
        // would be the path that names nothing.
        classified.what = kind::path;
        classified.text = "";
        break;
    }
    return classified;
}

namespace {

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
    std::unique_ptr<char, void (*)(void*)> path_holder(nullptr, std::free);
    classified_source classified = classify(source, path_holder);
    load_notes notes;
    bool html = format == document_format::html;
    if (format == document_format::sniffed) {
        // A path's bytes are read whole first, and are then bytes given up,
        // as a stream's are (which load as a file of the same bytes does).
        if (classified.what == classified_source::kind::path) {
            size_t size = 0;
            pugi::xml_parse_status failure = pugi::status_io_error;
            char* block = read_document(classified.text, size, failure,
                                        explanation != nullptr ? &notes : nullptr);
            if (block == nullptr) {
                const load_result failed = parse_status(failure);
                if (explanation != nullptr)
                    explain_load_failure(failed, notes, true, *explanation);
                return failed;
            }
            classified.what = classified_source::kind::bytes;
            classified.bytes = block;
            classified.size = size;
            classified.read_as = given_bytes::stream;
        }
        html = classified.what == classified_source::kind::text
                   ? starts_as_html(classified.text, std::strlen(classified.text))
                   : starts_as_html(classified.bytes, classified.size);
    }
    const auto load = [&](load_notes* notes) {
        return html ? load_html(doc, classified, options, notes)
                    : load_xml(doc, classified, options, text_as_utf8, notes);
    };
    if (explanation == nullptr)
        return load(nullptr);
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
