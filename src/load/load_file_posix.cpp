// POSIX form of the file-loading seam: the path is opened once, and what was
// opened decides. A regular file is read into the one buffer that the
// document parses in place and owns; a pipe or socket is read whole.
#include "load/load.h"

#include "load/ask_for_pages.h"
#include "load/read_whole.h"
#include "query/error_texts.h"
#include "text/legacy_encoding.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <new>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads exactly `size` bytes from the start of the file; false on a read
// error or when the file ends sooner (it shrank since it was sized).
bool read_from_start(int fd, char* buffer, size_t size) {
    size_t done = 0;
    while (done < size) {
        const ssize_t got = pread(fd, buffer + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    return true;
}

// Only blocks of a megabyte or more are worth asking for their pages at
// once (ask_for_pages).
constexpr size_t WORTH_ASKING = size_t(1) << 20;


// A stream's length is not known: its pages are asked for this far ahead
// of the read, so that at most this much is asked for and never filled.
constexpr size_t STREAM_PAGES_AHEAD = size_t(64) << 10;

// A stream's read starts at this size and doubles whenever it is full, so
// there is always room for the NUL after what was read.
constexpr size_t FIRST_STREAM_CAPACITY = 2048;

// Waits until `fd` has something to read, or its writer has closed; false
// when the wait failed. Unlike read, poll waits for a named pipe's first
// writer when none has opened it yet, as a blocking open would.
bool wait_for_stream(int fd) {
    for (;;) {
        pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, -1) >= 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// The room the next read may fill, its pages asked for first once the block
// is large: no further than those pages, since a file read this way would
// fill all the room at once, one fault per page.
size_t room_for_read(char* block, size_t size, size_t capacity, size_t& asked_to) {
    constexpr size_t MOST_PER_READ = size_t(1) << 30;
    size_t room = std::min(capacity - size, MOST_PER_READ);
    if (capacity < WORTH_ASKING)
        return room;
    if (asked_to < size + STREAM_PAGES_AHEAD / 2) {
        const size_t ahead = std::min(capacity, size + STREAM_PAGES_AHEAD);
        const size_t from = std::max(asked_to, size);
        if (ahead > from)
            ask_for_pages(block + from, ahead - from);
        asked_to = ahead;
    }
    return std::min(room, asked_to - size);
}

}  // namespace

// A read that finds nothing yet waits for the stream, so that a descriptor
// that another process sharing it left non-blocking still reads whole. A
// read of nothing is the end, but for a pipe before anything came from it:
// a named pipe that no writer has opened yet reads as ended at once, so
// that first time the read waits for a writer, who then sends the document
// or closes the pipe. Once something was read, the end is the end, even
// with no writer left (another reader may have kept bytes in the pipe).
char* read_whole(int fd, bool is_pipe, size_t& size) {
    size_t capacity = FIRST_STREAM_CAPACITY;
    size = 0;
    char* block = static_cast<char*>(std::malloc(capacity));
    if (block == nullptr)
        throw std::bad_alloc();
    bool may_await_writer = is_pipe;
    size_t asked_to = 0;  // the pages before this offset were asked for
    for (;;) {
        const size_t room = room_for_read(block, size, capacity, asked_to);
        const ssize_t got = read(fd, block + size, room);
        if (got == 0 && !may_await_writer) {
            block[size] = '\0';
            return block;
        }
        if (got == 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) {
            may_await_writer = false;
            if (!wait_for_stream(fd))
                break;
            continue;
        }
        if (got < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        may_await_writer = false;
        size += static_cast<size_t>(got);
        if (size == capacity) {
            char* bigger = capacity <= SIZE_MAX / 2
                               ? static_cast<char*>(std::realloc(block, capacity * 2))
                               : nullptr;
            if (bigger == nullptr) {
                std::free(block);
                throw std::bad_alloc();
            }
            block = bigger;
            capacity *= 2;
        }
    }
    const int read_errno = errno;
    std::free(block);
    errno = read_errno;
    return nullptr;
}

namespace {

// A pipe or socket is read once, whole, and loaded as the same bytes in a
// file would be. It cannot be read again, so `notes` keep a copy.
load_result load_open_stream(pugi::xml_document& doc, int fd, bool is_pipe,
                             unsigned int options, load_notes* notes) {
    size_t size = 0;
    char* block = read_whole(fd, is_pipe, size);
    if (block == nullptr) {
        if (notes != nullptr)
            notes->error_number = errno;
        return parse_status(pugi::status_io_error);
    }
    if (notes != nullptr) {
        notes->original.assign(block, size);
        notes->kept = true;
    }
    return load_given_bytes(doc, block, size, options, given_bytes::stream);
}

// The descriptor of this process that `path` stands for when it is
// /dev/stdin or /dev/fd/N, or /proc/self/fd/N, else -1.
int descriptor_named_by(const char* path) {
    if (std::strcmp(path, "/dev/stdin") == 0)
        return 0;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const size_t length = std::strlen(prefix);
        if (std::strncmp(path, prefix, length) != 0)
            continue;
        const char* digits = path + length;
        char* end = nullptr;
        errno = 0;
        const long number = std::strtol(digits, &end, 10);
        if (end != digits && *end == '\0' && errno == 0 && *digits >= '0' && *digits <= '9' &&
            number <= INT_MAX)
            return static_cast<int>(number);
    }
    return -1;
}

// A path opened, and what it was found to be, by one fstat.
struct opened_file {
    int fd = -1;         // -1: the path cannot be opened
    bool known = false;  // `status` holds what fstat said
    struct stat status;
    int error_number = 0;  // errno of the open or fstat that failed
};

// The path is opened once and what was opened is checked, never the name
// alone: a name checked first could be swapped for another kind of file
// before it is opened. Opening without blocking returns at once even for a
// pipe with no writer (the read then waits for one), and never makes a
// terminal the controlling one.
//
// Linux refuses to open a socket, even by the name of a descriptor that
// holds one (standard input given by a program that talks to its children
// through sockets): such a descriptor is read through a copy of it. The
// copy shares the original's flags, which may make it non-blocking: the
// reads wait for the stream either way.
opened_file open_document(const char* path) {
    opened_file file;
    file.fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (file.fd >= 0) {
        file.known = fstat(file.fd, &file.status) == 0;
        if (!file.known)
            file.error_number = errno;
        return file;
    }
    file.error_number = errno;
    const int named = errno == ENXIO ? descriptor_named_by(path) : -1;
    if (named >= 0 && fstat(named, &file.status) == 0 && S_ISSOCK(file.status.st_mode)) {
        file.fd = fcntl(named, F_DUPFD_CLOEXEC, 0);
        file.known = true;  // the copy is the very socket
    }
    return file;
}

// Notes why reading a file failed: errno, or none when it ended before its
// size (pread, which sets no errno then, was called with errno cleared).
void note_read_failure(load_notes* notes) {
    if (notes == nullptr)
        return;
    notes->error_number = errno;
    if (errno == 0)
        notes->refusal = FILE_SHRANK_REASON;
}

// Reads a file of `size` bytes again into `notes` once its text failed to
// parse or convert: the document's bytes are parsed where they stand, and
// changed, and it takes less memory to free them and read the file again
// than to keep a copy that is rarely wanted.
void keep_file_bytes(pugi::xml_document& doc, int fd, size_t size, load_notes* notes) {
    doc.reset();
    notes->original.resize(size);
    notes->kept = read_from_start(fd, &notes->original[0], size);
}

// Loads a regular file of `file_size` bytes as pugixml's load_file would:
// one buffer of the file's size, parsed in place and owned by the document,
// with the encoding detected from its bytes; a document that pugixml would
// read as UTF-8 but whose declaration names another encoding is converted
// first.
load_result load_open_file(pugi::xml_document& doc, int fd, off_t file_size,
                           unsigned int options, load_notes* notes) {
    // A size that does not fit in memory's address range cannot be loaded.
    if (static_cast<std::uintmax_t>(file_size) >= SIZE_MAX)
        return parse_status(pugi::status_out_of_memory);
    const auto size = static_cast<size_t>(file_size);

    // The encoding is learnt from the first bytes before the file's buffer
    // is allocated: a probe's blocks left above that buffer on the heap made
    // the two loads of a 100 MB get-text a tenth slower.
    char head[4096];
    const size_t head_size = size < sizeof head ? size : sizeof head;
    errno = 0;
    if (!read_from_start(fd, head, head_size)) {
        note_read_failure(notes);
        return parse_status(pugi::status_io_error);
    }
    const size_t probe_size = encoding_probe_size(head, head_size, size);
    const bool probed_early = probe_size <= head_size;
    document_reading reading;
    if (probed_early)
        reading = probe_reading(head, probe_size);

    char* contents = static_cast<char*>(std::malloc(size + 1));
    if (contents == nullptr)
        return parse_status(pugi::status_out_of_memory);
    if (size >= WORTH_ASKING)
        ask_for_pages(contents, size);
    errno = 0;
    if (!read_from_start(fd, contents, size)) {
        note_read_failure(notes);
        std::free(contents);
        return parse_status(pugi::status_io_error);
    }
    contents[size] = '\0';
    if (!probed_early)  // a declaration longer than the head
        reading = probe_reading(contents, probe_size);
    const load_result loaded =
        load_block(doc, contents, size, options, reading, given_bytes::stream);
    if (notes != nullptr &&
        (loaded.refusal == load_refusal::conversion || stopped_in_text(loaded.parsed.status)))
        keep_file_bytes(doc, fd, size, notes);
    return loaded;
}

// Why what was opened is no document: a directory in the system's words.
void note_refusal(const opened_file& file, load_notes* notes) {
    if (notes == nullptr)
        return;
    if (!file.known)
        notes->error_number = file.error_number;
    else if (S_ISDIR(file.status.st_mode))
        notes->error_number = EISDIR;
    else
        notes->refusal = NOT_A_DOCUMENT_FILE_REASON;
}

// What was opened decides. Anything but a regular file, a pipe or a socket
// (a directory, a device), and what fstat could not tell, is the I/O error.
load_result load_opened(pugi::xml_document& doc, const opened_file& file, unsigned int options,
                        load_notes* notes) {
    const mode_t mode = file.known ? file.status.st_mode : 0;
    if (file.known && (S_ISFIFO(mode) || S_ISSOCK(mode)))
        return load_open_stream(doc, file.fd, S_ISFIFO(mode), options, notes);
    if (file.known && S_ISREG(mode))
        return load_open_file(doc, file.fd, file.status.st_size, options, notes);
    note_refusal(file, notes);
    return parse_status(pugi::status_io_error);
}

}  // namespace

load_result load_file(pugi::xml_document& doc, const char* path, unsigned int options,
                      load_notes* notes) {
    const opened_file file = open_document(path);
    if (file.fd < 0) {
        if (notes != nullptr)
            notes->error_number = file.error_number;
        return parse_status(pugi::status_file_not_found);
    }
    const load_result loaded = load_opened(doc, file, options, notes);
    close(file.fd);
    return loaded;
}

char* read_document(const char* path, size_t& size, pugi::xml_parse_status& failure,
                    load_notes* notes) {
    const opened_file file = open_document(path);
    if (file.fd < 0) {
        if (notes != nullptr)
            notes->error_number = file.error_number;
        failure = pugi::status_file_not_found;
        return nullptr;
    }
    char* block = nullptr;
    failure = pugi::status_io_error;
    const mode_t mode = file.status.st_mode;
    if (!file.known) {
        note_refusal(file, notes);  // the I/O error
    } else if (S_ISFIFO(mode) || S_ISSOCK(mode)) {
        block = read_whole(file.fd, S_ISFIFO(mode), size);
        if (block == nullptr && notes != nullptr)
            notes->error_number = errno;
    } else if (!S_ISREG(mode)) {
        note_refusal(file, notes);  // a directory, a device: the I/O error
    } else if (static_cast<std::uintmax_t>(file.status.st_size) >= SIZE_MAX) {
        failure = pugi::status_out_of_memory;
    } else {
        size = static_cast<size_t>(file.status.st_size);
        block = static_cast<char*>(std::malloc(size + 1));
        if (block == nullptr) {
            failure = pugi::status_out_of_memory;
        } else {
            if (size >= WORTH_ASKING)
                ask_for_pages(block, size);
            errno = 0;
            if (read_from_start(file.fd, block, size)) {
                block[size] = '\0';
            } else {
                note_read_failure(notes);
                std::free(block);
                block = nullptr;
            }
        }
    }
    close(file.fd);
    return block;
}
