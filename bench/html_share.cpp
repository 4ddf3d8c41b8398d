// How a page's load divides between Gumbo and zelkin's own work: reads one
// page, then times, in one process,
//   decode  finding its encoding and making it UTF-8 (html_to_utf8);
//   gumbo   Gumbo's parse alone, and Gumbo's own release of its tree;
//   load    zelkin's whole load of the same bytes (load_html: decode,
//           parse, the copy into pugixml, the release node by node), and
//           the pugixml document's release;
// and prints each in seconds, with the process's peak memory so far.
//
// Usage: zelkin_html_share gumbo|load PAGE
// One kind of parse a run, so that each run's peak memory is its own:
// "gumbo" gives Gumbo's tree alone, "load" zelkin's whole load.
#include "text/html_encoding.h"
#include "load/load.h"

#include <gumbo.h>
#include <pugixml.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>

namespace {

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long peak_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "gumbo") != 0 && std::strcmp(argv[1], "load") != 0)) {
        std::fprintf(stderr, "usage: zelkin_html_share gumbo|load PAGE\n");
        return 2;
    }
    size_t size = 0;
    pugi::xml_parse_status failure = pugi::status_ok;
    char* block = read_document(argv[2], size, failure);
    if (block == nullptr) {
        std::fprintf(stderr, "cannot read %s\n", argv[2]);
        return 1;
    }
    std::printf("read     %.1f MiB, peak %ld KiB\n", size / 1048576.0, peak_kib());
    if (std::strcmp(argv[1], "gumbo") == 0) {
        auto start = std::chrono::steady_clock::now();
        converted_text text;
        if (html_to_utf8(block, size, text) != conversion_status::converted)
            return 1;
        std::printf("decode   %.3f s, peak %ld KiB\n", seconds_since(start), peak_kib());
        GumboOptions options = kGumboDefaultOptions;
        options.max_errors = 0;  // as zelkin parses
        start = std::chrono::steady_clock::now();
        GumboOutput* output = gumbo_parse_with_options(&options, text.data, text.size);
        std::printf("gumbo    %.3f s, peak %ld KiB\n", seconds_since(start), peak_kib());
        start = std::chrono::steady_clock::now();
        gumbo_destroy_output(&options, output);
        std::printf("release  %.3f s\n", seconds_since(start));
        std::free(text.data);
        return 0;
    }
    document_source source;
    source.kind = source_kind::stream;
    source.bytes = block;
    source.size = size;
    auto start = std::chrono::steady_clock::now();
    {
        pugi::xml_document doc;
        const load_result loaded = load_document(doc, source, pugi::parse_default, false, document_format::html);
        std::printf("load     %.3f s, peak %ld KiB%s\n", seconds_since(start), peak_kib(),
                    loaded ? "" : " (failed)");
        start = std::chrono::steady_clock::now();
    }
    std::printf("free     %.3f s\n", seconds_since(start));
    return 0;
}
