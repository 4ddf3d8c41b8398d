// POSIX form of the conversion: the C library's iconv, from the declared
// encoding to UTF-8.
#include "text/legacy_encoding.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>

namespace {

const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);

// Whether `bytes`, converted by `cd` from its initial state, all convert
// into exactly `expected`.
bool converts_to(iconv_t cd, const std::string& bytes, const std::string& expected) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(expected.size() + 16, '\0');
    char* in_at = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    char* out_at = &out[0];
    size_t out_left = out.size();
    if (iconv(cd, &in_at, &in_left, &out_at, &out_left) == static_cast<size_t>(-1) ||
        iconv(cd, nullptr, nullptr, &out_at, &out_left) == static_cast<size_t>(-1))
        return false;
    out.resize(static_cast<size_t>(out_at - out.data()));
    return out == expected;
}

// What `byte` alone converts to, from the initial state and before the
// converter is told that the input has ended.
struct one_byte {
    bool converted;  // else errno says why not
    char out[64];
    size_t size;     // of what was written into `out`
};

one_byte convert_one_byte(iconv_t cd, char byte) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    one_byte result;
    char* in_at = &byte;
    size_t in_left = 1;
    char* out_at = result.out;
    size_t out_left = sizeof result.out;
    result.converted =
        iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<size_t>(-1);
    result.size = static_cast<size_t>(out_at - result.out);
    return result;
}

// Whether `byte`, alone, is refused as a sequence that the encoding does not
// have (not merely one cut short).
bool refuses_byte(iconv_t cd, char byte) {
    return !convert_one_byte(cd, byte).converted && errno == EILSEQ;
}

// Whether the encoding reads the bytes that XML markup is made of (tab, line
// feed, carriage return and printable ASCII but '\\' and '~', which
// Shift_JIS reads as JIS-Roman's yen sign and overline) as themselves. A
// declaration found in ASCII bytes that names one that does not (UTF-16 on
// 8-bit bytes, EBCDIC) is mislabelled, and converting would make nonsense of
// the document.
bool reads_markup_as_ascii(iconv_t cd) {
    std::string markup = "\t\n\r";
    for (char c = 0x20; c < 0x7F; ++c) {
        if (c != '\\' && c != '~')
            markup += c;
    }
    return converts_to(cd, markup, markup);
}

// Whether the encoding is UTF-8 under another name: it reads two-, three-
// and four-byte UTF-8 as themselves.
bool is_utf8_by_another_name(iconv_t cd) {
    const std::string sample = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    return converts_to(cd, sample, sample);
}

// Whether the encoding is ASCII under another name: every 7-bit byte reads
// as itself, also in the sequences that shift 7-bit encodings (ISO-2022-JP,
// -KR and -CN, UTF-7, HZ) into another character set, and no byte above 0x7F
// means anything, alone or as the start of a sequence.
bool is_ascii_by_another_name(iconv_t cd) {
    std::string seven_bit;
    for (int c = 1; c <= 0x7F; ++c)
        seven_bit += static_cast<char>(c);
    if (!converts_to(cd, seven_bit, seven_bit))
        return false;
    static const char* const SHIFTS[] = {"\x1B$B!!\x1B(B", "\x1B$)C\x0E!!\x0F",
                                         "\x1B$)A\x0E!!\x0F", "+AGEAYQ-", "~{!!~}"};
    for (const char* shift : SHIFTS) {
        if (!converts_to(cd, shift, shift))
            return false;
    }
    for (int c = 0x80; c <= 0xFF; ++c) {
        if (!refuses_byte(cd, static_cast<char>(c)))
            return false;
    }
    return true;
}

// Converting UTF-8 or ASCII by another name would add nothing but errors:
// documents declared so that hold UTF-8 are read as UTF-8 today, and
// converting from ASCII would turn each of their non-ASCII bytes into the
// invalid-byte error.
bool worth_converting(iconv_t cd) {
    return reads_markup_as_ascii(cd) && !is_utf8_by_another_name(cd) &&
           !is_ascii_by_another_name(cd);
}

}  // namespace

// The UTF-8 of each byte of an encoding that converts byte by byte, with no
// state between them (windows-1252, ISO-8859-15, KOI8-R...): converting
// with it is several times faster than iconv, which matters for the largest
// documents, where the conversion is a good part of the load.
struct byte_table {
    unsigned char length[256];  // 0: a byte that the encoding does not have
    char utf8[256][4];
};

