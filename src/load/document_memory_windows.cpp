// Windows form of the document's memory: pugixml allocates as it does by
// itself, every page from malloc; no large block is ever made.
#include "load/document_memory.h"

document_memory_scope::document_memory_scope() {}

document_memory_scope::~document_memory_scope() {}

document_memory_state document_memory_now() {
    return document_memory_state();
}

size_t set_pages_before_blocks(size_t) {
    return 0;
}
