// Loading a document held in memory, and the encoding probe that the file
// loader shares with it.
#include "query/load_file.h"

#include "query/legacy_encoding.h"

#include <cstring>

size_t encoding_probe_size(const char* head, size_t head_size, size_t size) {
    if (size < 4)
        return size;
    if (std::memcmp(head, "<?xm", 4) != 0)
        return 4;
    const void* question = head_size > 6 ? std::memchr(head + 6, '?', head_size - 6) : nullptr;
    return question != nullptr
               ? static_cast<size_t>(static_cast<const char*>(question) - head) + 1
               : size;
}

// Learnt by letting pugixml parse just those bytes.
pugi::xml_encoding probed_encoding(const char* data, size_t probe_size) {
    pugi::xml_document probe;
    return probe.load_buffer(data, probe_size, pugi::parse_minimal, pugi::encoding_auto)
        .encoding;
}

namespace {

// A stream or standard input's text whose declaration names an encoding
// that pugixml does not decode, converted to UTF-8 and parsed; not_needed in
// `status` when none applies.
load_result load_converted_stream(pugi::xml_document& doc, const char* data, size_t size,
                                  unsigned int options, conversion_status& status) {
    converted_text converted;
    status = convert_legacy_encoding(data, size, converted);
    if (status == conversion_status::converted)
        return doc.load_buffer_inplace_own(converted.data, converted.size + 1, options,
                                           pugi::encoding_utf8);
    load_result failed = parse_status(pugi::status_io_error);
    failed.conversion_failure = conversion_failure_description(status);
    return failed;
}

}  // namespace

load_result load_document_bytes(pugi::xml_document& doc, char* data, size_t size,
                                unsigned int options, bytes_origin origin, bool in_place) {
    pugi::xml_encoding encoding = pugi::encoding_auto;
    size_t length = size;
    if (origin == bytes_origin::utf8_text) {
        encoding = pugi::encoding_utf8;
    } else if (origin == bytes_origin::stdin_text) {
        // Any declared legacy encoding comes first; otherwise the text loads
        // exactly as text given on the command line does.
        conversion_status status = conversion_status::not_needed;
        const load_result converted = load_converted_stream(doc, data, size, options, status);
        if (status != conversion_status::not_needed)
            return converted;
    } else if (origin == bytes_origin::stream) {
        encoding = probed_encoding(data, encoding_probe_size(data, size, size));
        if (encoding == pugi::encoding_utf8) {
            conversion_status status = conversion_status::not_needed;
            const load_result converted =
                load_converted_stream(doc, data, size, options, status);
            if (status != conversion_status::not_needed)
                return converted;
            // A stream is handed over as load_file hands a file's buffer
            // over: UTF-8 with the NUL after the last byte counted in, other
            // encodings without (their conversion ends the text itself). The
            // same bytes without that NUL answer differently for some
            // malformed documents, and a pipe must answer as the file would.
            length = size + 1;
        }
    }
    if (origin == bytes_origin::utf8_text && in_place) {
        // pugixml parses a copy of UTF-8 text with a NUL after it, counted
        // in; the text's own NUL stands in for that one, or the end of some
        // malformed documents would read differently.
        return doc.load_buffer_inplace(data, size + 1, options, encoding);
    }
    if (origin == bytes_origin::stream && in_place)
        return doc.load_buffer_inplace(data, length, options, encoding);
    if (origin != bytes_origin::stream)
        return doc.load_buffer(data, length, options, encoding);
    // A stream's copy is made here and handed over as a file's buffer is,
    // writable and owned by the document: pugixml parses an ASCII document
    // whose declaration names ISO-8859-1 in a writable buffer as it stands,
    // and one it had to copy a little differently when it is cut short.
    char* copy = static_cast<char*>(pugi::get_memory_allocation_function()(size + 1));
    if (copy == nullptr)
        return parse_status(pugi::status_out_of_memory);
    std::memcpy(copy, data, size + 1);
    return doc.load_buffer_inplace_own(copy, length, options, encoding);
}
