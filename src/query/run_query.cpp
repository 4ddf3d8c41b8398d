// The two entry points that hand a result over the sized-buffer protocol:
// one load and one answer each, as every caller gets them.
#include "zelkin.h"

#include <cstring>

namespace {

// The answer as one text: its one record, or, with `nul_ended` (a list),
// every record followed by a NUL. The engine keeps that length within
// the result limit, so it fits an int.
int hand_over(const answer& result, bool nul_ended, char* out, int capacity) {
    const size_t ended = nul_ended ? result.record_count() : 0;
    const int length = static_cast<int>(result.text.size() + ended);
    const int signed_length = result.error ? -length : length;
    if (out == nullptr || capacity <= 0)
        return signed_length;
    if (capacity < length) {
        out[0] = '\0';
        return -1;
    }
    if (!nul_ended) {
        std::memcpy(out, result.text.c_str(), result.text.size() + 1);
        return signed_length;
    }
    for (size_t i = 0; i < result.record_count(); ++i) {
        const std::string_view record = result.record(i);
        std::memcpy(out, record.data(), record.size());
        out += record.size();
        *out++ = '\0';
    }
    *out = '\0';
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
    return hand_over(result, action == ACTION_LIST && !result.error, out, capacity);
}

int count_query(const char* input, const char* query) {
    query_request request;
    request.action = ACTION_COUNT;
    request.query = query;
    return answer_document(prepare_query(request), argument(input)).count;
}
