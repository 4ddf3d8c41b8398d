// Reading a stream whole, shared by the loader (a pipe or socket named by
// path) and the driver (standard input), so that both read it alike: in
// blocks, waiting for the stream, their pages asked for ahead of the read.
#ifndef ZELKIN_LOAD_READ_WHOLE_H
#define ZELKIN_LOAD_READ_WHOLE_H

#include <cstddef>

// Reads what the descriptor `fd` holds up to its end into a block from
// malloc that starts at 2048 bytes and doubles whenever it is full, with a
// NUL after what was read; `size` is set to how many bytes were read.
// `is_pipe`: `fd` is a pipe, whose end before anything came from it may
// only mean that no writer has opened it yet. Null, with errno from the
// read, when the read failed. Throws std::bad_alloc when memory runs out:
// an endless stream is no document of any size. Where the platform reads
// no descriptor (Windows), not defined.
char* read_whole(int fd, bool is_pipe, size_t& size);

#endif
