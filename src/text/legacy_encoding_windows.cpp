// Windows form of the conversion: none. Documents in encodings that pugixml
// does not decode are read as UTF-8, as pugixml reads them; the manual page
// says so.
#include "text/legacy_encoding.h"

#include <cstdlib>

legacy_converter legacy_converter::for_document(const char*, size_t) {
    return legacy_converter();
}

legacy_converter legacy_converter::for_encoding(const std::string&) {
    return legacy_converter();
}

// No converter is ever made here, so there is nothing to hand on or free.
legacy_converter::legacy_converter(legacy_converter&&) noexcept {}

legacy_converter& legacy_converter::operator=(legacy_converter&&) noexcept {
    return *this;
}

legacy_converter::~legacy_converter() = default;

conversion_status legacy_converter::convert(const char*, size_t, converted_text&, size_t,
                                            size_t*) const {
    return conversion_status::not_needed;
}

conversion_status legacy_converter::convert_block(char* block, size_t, converted_text&,
                                                  size_t) const {
    std::free(block);
    return conversion_status::not_needed;
}

void legacy_converter::begin_parts() const {}

conversion_status legacy_converter::convert_part(const char*, size_t, bool, std::string&,
                                                 size_t& used) const {
    used = 0;
    return conversion_status::not_needed;
}
