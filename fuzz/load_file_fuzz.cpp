// The engine's file loader on arbitrary files: arbitrary bytes, and XML
// declarations naming arbitrary encodings, written to an in-memory file
// (memfd) that the loader opens by its /proc/self/fd path, encoding probe,
// conversion and all; and the loader of documents held in memory on the
// same bytes.
//
// Input layout: one byte of mode (bit 0: the --trim parse options; the rest,
// modulo 3: 0 the remaining bytes are the file; 1 an encoding name up to the
// first NUL, then the body; 2 a name from the table below chosen by the
// next byte, then the body). Modes 1 and 2 write the file as
// "<?xml version='1.0' encoding='NAME'?>" followed by the body.
//
// Checked, besides memory safety and undefined behaviour, against two
// oracles written apart from the loader: pugixml's own load_file on the
// same path, and a plain iconv conversion of the whole file from the
// encoding that its declaration names, written to a second file that
// pugixml's load_file reads as UTF-8. Each load is compared by status, offset
// and the document printed raw.
// - a file with no such name, or one that iconv cannot open, loads exactly
//   as pugixml's load_file loads it;
// - a name from the table loads as the table says: as pugixml's load_file
//   (names that are decoded by pugixml, UTF-8 or ASCII by another name, or
//   cannot describe ASCII markup), or as the conversion oracle, whose
//   invalid bytes must give the loader's invalid-byte error;
// - any other name that iconv opens loads as one of the two.
// The same bytes given up to the loader as a stream's content load exactly
// as the file does, through load_given_bytes and through load_document.
// The file's text up to its first NUL:
// - as XML text given as an argument (load_text, and load_document for an
//   argument), is only read and loads exactly as pugixml's load_buffer
//   loads a copy with detection, and as UTF-8 text as with encoding_utf8: no
//   conversion applies to it;
// - as standard input's text given up to the loader, loads as that copy
//   with detection too, unless its declaration names an encoding: then by
//   the same rules as the file, against the text's own conversion.
#include "fuzz_check.h"
#include "memory_file.h"
#include "text/legacy_encoding.h"
#include "load/load.h"

#include <pugixml.hpp>

#include <cctype>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <string>
#include <unistd.h>

