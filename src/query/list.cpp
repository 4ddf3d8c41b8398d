// Records: an answer's texts one after the other, each one's end noted,
// whether they are a list's values or the answers for each match.
#include "query/engine.h"

#include "text/asciify.h"

#include <algorithm>

namespace {

// Makes `value` the text of one record and checks that it fits in `room`,
// the rest of the result limit, with `end_bytes` more for the NUL that ends
// it in run_query's form of a list. Under `asciify` the text is the escaped
// value, built into `escaped`, with the error message appended and
// `malformed` set when the value is not well-formed UTF-8. Throws
// result_too_large when the record does not fit.
void fit_record(std::string_view& value, size_t room, size_t end_bytes, bool asciify,
                std::string& escaped, bool& malformed) {
    // A value that needs its NUL takes room even when it is empty.
    if (room < end_bytes)
        throw result_too_large();
    if (asciify) {
        // Measured before it is built: escaping can make a value six times
        // longer.
        if (asciified_size_exceeds(value, room))
            throw result_too_large();
        escaped = asciify_utf8(value, malformed);
        value = escaped;
    }
    if (value.size() > room - end_bytes)
        throw result_too_large();
}

// Makes room for `more` elements in `items`, at least doubling what it
// holds, as appending would: reserving exactly, once per match, would copy
// the whole again and again.
template <typename Items>
void make_room(Items& items, size_t more) {
    if (more > items.capacity() - items.size())
        items.reserve(std::max(items.size() + more, 2 * items.capacity()));
}

}  // namespace

void record_builder::reserve(size_t bytes, size_t records) {
    make_room(records_.text, bytes);
    make_room(records_.ends, records);
}

size_t record_builder::room() const {
    const size_t used = records_.text.size() + (ended_ ? records_.ends.size() : 0);
    return result_limit() - used;
}

bool record_builder::refused(std::string_view text, bool malformed) {
    // A single answer's malformed text is an error text; among records (a
    // list's values, each match's answers) it is that value's own record,
    // so that one bad value costs no other.
    if (!malformed || ended_)
        return false;
    error_text = std::string(text);
    return true;
}

bool record_builder::add(std::string_view value) {
    bool malformed = false;
    fit_record(value, room(), ended_ ? 1 : 0, asciify_, escaped_, malformed);
    if (refused(value, malformed))
        return false;
    records_.text.append(value);
    records_.ends.push_back(records_.text.size());
    return true;
}

bool record_builder::add_text(std::string value) {
    if (!records_.text.empty())
        return add(value);
    std::string_view view(value);
    bool malformed = false;
    fit_record(view, room(), ended_ ? 1 : 0, asciify_, escaped_, malformed);
    if (refused(view, malformed))
        return false;
    // The first text is taken over as it stands, or as it was escaped: a
    // copy would double what may be most of the memory there is.
    records_.text = asciify_ ? std::move(escaped_) : std::move(value);
    records_.ends.push_back(records_.text.size());
    return true;
}

size_t measure_list(const pugi::xpath_node_set& set, bool asciify, unsigned int format) {
    std::string scratch;
    std::string escaped;
    size_t used = 0;  // the values and their NULs
    size_t length = 0;
    for (const pugi::xpath_node& node : set) {
        std::string_view value = node_text_view(node, scratch, format);
        bool malformed = false;  // a record all the same
        fit_record(value, result_limit() - used, 1, asciify, escaped, malformed);
        used += value.size() + 1;
        length += value.size();
    }
    return length;
}

pugi::xpath_node_set select_in_document_order(const pugi::xpath_query& query,
                                              const query_context& context) {
    pugi::xpath_node_set set =
        query.evaluate_node_set(context.node, context.position, context.size);
    // A reverse axis, or a union, hands the nodes over in another order.
    set.sort();
    return set;
}
