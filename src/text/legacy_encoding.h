// Documents in encodings that pugixml does not decode (windows-1252, KOI8-R,
// Shift_JIS...) but whose XML declaration names them: their bytes are
// converted to UTF-8 before parsing, through the C library's converters.
// Each platform's form stands in a file of its own (legacy_encoding_posix.cpp,
// legacy_encoding_windows.cpp), chosen as the file loader's is.
#ifndef ZELKIN_TEXT_LEGACY_ENCODING_H
#define ZELKIN_TEXT_LEGACY_ENCODING_H

#include <cstddef>
#include <string>

// The largest converted document, in bytes: one of 2 GiB or more is refused
// rather than cut.
constexpr size_t MAX_CONVERTED_BYTES = size_t(1) << 31;

// What became of a document's bytes.
enum class conversion_status {
    not_needed,     // UTF-8, or decoded by pugixml itself, or a name not known
    converted,      // `converted` holds the document in UTF-8
    invalid_bytes,  // a byte sequence that the declared encoding does not have
    too_large,      // the converted text would reach the limit
    out_of_memory,
};

// The document in UTF-8: a block from malloc of `size` + 1 bytes, the last a
// NUL, for pugixml to parse in place and free (pugixml's memory functions
// give any block from malloc back to free: src/load/document_memory.h).
struct converted_text {
    char* data = nullptr;
    size_t size = 0;
};

// A converter for one declared encoding, or none (when no conversion
// applies). Opened from a document's first bytes, before the whole document
// is read.
class legacy_converter {
public:
    // The converter that the document starting with `head` (its first
    // `head_size` bytes, the whole XML declaration among them when it has
    // one) needs; none when pugixml reads the document as it is: no
    // declaration, a byte order mark, an encoding that pugixml decodes
    // (UTF-8, UTF-16, UTF-32, ISO-8859-1 named "ISO-8859-1" or "latin1"), a
    // name that the C library does not know, an encoding that does not read
    // the declaration's ASCII as ASCII (a UTF-16 name on 8-bit bytes), or
    // UTF-8 and ASCII under other names.
    static legacy_converter for_document(const char* head, size_t head_size);

    // The converter from the encoding of that `name` (as iconv knows it),
    // for a document whose encoding is learnt otherwise, such as an HTML
    // page's; none for a name that the C library does not know, and for
    // encodings that for_document would not convert either (UTF-8 and
    // ASCII by other names, one that does not read markup as ASCII).
    static legacy_converter for_encoding(const std::string& name);

    legacy_converter() = default;
    legacy_converter(legacy_converter&& other) noexcept;
    legacy_converter& operator=(legacy_converter&& other) noexcept;
    legacy_converter(const legacy_converter&) = delete;
    legacy_converter& operator=(const legacy_converter&) = delete;
    ~legacy_converter();

    explicit operator bool() const { return handle_ != nullptr; }

    // Converts the whole document to UTF-8; `converted` is set
    // only when the result is conversion_status::converted. Memory: the
    // converted text alone, beside the caller's bytes. A text that would be
    // `limit` bytes or more is refused (the limit is a parameter so that
    // tests can reach it with small documents). For invalid_bytes,
    // `refused_at`, when given, is set to the offset of the first byte that
    // the encoding refuses (a sequence cut short by the end: where it
    // starts).
    conversion_status convert(const char* data, size_t size, converted_text& converted,
                              size_t limit = MAX_CONVERTED_BYTES,
                              size_t* refused_at = nullptr) const;

    // convert for a block from malloc that holds the document's `size` bytes
    // and one more, which it takes over: freed, or grown into the converted
    // text where that can be made in place, so that memory holds the
    // converted text alone. On any result but converted it is freed.
    conversion_status convert_block(char* block, size_t size, converted_text& converted,
                                    size_t limit = MAX_CONVERTED_BYTES) const;

    // A document converted as it streams, a part at a time: begin_parts
    // puts the converter in its first state, then each convert_part appends
    // to `out` the UTF-8 of the leading bytes of `data` that make whole
    // characters and sets `used` to their number; a sequence cut short at
    // the end waits for the next part. With `last`, the converter's state
    // is written out too, and a sequence cut short is refused. A byte that
    // the encoding refuses gives invalid_bytes, `used` being its offset,
    // and what came before it converted.
    void begin_parts() const;
    conversion_status convert_part(const char* data, size_t size, bool last, std::string& out,
                                   size_t& used) const;

private:
    void* handle_ = nullptr;               // the platform's converter
    struct byte_table* table_ = nullptr;  // for one-byte encodings, or null
};

// The encoding name that the XML declaration at the start of `head` gives,
// found as pugixml finds it ("<?xml", a blank, then `encoding` before any
// '?', its value quoted); empty when there is none. pugixml's own reading
// is kept for what it decodes: such a name is returned as it is.
std::string declared_encoding_name(const char* head, size_t head_size);

// Whether pugixml itself decodes the encoding of that name (its two names
// for ISO-8859-1, in any case) or reads it as UTF-8 by default (its usual
// spellings), so that no converter need even be looked for.
bool read_by_pugixml(const std::string& name);

// The one call for bytes held in memory: the document's own converter, if
// any, applied to all of it.
conversion_status convert_legacy_encoding(const char* data, size_t size,
                                          converted_text& converted);

// The capacities that a conversion through iconv (POSIX) gives its output
// block in turn, for a document of `size` bytes, none past `limit`: the
// first, then each grown from the one before when the output fills it. The
// block holds one byte more, for the NUL after the text. (Tests fill one
// exactly.)
size_t first_output_capacity(size_t size, size_t limit);
size_t grown_output_capacity(size_t capacity, size_t limit);

// The load error description of a failed conversion ("**ERROR:" + it + "**"
// is the result), or null for the statuses that are not failures.
// out_of_memory is pugixml's own "Could not allocate memory".
const char* conversion_failure_description(conversion_status status);

#endif