namespace {

// The UTF-8 that `byte` alone converts to, from the initial state and before
// the converter is told that the input has ended; empty when the byte is
// refused or cut short, or when the converter holds it back (TCVN and
// windows-1258 keep a letter until they know whether a combining mark
// follows; ISO-2022's shifts write nothing).
std::string converts_alone(iconv_t cd, char byte) {
    one_byte result = convert_one_byte(cd, byte);
    if (!result.converted)
        return std::string();
    // Anything still held back means state carried to the next byte.
    char* out_at = result.out + result.size;
    size_t out_left = sizeof result.out - result.size;
    if (iconv(cd, nullptr, nullptr, &out_at, &out_left) == static_cast<size_t>(-1) ||
        out_at != result.out + result.size)
        return std::string();
    return std::string(result.out, result.size);
}

// The byte table of the encoding, or null when it does not convert byte by
// byte: a byte that starts a longer sequence, is held back or writes more
// than one character, or bytes that convert otherwise in a run than alone.
byte_table* byte_table_for(iconv_t cd) {
    byte_table table{};
    std::string all_bytes, all_utf8;
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        const std::string utf8 = converts_alone(cd, byte);
        if (utf8.empty()) {
            if (!refuses_byte(cd, byte))
                return nullptr;
        } else {
            if (utf8.size() > sizeof table.utf8[0])
                return nullptr;
            table.length[c] = static_cast<unsigned char>(utf8.size());
            std::memcpy(table.utf8[c], utf8.data(), utf8.size());
            all_bytes += byte;
            all_utf8 += utf8;
        }
    }
    // A run of every byte, forwards and backwards, as a last check that no
    // byte changes how the next one reads.
    const std::string backwards(all_bytes.rbegin(), all_bytes.rend());
    std::string backwards_utf8;
    for (const char byte : backwards)
        backwards_utf8.append(table.utf8[static_cast<unsigned char>(byte)],
                              table.length[static_cast<unsigned char>(byte)]);
    if (!converts_to(cd, all_bytes, all_utf8) ||
        !converts_to(cd, backwards, backwards_utf8))
        return nullptr;
    return new byte_table(table);
}

// The converted size of the document; false when a byte is not in the
// table. One branch-free pass: the bytes of a legacy encoding are mostly
// ASCII, with a non-ASCII one every few words.
bool converted_size_by_table(const byte_table& table, const unsigned char* data, size_t size,
                             size_t& converted_size) {
    size_t total = 0;
    bool refused = false;
    for (size_t i = 0; i < size; ++i) {
        const unsigned length = table.length[data[i]];
        total += length;
        refused |= length == 0;
    }
    converted_size = total;
    return !refused;
}

// Writes each byte's UTF-8 as four bytes and moves on by its length, so
// `out` needs three bytes of room past the converted text.
void convert_by_table(const byte_table& table, const unsigned char* data, size_t size,
                      char* out) {
    for (size_t i = 0; i < size; ++i) {
        std::memcpy(out, table.utf8[data[i]], sizeof table.utf8[0]);
        out += table.length[data[i]];
    }
}

// Converts the first `size` bytes of `block`, of `converted_size` bytes and
// more, where they stand: from the last byte to the first, each byte's UTF-8
// written at the end of what is left. Every byte's UTF-8 is at least a byte
// long, so no byte is overwritten before it is read.
void convert_by_table_in_place(const byte_table& table, char* block, size_t size,
                               size_t converted_size) {
    char* out = block + converted_size;
    for (size_t i = size; i-- > 0;) {
        const unsigned char byte = static_cast<unsigned char>(block[i]);
        const unsigned length = table.length[byte];
        out -= length;
        if (length == 1)
            *out = table.utf8[byte][0];
        else
            std::memcpy(out, table.utf8[byte], length);
    }
}

// The offset of the first byte that is not in the table; `size` when none.
size_t first_refused_byte(const byte_table& table, const unsigned char* data, size_t size) {
    size_t i = 0;
    while (i < size && table.length[data[i]] != 0)
        ++i;
    return i;
}

