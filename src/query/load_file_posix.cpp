// POSIX form of the file-loading seam: the file is opened once, checked to be
// a regular file, and read into the one buffer that the document parses in
// place and owns.
#include "query/load_file.h"

#include "query/legacy_encoding.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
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

// Parses the document converted to UTF-8 in place. The file's own bytes
// are handed to the conversion, which converts them where they stand or
// frees them once converted: memory holds at most those bytes and the
// converted text. (pugixml's allocation function is malloc, which the
// program never replaces.)
load_result load_converted(pugi::xml_document& doc, const legacy_converter& converter,
                           char* contents, size_t size, unsigned int options) {
    converted_text converted;
    const conversion_status status = converter.convert_block(contents, size, converted);
    if (status != conversion_status::converted) {
        load_result failed = parse_status(pugi::status_io_error);
        failed.conversion_failure = conversion_failure_description(status);
        return failed;
    }
    return doc.load_buffer_inplace_own(converted.data, converted.size + 1, options,
                                       pugi::encoding_utf8);
}

// Loads what `fd` holds when it is a regular file, as pugixml's load_file
// would: one buffer of the file's size, parsed in place and owned by the
// document, with the encoding detected from its bytes; a document that
// pugixml would read as UTF-8 but whose declaration names another encoding
// is converted first.
load_result load_open_file(pugi::xml_document& doc, int fd, unsigned int options) {
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return parse_status(pugi::status_io_error);
    // A size that does not fit in memory's address range cannot be loaded.
    if (static_cast<std::uintmax_t>(status.st_size) >= SIZE_MAX)
        return parse_status(pugi::status_out_of_memory);
    const auto size = static_cast<size_t>(status.st_size);

    // The encoding is learnt from the first bytes before the file's buffer
    // is allocated: a probe's blocks left above that buffer on the heap made
    // the two loads of a 100 MB get-text a tenth slower.
    char head[4096];
    const size_t head_size = size < sizeof head ? size : sizeof head;
    if (!read_from_start(fd, head, head_size))
        return parse_status(pugi::status_io_error);
    const size_t probe_size = encoding_probe_size(head, head_size, size);
    const bool probed_early = probe_size <= head_size;
    pugi::xml_encoding encoding =
        probed_early ? probed_encoding(head, probe_size) : pugi::encoding_auto;
    legacy_converter converter;
    if (encoding == pugi::encoding_utf8)
        converter = legacy_converter::for_document(head, probe_size);

    char* contents = static_cast<char*>(pugi::get_memory_allocation_function()(size + 1));
    if (contents == nullptr)
        return parse_status(pugi::status_out_of_memory);
    if (!read_from_start(fd, contents, size)) {
        pugi::get_memory_deallocation_function()(contents);
        return parse_status(pugi::status_io_error);
    }
    if (!probed_early) {  // a declaration longer than the head
        encoding = probed_encoding(contents, probe_size);
        if (encoding == pugi::encoding_utf8)
            converter = legacy_converter::for_document(contents, probe_size);
    }
    if (converter)
        return load_converted(doc, converter, contents, size, options);
    // Handed over as load_file hands its own buffer over: UTF-8 with a NUL
    // after the last byte and counted in, other encodings without (their
    // conversion ends the text itself). Parsing the same bytes without the
    // NUL would answer differently for some malformed documents.
    if (encoding == pugi::encoding_utf8) {
        contents[size] = '\0';
        return doc.load_buffer_inplace_own(contents, size + 1, options, encoding);
    }
    return doc.load_buffer_inplace_own(contents, size, options, encoding);
}

}  // namespace

// The file is opened once and what was opened is checked, never the name
// alone: a name checked first could be swapped for a named pipe before it
// is opened. Opening without blocking returns at once even for a pipe with
// no writer; anything but a regular file (a directory, a pipe, a device)
// is the I/O error it is to a reader of documents.
load_result load_file(pugi::xml_document& doc, const char* path, unsigned int options) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return parse_status(pugi::status_file_not_found);
    const load_result loaded = load_open_file(doc, fd, options);
    close(fd);
    return loaded;
}
