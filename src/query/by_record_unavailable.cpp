// Reading by record where the program has no expat (Windows builds, see
// cmake/expat.cmake): every document is the error answer that says so,
// whatever its source, so that no document is silently read whole instead.
#include "zelkin.h"

#include "query/engine.h"

#include <cstdlib>

std::optional<by_record_refusal> refuse_by_record(const prepared_query&) {
    return std::nullopt;
}

void answer_by_record(const prepared_query& query, const document_source& source,
                      record_sink& sink) {
    // Bytes given up are the engine's to free.
    if (source.kind == source_kind::stdin_text || source.kind == source_kind::stream)
        std::free(source.bytes);
    sink.records(load_failure_answer(
        *query, "This zelkin reads no document by record: it was built without expat"));
}
