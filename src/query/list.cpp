// List: the get-text value of every node that a query selects.
#include "query/engine.h"

#include "escape/asciify.h"

#include <cstring>

namespace {

// Walks the values of the list in order, handing each to `take` with the
// room it may use; stops at the first value that is not well-formed UTF-8
// under `asciify` and returns false with that value's escaped text, error
// message included, in `error_text`.
template <typename Take>
bool walk_values(const pugi::xpath_node_set& set, bool asciify, Take&& take,
                 std::string& error_text) {
    std::string scratch;
    std::string escaped;
    size_t room = MAX_RESULT_BYTES;
    for (const pugi::xpath_node& node : set) {
        std::string_view value = node_text_view(node, scratch);
        // Each value needs its NUL, so an empty one takes room too.
        if (room == 0)
            throw result_too_large();
        if (asciify) {
            // Measured before it is built: escaping can make a value six
            // times longer. A malformed value's text stands alone, without
            // a NUL, so it may take all the room.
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
        take(value);
        room -= value.size() + 1;
    }
    return true;
}

}  // namespace

size_t measure_list(const pugi::xpath_node_set& set, bool asciify, std::string& error_text) {
    size_t length = 0;
    const bool whole = walk_values(
        set, asciify, [&](std::string_view value) { length += value.size() + 1; },
        error_text);
    return whole ? length : 0;
}

void write_list(const pugi::xpath_node_set& set, bool asciify, char* out) {
    std::string unused;
    walk_values(
        set, asciify,
        [&](std::string_view value) {
            if (!value.empty())
                std::memcpy(out, value.data(), value.size());
            out += value.size();
            *out++ = '\0';
        },
        unused);
}

pugi::xpath_node_set select_in_document_order(const pugi::xml_document& doc,
                                              const char* query) {
    pugi::xpath_node_set set = doc.select_nodes(query);
    // A reverse axis, or a union, hands the nodes over in another order.
    set.sort();
    return set;
}