namespace {

struct named_encoding {
    const char* name;
    bool converted;
};

const named_encoding TABLE[] = {
    {"windows-1252", true}, {"ISO-8859-15", true}, {"KOI8-R", true},    {"Shift_JIS", true},
    {"EUC-JP", true},       {"GB2312", true},      {"Big5", true},      {"ISO-2022-JP", true},
    {"CP819", true},        {"TCVN", true},        {"CP1255", true},    {"UTF-8", false},
    {"utf8", false},        {"ISO-8859-1", false}, {"LATIN1", false},   {"US-ASCII", false},
    {"UTF-16", false},      {"UTF-32BE", false},   {"EBCDIC-US", false}, {"x-unknown", false},
};
constexpr std::size_t TABLE_SIZE = sizeof TABLE / sizeof TABLE[0];

struct printed_load {
    bool failed_conversion = false;
    std::string failure;  // the description, when the load failed
    pugi::xml_parse_status status = pugi::status_ok;
    std::ptrdiff_t offset = 0;
    std::string document;  // printed raw, when loaded
};

class string_writer : public pugi::xml_writer {
public:
    std::string text;
    void write(const void* data, std::size_t size) override {
        text.append(static_cast<const char*>(data), size);
    }
};

printed_load printed(const pugi::xml_document& doc, const pugi::xml_parse_result& result) {
    printed_load load;
    load.status = result.status;
    load.offset = result.offset;
    if (result.status == pugi::status_ok) {
        string_writer writer;
        doc.print(writer, "", pugi::format_raw, pugi::encoding_utf8);
        load.document = writer.text;
    } else {
        load.failure = result.description();
    }
    return load;
}

void show(const char* what, const printed_load& load) {
    std::fprintf(stderr,
                 "%s: conversion failed %d, status %d, offset %td, failure \"%s\", %zu bytes\n",
                 what, load.failed_conversion, static_cast<int>(load.status), load.offset,
                 load.failure.c_str(), load.document.size());
}

bool same(const printed_load& a, const printed_load& b) {
    return a.failed_conversion == b.failed_conversion && a.failure == b.failure &&
           a.status == b.status && a.offset == b.offset && a.document == b.document;
}

bool is_name_byte(unsigned char c) {
    return c >= 0x80 || std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == ':';
}

// The name in the declaration at the very start, found as pugixml's rule
// reads: "<?xml" and a blank; then the first "en" before any '?' must begin
// the encoding field, whose value is quoted.
std::string declared_name(const std::string& file) {
    static const std::string BLANKS = " \t\r\n";
    if (file.compare(0, 5, "<?xml") != 0 || file.size() < 6 ||
        BLANKS.find(file[5]) == std::string::npos)
        return std::string();
    const std::size_t field = file.find("en", 6);
    const std::size_t question = file.find('?', 6);
    if (field == std::string::npos || question < field ||
        file.compare(field, 8, "encoding") != 0)
        return std::string();
    std::size_t at = file.find_first_not_of(BLANKS, field + 8);
    if (at == std::string::npos || file[at] != '=')
        return std::string();
    at = file.find_first_not_of(BLANKS, at + 1);
    if (at == std::string::npos || (file[at] != '"' && file[at] != '\''))
        return std::string();
    const char quote = file[at];
    std::size_t end = at + 1;
    while (end < file.size() && is_name_byte(static_cast<unsigned char>(file[end])))
        ++end;
    if (end >= file.size() || file[end] != quote)
        return std::string();
    return file.substr(at + 1, end - at - 1);
}

struct oracle_conversion {
    bool opened = false;
    bool invalid = false;
    std::string utf8;
};

// The whole file converted from `name` by iconv, in pieces.
oracle_conversion convert_with_iconv(const std::string& name, const std::string& file) {
    oracle_conversion result;
    const iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return result;
    result.opened = true;
    char* in = const_cast<char*>(file.data());
    std::size_t in_left = file.size();
    bool flushing = false;
    for (;;) {
        char piece[4096];
        char* out = piece;
        std::size_t out_left = sizeof piece;
        const std::size_t done = flushing ? iconv(cd, nullptr, nullptr, &out, &out_left)
                                          : iconv(cd, &in, &in_left, &out, &out_left);
        const int error = done == static_cast<std::size_t>(-1) ? errno : 0;
        result.utf8.append(piece, static_cast<std::size_t>(out - piece));
        if (error == E2BIG)
            continue;
        if (error != 0) {
            result.invalid = true;
            break;
        }
        if (flushing)
            break;
        flushing = true;
    }
    iconv_close(cd);
    return result;
}

// What pugixml's own load_file makes of the converted bytes, written to a
// file of their own and read as UTF-8.
printed_load expected_converted(const oracle_conversion& conversion, unsigned int options,
                                memory_file& converted_file) {
    if (conversion.invalid) {
        printed_load load;
        load.failed_conversion = true;
        load.failure = conversion_failure_description(conversion_status::invalid_bytes);
        load.status = pugi::status_io_error;
        return load;
    }
    converted_file.write_all(conversion.utf8);
    pugi::xml_document doc;
    return printed(doc, doc.load_file(converted_file.path(), options, pugi::encoding_utf8));
}

// What a load gave, printed, with a failed conversion's description.
printed_load printed_result(const pugi::xml_document& doc, const load_result& loaded) {
    printed_load load = printed(doc, loaded.parsed);
    if (loaded.refusal == load_refusal::conversion) {
        load.failed_conversion = true;
        load.failure = loaded.description();
    }
    return load;
}

// Gives `bytes` up to load_given_bytes as `kind`; ending at the first NUL
// is the caller's business.
printed_load loaded_given(const std::string& bytes, unsigned int options, given_bytes kind) {
    pugi::xml_document doc;
    return printed_result(
        doc, load_given_bytes(doc, given_block(bytes), bytes.size(), options, kind));
}

// Loads XML text through load_text, from a buffer with a NUL after it, and
// checks that the text was only read.
printed_load loaded_text(const std::string& text, unsigned int options, bool as_utf8) {
    const std::string held = text + '\0';
    const std::string before = held;
    pugi::xml_document doc;
    const printed_load load =
        printed_result(doc, load_text(doc, held.data(), text.size(), options, as_utf8));
    FUZZ_CHECK(held == before);
    return load;
}

// Loads through load_document, the choice of loader by kind of source, as
// `kind` (XML text only for an argument; the bytes are given up otherwise).
printed_load loaded_document(const std::string& bytes, unsigned int options, source_kind kind,
                             bool text_as_utf8) {
    document_source source;
    source.kind = kind;
    if (kind == source_kind::argument) {
        source.text = bytes.c_str();
    } else {
        source.bytes = given_block(bytes);
        source.size = bytes.size();
    }
    pugi::xml_document doc;
    return printed_result(doc, load_document(doc, source, options, text_as_utf8));
}

// What pugixml's own load_buffer makes of a copy of `text`.
printed_load pugixml_buffer(const std::string& text, unsigned int options,
                            pugi::xml_encoding encoding) {
    pugi::xml_document doc;
    return printed(doc, doc.load_buffer(text.data(), text.size(), options, encoding));
}

// XML text up to its first NUL, as an argument and as standard input's text.
// As an argument it is never converted: it loads as pugixml's load_buffer
// loads a copy, with detection, or as UTF-8 for a count. Standard input's
// text loads so too, unless its declaration names an encoding to convert
// from; then it loads as the conversion oracle, by the same table as a file.
void check_text_loads(const std::string& file, unsigned int options,
                      const named_encoding* listed, memory_file& converted_file) {
    const std::string text = file.substr(0, file.find('\0'));
    const printed_load detected = pugixml_buffer(text, options, pugi::encoding_auto);
    const printed_load as_utf8 = pugixml_buffer(text, options, pugi::encoding_utf8);
    FUZZ_CHECK(same(loaded_text(text, options, false), detected));
    FUZZ_CHECK(same(loaded_text(text, options, true), as_utf8));
    const bool xml_text = text.find('<') != std::string::npos;
    if (xml_text) {
        FUZZ_CHECK(same(loaded_document(text, options, source_kind::argument, false), detected));
        FUZZ_CHECK(same(loaded_document(text, options, source_kind::argument, true), as_utf8));
    }

    const printed_load given = loaded_given(text, options, given_bytes::text);
    if (xml_text) {
        // Through load_document, whatever a count asks for.
        FUZZ_CHECK(same(loaded_document(text, options, source_kind::stdin_text, true), given));
    }
    const std::string name = declared_name(text);
    const oracle_conversion conversion =
        name.empty() ? oracle_conversion() : convert_with_iconv(name, text);
    if (!conversion.opened) {
        FUZZ_CHECK(same(given, detected));
        return;
    }
    const printed_load as_converted = expected_converted(conversion, options, converted_file);
    if (!same(given, detected) && !same(given, as_converted)) {
        show("standard input's text", given);
        show("pugixml", detected);
        show("converted", as_converted);
    }
    // The table's name is cut off when a NUL stands inside the declaration;
    // then the text names another encoding, or none.
    if (listed != nullptr && name == listed->name && listed->converted)
        FUZZ_CHECK(same(given, as_converted));
    else if (listed != nullptr && name == listed->name)
        FUZZ_CHECK(same(given, detected));
    else
        FUZZ_CHECK(same(given, detected) || same(given, as_converted));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    static memory_file memory("zelkin-load-file-fuzz");
    static memory_file converted_file("zelkin-load-file-fuzz-converted");
    const unsigned int options =
        (data[0] & 1)
            ? pugi::parse_default | pugi::parse_wnorm_attribute | pugi::parse_trim_pcdata
            : pugi::parse_default;
    const int mode = (data[0] >> 1) % 3;
    std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string file;
    const named_encoding* listed = nullptr;
    if (mode == 0) {
        file = rest;
    } else if (mode == 1) {
        const std::size_t end = rest.find('\0');
        const std::string name = rest.substr(0, end);
        const std::string body = end == std::string::npos ? std::string() : rest.substr(end + 1);
        file = "<?xml version='1.0' encoding='" + name + "'?>" + body;
    } else {
        if (rest.empty())
            return 0;
        listed = &TABLE[static_cast<unsigned char>(rest[0]) % TABLE_SIZE];
        file = std::string("<?xml version='1.0' encoding='") + listed->name + "'?>" +
               rest.substr(1);
    }
    memory.write_all(file);

    pugi::xml_document loaded_doc;
    const printed_load actual =
        printed_result(loaded_doc, load_file(loaded_doc, memory.path(), options));
    // A memfd is written whole, so memory is the only way loading can fail
    // other than the document's own bytes; no such failure is expected here.
    FUZZ_CHECK(actual.status != pugi::status_file_not_found &&
               actual.status != pugi::status_out_of_memory);

    // A stream's content, given up where it stands, reads as the file.
    FUZZ_CHECK(same(loaded_given(file, options, given_bytes::stream), actual));
    FUZZ_CHECK(same(loaded_document(file, options, source_kind::stream, false), actual));
    check_text_loads(file, options, listed, converted_file);

    pugi::xml_document pugixml_doc;
    const printed_load as_pugixml =
        printed(pugixml_doc, pugixml_doc.load_file(memory.path(), options, pugi::encoding_auto));

    const std::string name = declared_name(file);
    const oracle_conversion conversion =
        name.empty() ? oracle_conversion() : convert_with_iconv(name, file);
    if (!conversion.opened) {
        FUZZ_CHECK(same(actual, as_pugixml));
        return 0;
    }
    const printed_load as_converted = expected_converted(conversion, options, converted_file);
    if (!same(actual, as_pugixml) && !same(actual, as_converted)) {
        show("loaded", actual);
        show("pugixml", as_pugixml);
        show("converted", as_converted);
    }
    if (listed != nullptr && listed->converted)
        FUZZ_CHECK(same(actual, as_converted));
    else if (listed != nullptr)
        FUZZ_CHECK(same(actual, as_pugixml));
    else
        FUZZ_CHECK(same(actual, as_pugixml) || same(actual, as_converted));
    return 0;
}
