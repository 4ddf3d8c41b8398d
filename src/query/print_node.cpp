// Node printing: every piece of XML the engine hands back comes from here.
#include "query/engine.h"

#include <cstring>

const char RESULT_TOO_LARGE_TEXT[] = "**ERROR: Result too large (2 GiB or more)**";

namespace {
size_t limit = MAX_RESULT_BYTES;
}

size_t result_limit() {
    return limit;
}

void lower_result_limit_for_testing(size_t bytes) {
    if (bytes < limit)
        limit = bytes;
}

void xml_string_writer::write(const void* data, size_t size) {
    // Every piece comes through here, so the text never passes the limit.
    if (size > result_limit() - text.size())
        throw result_too_large();
    text.append(static_cast<const char*>(data), size);
}

void xml_string_writer::append(const char* piece) {
    write(piece, std::strlen(piece));
}

unsigned int format_for(int flags) {
    return (flags & QUERY_RAW) ? pugi::format_raw : pugi::format_indent;
}

void print_node(xml_string_writer& writer, const pugi::xml_node& node, unsigned int format) {
    node.print(writer, "\t", format, pugi::encoding_auto, 0);
}

std::string bad_xpath_text(const pugi::xpath_exception& e) {
    return std::string("**ERROR: BAD_XPATH:") + e.what() + "**";
}
