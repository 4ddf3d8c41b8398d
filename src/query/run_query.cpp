// The engine's two entry points: loading, dispatch to an action, the escaping
// pass and the sized-buffer hand-over.
#include "zelkin.h"

#include "escape/asciify.h"
#include "query/engine.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#ifdef _WIN32
#include <filesystem>
#include <system_error>
#endif

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Options for the default load: references expanded, line ends normalised,
// CDATA kept, tab/CR/LF in attribute values turned into blanks.
constexpr unsigned int PARSE_PLAIN = pugi::parse_default;
// The --trim load: also trims text nodes and collapses attribute whitespace.
constexpr unsigned int PARSE_TRIMMED =
    pugi::parse_default | pugi::parse_wnorm_attribute | pugi::parse_trim_pcdata;
static_assert(PARSE_PLAIN == 0x74 && PARSE_TRIMMED == 0x8F4, "parse option sets changed");

// Any '<' makes the input XML text; a file name can never hold one.
bool is_xml_text(const char* input) {
    return std::strchr(input, '<') != nullptr;
}

pugi::xml_parse_result parse_status(pugi::xml_parse_status status) {
    pugi::xml_parse_result result;
    result.status = status;
    return result;
}

#ifdef _WIN32
// pugixml's narrow load_file reads the name in the system code page, where a
// UTF-8 name with non-ASCII characters is simply not found; the wide form
// takes UTF-16.
std::wstring utf16_path(const char* path) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    std::wstring wide(size > 0 ? static_cast<size_t>(size) : 1, L'\0');
    if (size > 0)
        MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), size);
    wide.resize(wide.size() - 1);  // the converted terminator
    return wide;
}

// Whether a file name names a directory or a named pipe, neither of which
// pugixml can load; false when it cannot be told.
bool names_directory_or_pipe(const std::wstring& path) {
    std::error_code ignored;
    const std::filesystem::file_status status = std::filesystem::status(path, ignored);
    return std::filesystem::is_directory(status) || std::filesystem::is_fifo(status);
}

pugi::xml_parse_result load_named_file(pugi::xml_document& doc, const char* path,
                                       unsigned int options) {
    // A directory would be sized as an impossible block and reported as
    // "Could not allocate memory"; it is the I/O error it is.
    const std::wstring wide_path = utf16_path(path);
    if (names_directory_or_pipe(wide_path))
        return parse_status(pugi::status_io_error);
    return doc.load_file(wide_path.c_str(), options, pugi::encoding_auto);
}
#else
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

// How many of a file's first bytes pugixml reads to detect its encoding:
// the first four and, in a document that starts "<?xm", the XML declaration
// up to its first '?' (the whole file when there is none). `head` holds the
// file's first `head_size` bytes, at least four of a file that has them.
size_t encoding_probe_size(const char* head, size_t head_size, size_t file_size) {
    if (file_size < 4)
        return file_size;
    if (std::memcmp(head, "<?xm", 4) != 0)
        return 4;
    const void* question = head_size > 6 ? std::memchr(head + 6, '?', head_size - 6) : nullptr;
    return question != nullptr
               ? static_cast<size_t>(static_cast<const char*>(question) - head) + 1
               : file_size;
}

// The encoding that load_file would detect in a file whose first bytes are
// `data`, learnt by letting pugixml parse just those.
pugi::xml_encoding probed_encoding(const char* data, size_t probe_size) {
    pugi::xml_document probe;
    return probe.load_buffer(data, probe_size, pugi::parse_minimal, pugi::encoding_auto)
        .encoding;
}

