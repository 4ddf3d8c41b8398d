/*
 * Hands on a document's bytes in blocks from memory, from a file, or from a decoder that wraps
 * another input and yields UTF-8. Bytes that read_head takes off an input are not given again, so
 * a decoder over that input needs them through decode_head before its first read. Inside the
 * decoder, bytes wait in pending_, pass through decode into ready_, and are copied out by read.
 */
#include "load/stream_input.h"

#include "text/pugixml_decoding.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

bool memory_input::read(char* into, size_t room, size_t& got) {
    got = std::min(room, rest_.size());
    std::memcpy(into, rest_.data(), got);
    rest_.remove_prefix(got);
    return true;
}

bool file_input::read(char* into, size_t room, size_t& got) {
    got = std::fread(into, 1, room, file_);
    // A read that got some bytes before failing still succeeds; the error shows on the next call
    // that gets none.
    if (got == 0 && std::ferror(file_)) {
        error_number = errno;
        return false;
    }
    return true;
}

decoding_input::decoding_input(byte_input& raw, document_reading reading, std::string declared)
    : raw_(raw), reading_(std::move(reading)), declared_(std::move(declared)) {
    reading_.converter.begin_parts();
}

std::string decoding_input::decode_head(const std::string& head) {
    pending_ = head;
    decode(false);
    std::string utf8;
    utf8.swap(ready_);
    return utf8;
}

bool decoding_input::read(char* into, size_t room, size_t& got) {
    got = 0;
    // Loops because a block may decode to nothing, such as half of a two-byte character, and a got
    // of 0 would read as the end.
    while (ready_at_ == ready_.size()) {
        if (refused_)
            return false;
        if (ended_)
            return true;
        ready_.clear();
        ready_at_ = 0;
        char block[1 << 16];
        size_t read = 0;
        if (!raw_.read(block, sizeof block, read))
            return false;
        pending_.append(block, read);
        ended_ = read == 0;
        decode(ended_);
    }
    got = std::min(room, ready_.size() - ready_at_);
    std::memcpy(into, ready_.data() + ready_at_, got);
    ready_at_ += got;
    return true;
}

void decoding_input::decode(bool last) {
    size_t used = 0;
    if (reading_.converter) {
        refused_ = reading_.converter.convert_part(pending_.data(), pending_.size(), last, ready_,
                                                   used) == conversion_status::invalid_bytes;
        // Turns an offset in pending_ into one in the document: 4096 consumed and 10 used give
        // 4106.
        refused_at_ = consumed_ + used;
    } else {
        used = append_as_pugixml_decodes(pending_.data(), pending_.size(), reading_.encoding, last,
                                         ready_);
    }
    consumed_ += used;
    pending_.erase(0, used);
}

bool read_head(byte_input& input, std::string& head) {
    char block[4096];
    for (;;) {
        size_t got = 0;
        if (!input.read(block, sizeof block, got))
            return false;
        head.append(block, got);
        if (got == 0)
            return true;
        // Under four bytes cannot rule out a declaration: "<?x" reads on, while "<a/>" stops at
        // once.
        if (head.size() >= 4 &&
            (head.compare(0, 4, "<?xm") != 0 || head.find('?', 4) != std::string::npos))
            return true;
    }
}

bool reads_as_utf8(const std::string& head) {
    const size_t probe = encoding_probe_size(head.data(), head.size(), head.size());
    const document_reading reading = probe_reading(head.data(), probe);
    return reading.encoding == pugi::encoding_utf8 && !reading.converter;
}