// Two passes over the bytes: the converted size first, so that the text's
// block is allocated once at its size, and then the conversion. Only a
// caller that asks where a refused byte is (`refused_at`) pays a third.
conversion_status convert_one_byte_encoding(const byte_table& table, const char* data,
                                            size_t size, converted_text& converted,
                                            size_t limit, size_t* refused_at) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    size_t converted_size = 0;
    if (!converted_size_by_table(table, bytes, size, converted_size)) {
        if (refused_at != nullptr)
            *refused_at = first_refused_byte(table, bytes, size);
        return conversion_status::invalid_bytes;
    }
    if (converted_size >= limit)
        return conversion_status::too_large;
    // Room for the NUL, and for the last byte's four written bytes.
    char* text = static_cast<char*>(std::malloc(converted_size + sizeof table.utf8[0]));
    if (text == nullptr)
        return conversion_status::out_of_memory;
    convert_by_table(table, bytes, size, text);
    text[converted_size] = '\0';
    converted.data = text;
    converted.size = converted_size;
    return conversion_status::converted;
}

}  // namespace

// A little more than the input, since text in legacy encodings is mostly
// ASCII markup that stays one byte.
size_t first_output_capacity(size_t size, size_t limit) {
    const size_t guess = size + size / 4 + 64;
    return guess < size || guess > limit ? limit : guess;
}

// Half as much again.
size_t grown_output_capacity(size_t capacity, size_t limit) {
    const size_t grown = capacity + capacity / 2 + 64;
    return grown > limit ? limit : grown;
}

legacy_converter legacy_converter::for_document(const char* head, size_t head_size) {
    const std::string name = declared_encoding_name(head, head_size);
    if (read_by_pugixml(name))
        return legacy_converter();
    return for_encoding(name);
}

legacy_converter legacy_converter::for_encoding(const std::string& name) {
    legacy_converter converter;
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == NO_CONVERTER)
        return converter;
    if (!worth_converting(cd)) {
        iconv_close(cd);
        return converter;
    }
    converter.handle_ = cd;
    converter.table_ = byte_table_for(cd);
    return converter;
}

legacy_converter::legacy_converter(legacy_converter&& other) noexcept
    : handle_(other.handle_), table_(other.table_) {
    other.handle_ = nullptr;
    other.table_ = nullptr;
}

legacy_converter& legacy_converter::operator=(legacy_converter&& other) noexcept {
    if (this != &other) {
        if (handle_ != nullptr)
            iconv_close(static_cast<iconv_t>(handle_));
        delete table_;
        handle_ = other.handle_;
        table_ = other.table_;
        other.handle_ = nullptr;
        other.table_ = nullptr;
    }
    return *this;
}

legacy_converter::~legacy_converter() {
    if (handle_ != nullptr)
        iconv_close(static_cast<iconv_t>(handle_));
    delete table_;
}

conversion_status legacy_converter::convert_block(char* block, size_t size,
                                                  converted_text& converted,
                                                  size_t limit) const {
    if (table_ == nullptr) {
        const conversion_status status = convert(block, size, converted, limit);
        std::free(block);
        return status;
    }
    // A block of mapped memory grows without a copy, and only the pages that
    // the longer text needs are added.
    size_t converted_size = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(block);
    conversion_status status = conversion_status::converted;
    if (!converted_size_by_table(*table_, bytes, size, converted_size))
        status = conversion_status::invalid_bytes;
    else if (converted_size >= limit)
        status = conversion_status::too_large;
    char* grown = status == conversion_status::converted
                      ? static_cast<char*>(std::realloc(block, converted_size + 1))
                      : nullptr;
    if (grown == nullptr) {
        std::free(block);
        return status == conversion_status::converted ? conversion_status::out_of_memory
                                                      : status;
    }
    convert_by_table_in_place(*table_, grown, size, converted_size);
    grown[converted_size] = '\0';
    converted.data = grown;
    converted.size = converted_size;
    return conversion_status::converted;
}

