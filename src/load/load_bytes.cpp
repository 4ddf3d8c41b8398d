// Loading a document held in memory, and the encoding probe and the one
// hand-over to pugixml that the file loader shares with it.
#include "load/load.h"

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

// Only a document that pugixml would read as UTF-8 is looked at for a
// declared legacy encoding.
document_reading probe_reading(const char* head, size_t probe_size) {
    document_reading reading;
    reading.encoding = probed_encoding(head, probe_size);
    if (reading.encoding == pugi::encoding_utf8)
        reading.converter = legacy_converter::for_document(head, probe_size);
    return reading;
}

namespace {

load_result load_block_as_read(pugi::xml_document& doc, char* block, size_t size,
                               unsigned int options, const document_reading& reading,
                               given_bytes kind) {
    if (reading.converter) {
        // The block is converted where it stands or freed once converted:
        // memory holds at most those bytes and the converted text.
        converted_text converted;
        const conversion_status status = reading.converter.convert_block(block, size, converted);
        if (status != conversion_status::converted) {
            return refused_load(load_refusal::conversion, status);
        }
        return doc.load_buffer_inplace_own(converted.data, converted.size + 1, options,
                                           pugi::encoding_utf8);
    }
    if (reading.encoding == pugi::encoding_utf8)
        return doc.load_buffer_inplace_own(block, size + 1, options, reading.encoding);
    if (kind == given_bytes::stream)
        return doc.load_buffer_inplace_own(block, size, options, reading.encoding);
    const std::unique_ptr<char, void (*)(void*)> owned(block, std::free);
    return doc.load_buffer(block, size, options, pugi::encoding_auto);
}

}  // namespace

load_result load_block(pugi::xml_document& doc, char* block, size_t size, unsigned int options,
                       const document_reading& reading, given_bytes kind) {
    load_result loaded = load_block_as_read(doc, block, size, options, reading, kind);
    loaded.bytes = size;
    return loaded;
}

load_result load_given_bytes(pugi::xml_document& doc, char* block, size_t size,
                             unsigned int options, given_bytes kind) {
    const document_reading reading = probe_reading(block, encoding_probe_size(block, size, size));
    return load_block(doc, block, size, options, reading, kind);
}

load_result load_text(pugi::xml_document& doc, const char* text, size_t size,
                      unsigned int options, bool as_utf8) {
    char* block = static_cast<char*>(std::malloc(size + 1));
    if (block == nullptr)
        return parse_status(pugi::status_out_of_memory);
    std::memcpy(block, text, size);
    block[size] = '\0';
    document_reading reading;  // no converter
    reading.encoding = as_utf8 ? pugi::encoding_utf8
                               : probed_encoding(block, encoding_probe_size(block, size, size));
    return load_block(doc, block, size, options, reading, given_bytes::text);
}
