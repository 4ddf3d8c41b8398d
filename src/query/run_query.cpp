// The two entry points that hand a result over the sized-buffer protocol:
// one load and one answer each, as every caller gets them.
#include "zelkin.h"

#include <cstring>

namespace {

int hand_over(const std::string& text, bool error, char* out, int capacity) {
    const int length = static_cast<int>(text.size());
    const int signed_length = error ? -length : length;
    if (out == nullptr || capacity <= 0)
        return signed_length;
    if (capacity < length) {
        out[0] = '\0';
        return -1;
    }
    // A list's text holds NULs: its length, not its first NUL, ends it.
    std::memcpy(out, text.c_str(), text.size() + 1);
    return signed_length;
}

document_source argument(const char* input) {
    document_source source;
    source.kind = source_kind::argument;
    source.text = input;
    return source;
}

}  // namespace

int run_query(char* out, int capacity, const char* input, const char* query, int flags,
              int action) {
    query_request request;
    // A count is no result text here: like any other code, it gives the
    // empty text once the document has loaded.
    request.action = action == ACTION_COUNT ? -1 : action;
    request.flags = flags;
    request.query = query;
    const answer result = answer_document(prepare_query(request), argument(input));
    return hand_over(result.text, result.error, out, capacity);
}

int count_query(const char* input, const char* query) {
    query_request request;
    request.action = ACTION_COUNT;
    request.query = query;
    return answer_document(prepare_query(request), argument(input)).count;
}
