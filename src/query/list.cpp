// Records: the values of a list, or the answers for each match, each
// followed by a NUL byte.
#include "query/engine.h"

#include "escape/asciify.h"

namespace {

// Makes `value` the text of one record and checks that it fits in `room`,
// the rest of MAX_RESULT_BYTES, with its NUL. Under `asciify` the text is the
// escaped value, built into `escaped`, with the error message appended when
// the value is not well-formed UTF-8. Throws result_too_large when the record
// does not fit.
void fit_record(std::string_view& value, size_t room, bool asciify, std::string& escaped) {
    // Each value needs its NUL, so an empty one takes room too.
    if (room == 0)
        throw result_too_large();
    if (asciify) {
        // Measured before it is built: escaping can make a value six times
        // longer.
        const std::string raw(value);
        if (asciified_size_exceeds(raw, room))
            throw result_too_large();
        bool malformed = false;  // the message is in the text already
        escaped = asciify_utf8(raw, malformed);
        value = escaped;
    }
    if (value.size() > room - 1)
        throw result_too_large();
}

}  // namespace

void record_builder::add(std::string_view value) {
    fit_record(value, MAX_RESULT_BYTES - text.size(), asciify_, escaped_);
    text.append(value);
    text.push_back('\0');
}

size_t measure_list(const pugi::xpath_node_set& set, bool asciify, unsigned int format) {
    std::string scratch;
    std::string escaped;
    size_t length = 0;
    for (const pugi::xpath_node& node : set) {
        std::string_view value = node_text_view(node, scratch, format);
        fit_record(value, MAX_RESULT_BYTES - length, asciify, escaped);
        length += value.size() + 1;
    }
    return length;
}

pugi::xpath_node_set select_in_document_order(const pugi::xpath_query& query,
                                              const query_context& context) {
    pugi::xpath_node_set set = query.evaluate_node_set(context.node, context.position, context.size);
    // A reverse axis, or a union, hands the nodes over in another order.
    set.sort();
    return set;
}
