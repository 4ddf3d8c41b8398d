// Records: the values of a list, or the answers for each match, each
// followed by a NUL byte.
#include "query/engine.h"

#include "escape/asciify.h"

namespace {

// The bytes that adding `value` as a record takes out of `room`, the rest of
// MAX_RESULT_BYTES: its text and its NUL. Under `asciify` the text is the
// escaped value, built into `escaped`; a malformed value's text (its error
// message appended) goes to `error_text` instead, where it stands alone,
// without a NUL, so it may take all the room. False for a malformed value.
// Throws result_too_large when the record does not fit.
bool fit_record(std::string_view& value, size_t room, bool asciify, std::string& escaped,
                std::string& error_text) {
    // Each value needs its NUL, so an empty one takes room too.
    if (room == 0)
        throw result_too_large();
    if (asciify) {
        // Measured before it is built: escaping can make a value six times
        // longer.
        const std::string raw(value);
        if (asciified_size_exceeds(raw, room))
            throw result_too_large();
        bool malformed = false;
        escaped = asciify_utf8(raw, malformed);
        if (malformed) {
            error_text = std::move(escaped);
            return false;
        }
        value = escaped;
    }
    if (value.size() > room - 1)
        throw result_too_large();
    return true;
}

}  // namespace

bool record_builder::add(std::string_view value) {
    if (!fit_record(value, MAX_RESULT_BYTES - text.size(), asciify_, escaped_, error_text))
        return false;
    text.append(value);
    text.push_back('\0');
    return true;
}

size_t measure_list(const pugi::xpath_node_set& set, bool asciify, unsigned int format,
                    std::string& error_text) {
    std::string scratch;
    std::string escaped;
    size_t length = 0;
    for (const pugi::xpath_node& node : set) {
        std::string_view value = node_text_view(node, scratch, format);
        if (!fit_record(value, MAX_RESULT_BYTES - length, asciify, escaped, error_text))
            return 0;
        length += value.size() + 1;
    }
    return length;
}

pugi::xpath_node_set select_in_document_order(const pugi::xpath_query& query,
                                              const pugi::xpath_node& context) {
    pugi::xpath_node_set set = query.evaluate_node_set(context);
    // A reverse axis, or a union, hands the nodes over in another order.
    set.sort();
    return set;
}
