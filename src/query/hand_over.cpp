// The sized-buffer hand-over of run_query, in a file of its own so that a
// test's stand-in engine can hand over its texts exactly as the engine does.
#include "query/engine.h"

#include <cstring>

int hand_over(const std::string& text, bool error, char* out, int capacity) {
    const int length = static_cast<int>(text.size());
    const int signed_length = error ? -length : length;
    if (out == nullptr || capacity <= 0)
        return signed_length;
    if (capacity < length) {
        out[0] = '\0';
        return -1;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return signed_length;
}
