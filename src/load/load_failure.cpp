// A load that failed: what it says, and its explanation, what the loader
// noted placed in the text as its author sees it, which runs only when an
// explanation was asked for.
#include "load/load.h"

#include "query/error_texts.h"
#include "text/legacy_encoding.h"
#include "text/pugixml_decoding.h"
#include "text/text_place.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

using subject = error_explanation::subject;

// The encoding that the declaration names, and where the first byte that it
// refuses stands. A conversion that failed for want of room or memory, not
// for a byte, is not tried again.
void explain_conversion(const load_result& loaded, const std::string& original,
                        error_explanation& explanation) {
    explanation.about = subject::conversion;
    const size_t probe = encoding_probe_size(original.data(), original.size(), original.size());
    explanation.encoding = declared_encoding_name(original.data(), probe);
    if (loaded.conversion != conversion_status::invalid_bytes)
        return;
    const legacy_converter converter = legacy_converter::for_document(original.data(), probe);
    converted_text converted;
    size_t refused_at = 0;
    const conversion_status status = converter.convert(original.data(), original.size(), converted,
                                                       MAX_CONVERTED_BYTES, &refused_at);
    std::free(converted.data);
    if (status == conversion_status::invalid_bytes)
        explanation.byte_offset = refused_at;
}

// Where parsing stopped, placed in the text that pugixml parsed: the bytes
// as they came, or their conversion, pugixml's own or the legacy one, in
// which its offset counts. False when that text cannot be made again.
bool place_parse_failure(const load_result& loaded, const std::string& original,
                         bool may_convert, error_explanation& explanation) {
    const auto offset = static_cast<size_t>(loaded.parsed.offset);
    if (loaded.parsed.encoding != pugi::encoding_utf8) {
        const std::string text =
            utf8_as_pugixml_converts(original.data(), original.size(), loaded.parsed.encoding);
        place_in_document(text.data(), text.size(), offset, explanation);
        return true;
    }
    const legacy_converter converter =
        may_convert ? probe_reading(original.data(), encoding_probe_size(original.data(),
                                                                         original.size(),
                                                                         original.size()))
                          .converter
                    : legacy_converter();
    if (!converter) {
        place_in_document(original.data(), original.size(), offset, explanation);
        return true;
    }
    converted_text converted;
    if (converter.convert(original.data(), original.size(), converted) !=
        conversion_status::converted)
        return false;
    const std::unique_ptr<char, void (*)(void*)> owned(converted.data, std::free);
    place_in_document(converted.data, converted.size, offset, explanation);
    return true;
}

}  // namespace

const char* load_result::description() const {
    switch (refusal) {
    case load_refusal::conversion: return conversion_failure_description(conversion);
    case load_refusal::page_too_large: return PAGE_TOO_LARGE_REASON;
    case load_refusal::no_html_parser: return NO_HTML_PARSER_REASON;
    case load_refusal::none: break;
    }
    return parsed.description();
}

load_result refused_load(load_refusal why, conversion_status status) {
    load_result refused = parse_status(pugi::status_io_error);
    refused.refusal = why;
    refused.conversion = status;
    return refused;
}

void explain_load_failure(const load_result& loaded, const load_notes& notes, bool may_convert,
                          error_explanation& explanation) {
    explanation.about = subject::answer;
    explanation.reason = loaded.description();
    if (notes.error_number != 0 || notes.refusal != nullptr) {
        explanation.about = subject::file;
        explanation.reason =
            notes.error_number != 0 ? std::strerror(notes.error_number) : notes.refusal;
        return;
    }
    if (!notes.kept)
        return;  // memory ran out, or the bytes could not be read again
    if (loaded.refusal == load_refusal::conversion) {
        explain_conversion(loaded, notes.original, explanation);
        return;
    }
    if (stopped_in_text(loaded.parsed.status) &&
        place_parse_failure(loaded, notes.original, may_convert, explanation))
        explanation.about = subject::document;
}
