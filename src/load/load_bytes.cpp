// Loading a document held in memory, and the encoding probe that the file
// loader shares with it.
#include "load/load.h"

#include "load/legacy_encoding.h"

#include <cstdlib>
#include <cstring>
#include <memory>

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

// The same order as for a file: the encoding is detected first, and only a
// document that pugixml would read as UTF-8 is looked at for a declared
// legacy encoding.
load_result load_given_bytes(pugi::xml_document& doc, char* block, size_t size,
                             unsigned int options, given_bytes kind) {
    const pugi::xml_encoding encoding =
        probed_encoding(block, encoding_probe_size(block, size, size));
    if (encoding == pugi::encoding_utf8) {
        const legacy_converter converter = legacy_converter::for_document(block, size);
        if (converter)
            return load_converted_block(doc, converter, block, size, options);
        // The NUL after the last byte is counted in, as pugixml counts it in
        // its own copy of text and load_file in a file's buffer: the same
        // bytes without it answer differently for some malformed documents.
        // So the block reads exactly as the copy or the file would.
        return doc.load_buffer_inplace_own(block, size + 1, options, encoding);
    }
    if (kind == given_bytes::stream)  // as load_file hands a file's buffer over
        return doc.load_buffer_inplace_own(block, size, options, encoding);
    // Standard input's text in another encoding (ISO-8859-1 by its
    // declaration): pugixml converts a copy and a buffer it may write to
    // slightly differently for documents cut short, so this rare case keeps
    // the copy that text given as an argument gets.
    const std::unique_ptr<char, void (*)(void*)> owned(block, std::free);
    return load_text(doc, block, size, options, false);
}