// Loads what `fd` holds when it is a regular file, as pugixml's load_file
// would: one buffer of the file's size, parsed in place and owned by the
// document, with the encoding detected from its bytes.
pugi::xml_parse_result load_open_file(pugi::xml_document& doc, int fd, unsigned int options) {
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

    char* contents = static_cast<char*>(pugi::get_memory_allocation_function()(size + 1));
    if (contents == nullptr)
        return parse_status(pugi::status_out_of_memory);
    if (!read_from_start(fd, contents, size)) {
        pugi::get_memory_deallocation_function()(contents);
        return parse_status(pugi::status_io_error);
    }
    if (!probed_early)  // a declaration longer than the head
        encoding = probed_encoding(contents, probe_size);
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

// The file is opened once and what was opened is checked, never the name
// alone: a name checked first could be swapped for a named pipe before it
// is opened. Opening without blocking returns at once even for a pipe with
// no writer; anything but a regular file (a directory, a pipe, a device)
// is the I/O error it is to a reader of documents.
pugi::xml_parse_result load_named_file(pugi::xml_document& doc, const char* path,
                                       unsigned int options) {
    const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return parse_status(pugi::status_file_not_found);
    const pugi::xml_parse_result loaded = load_open_file(doc, fd, options);
    close(fd);
    return loaded;
}
#endif

pugi::xml_parse_result load_for_query(pugi::xml_document& doc, const char* input,
                                      unsigned int options) {
    if (is_xml_text(input))
        return doc.load_buffer(input, std::strlen(input), options, pugi::encoding_auto);
    return load_named_file(doc, input, options);
}

const char RESULT_TOO_LARGE_TEXT[] = "**ERROR: Result too large (2 GiB or more)**";

std::string load_error_text(const pugi::xml_parse_result& loaded) {
    return std::string("**ERROR:") + loaded.description() + "**";
}

std::string run_action(const pugi::xml_document& doc, const char* query, int action,
                       bool& error) {
    switch (action) {
    case ACTION_GET_TEXT:
        return get_text_query(doc, query, error);
    case ACTION_FULL_QUERY:
        return full_query(doc, query, error);
    default:
        return std::string();
    }
}

// The result text of one request and whether it is an error text.
std::string query_result(const char* input, const char* query, int flags, int action,
                         bool& error) {
    pugi::xml_document doc;
    error = false;
    const pugi::xml_parse_result loaded =
        load_for_query(doc, input, (flags & QUERY_TRIM) ? PARSE_TRIMMED : PARSE_PLAIN);
    if (!loaded) {
        error = true;
        return load_error_text(loaded);
    }
    output_format_flags = (flags & QUERY_RAW) ? pugi::format_raw : pugi::format_indent;
    std::string result;
    try {
        result = run_action(doc, query, action, error);
        if (!error && (flags & QUERY_ASCIIFY)) {
            // Measured first: escaping can make a text six times longer, and
            // one over the limit must be refused without being built.
            if (asciified_size_exceeds(result, MAX_RESULT_BYTES)) {
                error = true;
                return RESULT_TOO_LARGE_TEXT;
            }
            result = asciify_utf8(result, error);
        }
    } catch (const result_too_large&) {
        // Node printing stopped before its text passed the limit below.
        error = true;
        return RESULT_TOO_LARGE_TEXT;
    }
    // The length must fit the signed 32-bit result; a wrapped length would
    // hand back a cut or garbled text.
    if (result.size() > MAX_RESULT_BYTES) {
        error = true;
        result = RESULT_TOO_LARGE_TEXT;
    }
    return result;
}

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

// Truncates toward zero; NaN and values outside the int range give INT_MIN.
int count_to_int(double value) {
    if (!(value > -2147483649.0 && value < 2147483648.0))
        return INT_MIN;
    return static_cast<int>(value);
}

}  // namespace

int run_query(char* out, int capacity, const char* input, const char* query, int flags,
              int action) {
    bool error = false;
    const std::string text = query_result(input, query, flags, action, error);
    return hand_over(text, error, out, capacity);
}

int count_query(const char* input, const char* query) {
    pugi::xml_document doc;
    // XML text is always read as UTF-8 here, and --trim never applies.
    const pugi::xml_parse_result loaded =
        is_xml_text(input) ? doc.load_string(input, PARSE_PLAIN)
                           : load_named_file(doc, input, PARSE_PLAIN);
    if (!loaded)
        return -2;
    try {
        const std::string expression = std::string("count(") + query + ")";
        const pugi::xpath_query count(expression.c_str());
        return count_to_int(count.evaluate_number(pugi::xpath_node(doc)));
    } catch (const pugi::xpath_exception&) {
        return -3;
    }
}
