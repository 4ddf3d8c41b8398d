// The engine on documents whose tree crosses the line past which its pages
// come from large blocks (src/load/document_memory.h): a fragment repeated
// up to 16,000 times inside one root, answered three times, with the pages
// coming from where they come by default (malloc for the first megabyte,
// the blocks after it), all from malloc, and all from the blocks.
//
// Input layout: one byte of copies (the fragment is repeated 1 + 64 times
// its value, fewer when the document would pass 2 MB or the query's work
// on it what an answer should cost: see MOST_WORK), one byte of action (low
// two bits: 0 get-text, 1 full query, 2 count, 3 list; bit 2 --raw, bit 3
// --trim, bit 4: the document as a file rather than as a stream's bytes),
// then the query up to the first NUL, then the fragment.
//
// Checked, besides memory safety, leaks and undefined behaviour (under
// AddressSanitizer a page handed out of a block is poisoned around and
// after it is freed, as malloc's own blocks are):
// - the three answers are the same: text, where its records end, error
//   flag and count;
// - after each answer no block is left: a document's blocks go with it.
#include "fuzz_check.h"
#include "memory_file.h"
#include "work_estimate.h"
#include "load/document_memory.h"
#include "zelkin.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t MOST_BYTES = std::size_t(2) << 20;

// The most node visits that one answer may cost, as work_estimate.h
// estimates them: well under a second under the sanitizers. A query that
// walks the document for each node (//a[//absent]) then gets a document of
// a few thousand nodes, one that does not the whole 2 MB.
constexpr double MOST_WORK = 1e7;

// How many copies of `fragment` make the document for `query`.
std::size_t copies_for(std::size_t wanted, const std::string& query,
                       const std::string& fragment) {
    const std::size_t by_size = MOST_BYTES / fragment.size() + 1;
    const std::size_t by_work = work_estimate::most_nodes(query, MOST_WORK) /
                                work_estimate::nodes_in(fragment);
    return std::max<std::size_t>(1, std::min({wanted, by_size, by_work}));
}

char* given_block(const std::string& bytes) {
    char* block = static_cast<char*>(std::malloc(bytes.size() + 1));
    FUZZ_CHECK(block != nullptr);
    std::memcpy(block, bytes.data(), bytes.size());
    block[bytes.size()] = '\0';
    return block;
}

answer ask(const prepared_query& prepared, const std::string& document, memory_file* file) {
    document_source source;
    if (file != nullptr) {
        source.kind = source_kind::path;
        source.text = file->path();
    } else {
        source.kind = source_kind::stream;
        source.bytes = given_block(document);
        source.size = document.size();
    }
    return answer_document(prepared, source);
}

bool same(const answer& a, const answer& b) {
    return a.text == b.text && a.ends == b.ends && a.error == b.error && a.count == b.count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::size_t wanted_copies = 1 + std::size_t(data[0]) * 64;
    const int bits = data[1];
    const char* rest = reinterpret_cast<const char*>(data + 2);
    const std::size_t rest_size = size - 2;
    const void* nul = std::memchr(rest, '\0', rest_size);
    if (nul == nullptr)
        return 0;
    const std::string query(rest, static_cast<const char*>(nul));
    const std::string fragment(static_cast<const char*>(nul) + 1, rest + rest_size);
    if (fragment.empty())
        return 0;
    const std::size_t copies = copies_for(wanted_copies, query, fragment);

    std::string document = "<r>";
    document.reserve(copies * fragment.size() + 7);
    for (std::size_t i = 0; i < copies; ++i)
        document += fragment;
    document += "</r>";

    static memory_file file("large_document_fuzz");
    const bool as_file = (bits & 0x10) != 0;
    if (as_file)
        file.write_all(document);

    query_request request;
    request.action = bits & 3;
    request.flags = ((bits & 4) ? QUERY_RAW : 0) | ((bits & 8) ? QUERY_TRIM : 0);
    request.query = query.c_str();
    const prepared_query prepared = prepare_query(request);

    const answer by_default = ask(prepared, document, as_file ? &file : nullptr);
    FUZZ_CHECK(document_memory_now().blocks == 0);
    const std::size_t line = set_pages_before_blocks(SIZE_MAX);
    const answer from_malloc = ask(prepared, document, as_file ? &file : nullptr);
    FUZZ_CHECK(document_memory_now().blocks == 0);
    set_pages_before_blocks(0);
    const answer from_blocks = ask(prepared, document, as_file ? &file : nullptr);
    FUZZ_CHECK(document_memory_now().blocks == 0);
    set_pages_before_blocks(line);

    FUZZ_CHECK(same(by_default, from_malloc));
    FUZZ_CHECK(same(from_blocks, from_malloc));
    return 0;
}
