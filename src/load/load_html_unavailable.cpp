// HTML pages where the program has no HTML parser (Windows builds, see
// cmake/gumbo.cmake): every page is a load error that says so, whatever
// its source, so that no page is ever read as something else.
#include "load/load.h"

#include <cstdlib>

load_result load_html(pugi::xml_document&, const classified_source& source, unsigned int,
                      load_notes*) {
    // Bytes given up are the loader's to free.
    if (source.what == classified_source::kind::bytes)
        std::free(source.bytes);
    load_result failed = parse_status(pugi::status_io_error);
    failed.conversion_failure = "This zelkin reads no HTML: it was built without an HTML parser";
    return failed;
}
