// Loading a document held in memory, and the encoding probe that the file
// loader shares with it.
#include "load/load.h"

#include "load/legacy_encoding.h"

#include <cstdlib>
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

load_result load_text(pugi::xml_document& doc, const char* text, size_t size,
                      unsigned int options, bool as_utf8) {
    return doc.load_buffer(text, size, options,
                           as_utf8 ? pugi::encoding_utf8 : pugi::encoding_auto);
}

namespace {

// Parses `block` converted by `converter`, which takes the block over.
load_result load_converted_block(pugi::xml_document& doc, const legacy_converter& converter,
                                 char* block, size_t size, unsigned int options) {
    converted_text converted;
    const conversion_status status = converter.convert_block(block, size, converted);
    if (status != conversion_status::converted) {
        load_result failed = parse_status(pugi::status_io_error);
        failed.conversion_failure = conversion_failure_description(status);
        return failed;
    }
    return doc.load_buffer_inplace_own(converted.data, converted.size + 1, options,
                                       pugi::encoding_utf8);
}

load_result load_given_stream(pugi::xml_document& doc, char* block, size_t size,
                              unsigned int options) {
    const pugi::xml_encoding encoding =
        probed_encoding(block, encoding_probe_size(block, size, size));
    if (encoding != pugi::encoding_utf8)
        return doc.load_buffer_inplace_own(block, size, options, encoding);
    const legacy_converter converter = legacy_converter::for_document(block, size);
    if (converter)
        return load_converted_block(doc, converter, block, size, options);
    // Handed over as load_file hands a file's buffer over: UTF-8 with the NUL
    // after the last byte counted in, other encodings without (their
    // conversion ends the text itself). The same bytes without that NUL
    // answer differently for some malformed documents, and a pipe must
    // answer as the file would.
    return doc.load_buffer_inplace_own(block, size + 1, options, encoding);
}

load_result load_given_stdin_text(pugi::xml_document& doc, char* block, size_t size,
                                  unsigned int options) {
    // Any declared legacy encoding comes first; otherwise the text loads
    // exactly as text given on the command line does.
    const legacy_converter converter = legacy_converter::for_document(block, size);
    if (converter)
        return load_converted_block(doc, converter, block, size, options);
    const pugi::xml_encoding encoding =
        probed_encoding(block, encoding_probe_size(block, size, size));
    if (encoding == pugi::encoding_utf8) {
        // pugixml parses a copy of UTF-8 text with a NUL after it, counted
        // in; the block's own NUL stands in for that one, so the text is
        // held once and reads as through the copy.
        return doc.load_buffer_inplace_own(block, size + 1, options, encoding);
    }
    // Another encoding (ISO-8859-1 by its declaration): pugixml converts a
    // copy or parses it where it stands slightly differently for documents
    // cut short, so this rare case keeps the copy.
    const load_result loaded = load_text(doc, block, size, options, false);
    std::free(block);
    return loaded;
}

}  // namespace

load_result load_given_bytes(pugi::xml_document& doc, char* block, size_t size,
                             unsigned int options, given_bytes kind) {
    if (kind == given_bytes::stream)
        return load_given_stream(doc, block, size, options);
    return load_given_stdin_text(doc, block, size, options);
}