// One-byte encodings convert through their table; the others in one pass
// of iconv into a block that grows by half when full. Large blocks are
// mapped memory that realloc moves without copying, and pages not yet
// written take no memory, so the text costs what it holds.
conversion_status legacy_converter::convert(const char* data, size_t size,
                                            converted_text& converted, size_t limit,
                                            size_t* refused_at) const {
    if (handle_ == nullptr)
        return conversion_status::not_needed;
    if (table_ != nullptr)
        return convert_one_byte_encoding(*table_, data, size, converted, limit, refused_at);
    const auto cd = static_cast<iconv_t>(handle_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    // The block is always one byte larger than its capacity, for the
    // terminating NUL.
    size_t capacity = first_output_capacity(size, limit);
    char* text = static_cast<char*>(std::malloc(capacity + 1));
    if (text == nullptr)
        return conversion_status::out_of_memory;
    char* in_at = const_cast<char*>(data);
    size_t in_left = size;
    size_t done = 0;
    bool flushing = false;  // the input is consumed; the state is written out
    for (;;) {
        char* out_at = text + done;
        size_t out_left = capacity - done;
        const size_t result = flushing ? iconv(cd, nullptr, nullptr, &out_at, &out_left)
                                       : iconv(cd, &in_at, &in_left, &out_at, &out_left);
        const int failure = result == static_cast<size_t>(-1) ? errno : 0;
        done = static_cast<size_t>(out_at - text);
        if (failure == 0 && !flushing) {
            flushing = true;
            continue;
        }
        if (failure == 0)
            break;
        if (failure != E2BIG) {  // EILSEQ, or EINVAL for a sequence cut short
            std::free(text);
            if (refused_at != nullptr)
                *refused_at = static_cast<size_t>(in_at - data);
            return conversion_status::invalid_bytes;
        }
        if (capacity >= limit) {
            std::free(text);
            return conversion_status::too_large;
        }
        capacity = grown_output_capacity(capacity, limit);
        char* larger = static_cast<char*>(std::realloc(text, capacity + 1));
        if (larger == nullptr) {
            std::free(text);
            return conversion_status::out_of_memory;
        }
        text = larger;
    }
    if (done >= limit) {
        std::free(text);
        return conversion_status::too_large;
    }
    text[done] = '\0';
    // Give back what the guess left over.
    char* fitted = static_cast<char*>(std::realloc(text, done + 1));
    converted.data = fitted != nullptr ? fitted : text;
    converted.size = done;
    return conversion_status::converted;
}

void legacy_converter::begin_parts() const {
    if (handle_ != nullptr)
        iconv(static_cast<iconv_t>(handle_), nullptr, nullptr, nullptr, nullptr);
}

// Through the byte table where there is one, else through iconv into room
// at the end of `out`, grown while iconv asks for more.
conversion_status legacy_converter::convert_part(const char* data, size_t size, bool last,
                                                 std::string& out, size_t& used) const {
    used = 0;
    if (handle_ == nullptr)
        return conversion_status::not_needed;
    if (table_ != nullptr) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(data);
        size_t converted_size = 0;
        conversion_status status = conversion_status::converted;
        used = size;
        if (!converted_size_by_table(*table_, bytes, size, converted_size)) {
            // The bytes before the refused one are converted all the same.
            status = conversion_status::invalid_bytes;
            used = first_refused_byte(*table_, bytes, size);
            converted_size_by_table(*table_, bytes, used, converted_size);
        }
        const size_t start = out.size();
        // convert_by_table writes four bytes for the last byte too.
        out.resize(start + converted_size + sizeof table_->utf8[0]);
        convert_by_table(*table_, bytes, used, &out[start]);
        out.resize(start + converted_size);
        return status;
    }
    const auto cd = static_cast<iconv_t>(handle_);
    char* in_at = const_cast<char*>(data);
    size_t in_left = size;
    bool flushing = false;  // the part is consumed; the state is written out
    size_t done = out.size();
    out.resize(done + size + size / 2 + 64);
    for (;;) {
        char* out_at = &out[done];
        size_t out_left = out.size() - done;
        const size_t result = flushing ? iconv(cd, nullptr, nullptr, &out_at, &out_left)
                                       : iconv(cd, &in_at, &in_left, &out_at, &out_left);
        const int failure = result == static_cast<size_t>(-1) ? errno : 0;
        done = static_cast<size_t>(out_at - out.data());
        used = static_cast<size_t>(in_at - data);
        if (failure == E2BIG) {
            out.resize(out.size() + out.size() / 2 + 64);
            continue;
        }
        if (failure == EINVAL && !last)
            break;  // a sequence that the next part completes
        if (failure != 0) {
            out.resize(done);
            return conversion_status::invalid_bytes;
        }
        if (!last || flushing)
            break;
        flushing = true;
    }
    out.resize(done);
    return conversion_status::converted;
}
