// A document's memory: where pugixml's pages for the tree come from. Each
// platform's form stands in a file of its own (document_memory_posix.cpp,
// document_memory_windows.cpp).
//
// A small document's pages come from malloc one by one, as pugixml takes
// them by itself. Once a document has taken more than a megabyte of them,
// the next ones come from large blocks, and the memory of each is asked
// for as it is handed out, its eight pages of the system in one call,
// rather than faulted in one page at a time: where a fresh page is dear
// (on some virtual machines, 13 to 16 us of CPU time a page), that is most
// of what a large document costs. The blocks belong to
// the document: each leaves it with the last of its pages, so when the
// document is destroyed. The next document's load takes them over, their
// memory there already, and frees what it did not take when it ends; so a
// run over many files holds one document's memory at a time, and asks for
// it once.
//
// pugixml's memory functions are process-wide: they are installed once,
// before the first document, and stay. Blocks of any other size, and any
// block that did not come from a large block, are malloc's and go back to
// free, so a block from malloc may still be handed to pugixml to own.
// Like the rest of the engine, this is for one thread at a time.
#ifndef ZELKIN_LOAD_DOCUMENT_MEMORY_H
#define ZELKIN_LOAD_DOCUMENT_MEMORY_H

#include <cstddef>

// Lives as long as one document's load, which it is made before (the
// previous document being gone already): installs the memory functions the
// first time, and counts the pages that this document takes; when the load
// ends, it frees the blocks of an earlier document that this one did not
// take over.
class document_memory_scope {
public:
    document_memory_scope();
    ~document_memory_scope();
    document_memory_scope(const document_memory_scope&) = delete;
    document_memory_scope& operator=(const document_memory_scope&) = delete;
};

// What the large blocks hold at this moment, for the tests and the fuzz
// targets: the blocks of documents that exist, the pages handed out of them
// and not yet freed, and the bytes whose pages were asked for; and the
// blocks kept for the next load.
struct document_memory_state {
    size_t blocks = 0;
    size_t pages = 0;
    size_t asked_bytes = 0;
    size_t spare_blocks = 0;
};
document_memory_state document_memory_now();

// How many of a document's pages come from malloc before they come from the
// large blocks; pages past this many do. For the tests and the fuzz targets,
// which lower it to reach the blocks with small documents or raise it to
// keep every page with malloc; returns the number it replaces.
size_t set_pages_before_blocks(size_t pages);

#endif
