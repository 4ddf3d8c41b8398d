// POSIX form of the document's memory: pugixml's pages for the tree, past a
// document's first megabyte, handed out of large blocks from malloc, the
// memory of each asked for in one call as it is handed out (see
// document_memory.h).
#include "load/document_memory.h"

#include "load/ask_for_pages.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define ZELKIN_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELKIN_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef ZELKIN_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Every block of exactly this size that pugixml asks for is one of its
// pages for the tree, header included: the build sets pugixml's page size,
// so that both sides agree on it. (Now and then another block has the same
// size, such as a large XPath node set; it is served the same way, and
// freed the same way.)
constexpr size_t PAGE = PUGIXML_MEMORY_PAGE_SIZE;

// A document's first megabyte of pages comes from malloc, as pugixml would
// take it: a small document pays for no more memory than it uses.
constexpr size_t PAGES_FROM_MALLOC = (size_t(1) << 20) / PAGE;

// The large blocks: the first of a document is 4 MiB and each next one
// twice the last, up to 64 MiB. Their size is only reserved: the memory of
// each of pugixml's pages, eight of the system's, is asked for in one call
// as the page is handed out, so no memory is asked for and left unused,
// and memory use is what malloc's pages would be. (Asking further ahead,
// 64 or 256 KiB at a time, was no faster, and held that much more.)
constexpr size_t FIRST_BLOCK = size_t(4) << 20;
constexpr size_t LARGEST_BLOCK = size_t(64) << 20;
// Each block starts on a 2 MiB line (malloc is asked for that much more,
// which is only reserved), so that where the system hands out 2 MiB pages
// (transparent huge pages set to "always", or asked for through glibc's
// malloc.hugetlb tunable), a block is made of them whole.
constexpr size_t BLOCK_ALIGNMENT = size_t(2) << 20;
// A document larger than these blocks hold (about 4 GiB of tree) takes the
// rest of its pages from malloc.
constexpr size_t MOST_BLOCKS = 64;

// Under AddressSanitizer the part of a block that is not handed out, and a
// gap after each page, is poisoned, so that a page read past its end or
// after it was freed is caught as it would be in a block of its own.
#ifdef ZELKIN_ADDRESS_SANITIZER
constexpr size_t GAP = 64;
void poison(void* start, size_t size) {
    ASAN_POISON_MEMORY_REGION(start, size);
}
void unpoison(void* start, size_t size) {
    ASAN_UNPOISON_MEMORY_REGION(start, size);
}
#else
constexpr size_t GAP = 0;
void poison(void*, size_t) {}
void unpoison(void*, size_t) {}
#endif

struct large_block {
    char* memory;      // from malloc, BLOCK_ALIGNMENT more than the block
    char* base;        // the block: its first 2 MiB line in memory
    size_t size;
    size_t used;       // bytes handed out, from the start
    char* asked_to;    // the pages below this address were asked for
    size_t live;       // pages handed out and not yet freed
    size_t asked() const { return asked_to > base ? static_cast<size_t>(asked_to - base) : 0; }
};

struct memory_state {
    // What every document touches first, so that a small one touches one
    // page of this.
    size_t pages_taken = 0;  // by the document being loaded
    size_t pages_from_malloc = PAGES_FROM_MALLOC;
    size_t block_count = 0;  // the last one is the one pages come from
    size_t spare_count = 0;
    size_t next_block_size = FIRST_BLOCK;
    large_block blocks[MOST_BLOCKS];
    // The blocks of a document that is gone, kept for the next document's
    // load, in the order they were made: a run over many large documents
    // then asks for each page once, not once a document. What that load
    // does not take is freed when it ends.
    large_block spares[MOST_BLOCKS];
};

memory_state state;

uintptr_t page_size() {
    static const auto size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    return size;
}

char* page_floor(char* address) {
    return reinterpret_cast<char*>(reinterpret_cast<uintptr_t>(address) & ~(page_size() - 1));
}

