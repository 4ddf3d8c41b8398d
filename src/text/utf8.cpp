#include "text/utf8.h"

#include <cstring>

namespace utf8 {

bool is_valid(const char* data, size_t size) {
    size_t i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time: most of a page is markup.
        if (size - i >= 8) {
            uint64_t word;
            std::memcpy(&word, data + i, 8);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const size_t length = well_formed_length(data + i, size - i);
        if (length == 0)
            return false;
        i += length;
    }
    return true;
}

}  // namespace utf8