// The next block: a spare one, its memory there already as far as it was
// used, or a new one.
large_block* new_block() {
    if (state.block_count == MOST_BLOCKS)
        return nullptr;
    if (state.spare_count > 0) {
        large_block& block = state.blocks[state.block_count++];
        block = state.spares[0];
        std::copy(state.spares + 1, state.spares + state.spare_count, state.spares);
        --state.spare_count;
        block.used = 0;
        state.next_block_size = std::min(block.size * 2, LARGEST_BLOCK);
        return &block;
    }
    const size_t size = state.next_block_size;
    char* memory = static_cast<char*>(std::malloc(size + BLOCK_ALIGNMENT));
    if (memory == nullptr)
        return nullptr;
    state.next_block_size = std::min(size * 2, LARGEST_BLOCK);
    poison(memory, size + BLOCK_ALIGNMENT);
    char* const base = reinterpret_cast<char*>(
        (reinterpret_cast<uintptr_t>(memory) + BLOCK_ALIGNMENT - 1) & ~(BLOCK_ALIGNMENT - 1));
    large_block& block = state.blocks[state.block_count++];
    block = large_block{memory, base, size, 0, base, 0};
    return &block;
}

// A page out of the current block, or of a new one; null when no block
// can be had.
void* page_from_blocks() {
    large_block* block = state.block_count > 0 ? &state.blocks[state.block_count - 1] : nullptr;
    if (block == nullptr || block->used + PAGE > block->size) {
        block = new_block();
        if (block == nullptr)
            return nullptr;
    }
    char* page = block->base + block->used;
    block->used = std::min(block->used + PAGE + GAP, block->size);
    ++block->live;
    // Up to the last whole memory page of this page; the one it shares
    // with the next page is asked for with that one.
    char* const to = page_floor(page + PAGE);
    if (to > block->asked_to) {
        ask_for_pages(block->asked_to, static_cast<size_t>(to - block->asked_to));
        block->asked_to = to;
    }
    unpoison(page, PAGE);
    return page;
}

void* allocate(size_t size) {
    if (size != PAGE || state.pages_taken++ < state.pages_from_malloc)
        return std::malloc(size);
    void* page = page_from_blocks();
    return page != nullptr ? page : std::malloc(size);
}

void free_block(const large_block& block) {
    unpoison(block.memory, block.size + BLOCK_ALIGNMENT);
    std::free(block.memory);
}

// A block leaves the document with its last page: the document is gone, or
// has given all of it up. It is kept for the next load, or freed.
void deallocate(void* memory) {
    // Compared as numbers: the block is any of malloc's blocks.
    const auto address = reinterpret_cast<uintptr_t>(memory);
    for (size_t i = state.block_count; i-- > 0;) {
        large_block& block = state.blocks[i];
        const auto base = reinterpret_cast<uintptr_t>(block.base);
        if (address < base || address - base >= block.size)
            continue;
        poison(memory, PAGE);
        if (--block.live == 0) {
            if (state.spare_count < MOST_BLOCKS)
                state.spares[state.spare_count++] = block;
            else
                free_block(block);
            std::copy(state.blocks + i + 1, state.blocks + state.block_count, state.blocks + i);
            --state.block_count;
        }
        return;
    }
    std::free(memory);
}

void free_spare_blocks() {
    for (size_t i = 0; i < state.spare_count; ++i)
        free_block(state.spares[i]);
    state.spare_count = 0;
}

}  // namespace

document_memory_scope::document_memory_scope() {
    if (pugi::get_memory_allocation_function() != allocate)
        pugi::set_memory_management_functions(allocate, deallocate);
    state.pages_taken = 0;
    if (state.block_count == 0)
        state.next_block_size = FIRST_BLOCK;
}

document_memory_scope::~document_memory_scope() {
    free_spare_blocks();
}

document_memory_state document_memory_now() {
    document_memory_state now;
    now.blocks = state.block_count;
    now.spare_blocks = state.spare_count;
    for (size_t i = 0; i < state.block_count; ++i) {
        now.pages += state.blocks[i].live;
        now.asked_bytes += state.blocks[i].asked();
    }
    return now;
}

size_t set_pages_before_blocks(size_t pages) {
    const size_t old = state.pages_from_malloc;
    state.pages_from_malloc = pages;
    return old;
}
