// Reading by record (-b) against the whole tree, on random well-formed
// documents and random queries that can be streamed: the same records,
// byte for byte, and the same -u status, for every action, with and
// without a match query, as text and as JSON.
//
// The input drives a small generator: elements of a few names, some in
// namespaces declared on their ancestors, with attributes, text (references,
// ampersands that begin none, CDATA, a non-ASCII letter, a byte that is not
// UTF-8), comments and processing instructions, and at times more elements
// after the root; then a record query of one or two downward paths with
// predicates, an action, flags, and under a match query a query answered
// in each record; the document given as text, or as bytes in UTF-8,
// UTF-16, UTF-32, Latin-1 or windows-1252, which reading by record decodes
// as it streams. A request that reading by record refuses is skipped.
#include "fuzz_check.h"

#include "zelkin.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* const ELEMENT_NAMES[] = {"a", "b", "c", "p:a", "q:b", "p:c"};
const char* const TEXTS[] = {"x",        " y z ", "&amp;&lt;", "caf\xC3\xA9",
                             "<![CDATA[<c>]]>", "<!--n-->", "<?pi d?>", "\n",
                             // Ampersands that begin no reference, which
                             // pugixml keeps as text.
                             "AT&T", "a & b", "&#12a;", "&unknown;", "&#x1;"};
// Text that is not UTF-8: an error value under JSON or asciify, but for
// one request. Asciify refuses a whole tree's node set for it, where -b has
// printed the nodes before it already, so that request never meets it.
const char NOT_UTF8_TEXT[] = "x\xFFy";
const char* const NAMESPACES[] = {" xmlns:p=\"u1\"", " xmlns:q=\"u1\"", " xmlns:q=\"u2\"",
                                  " xmlns=\"u3\"", " xmlns:p=\"u2\""};
// Each attribute name at most once in an element: a repeated one is no XML.
const char* const K_ATTRIBUTES[] = {"", " k=\"1\"", " k=\"2\"", " k=\" 1  2 \""};
const char* const ID_ATTRIBUTES[] = {"", " id=\"i\"", " id=\"j\""};
const char* const P_ATTRIBUTES[] = {"", " p:k=\"1\""};

template <size_t N>
const char* pick(FuzzedDataProvider& in, const char* const (&from)[N]) {
    return from[in.ConsumeIntegralInRange<size_t>(0, N - 1)];
}

void add_element(FuzzedDataProvider& in, std::string& doc, int depth) {
    const std::string name = pick(in, ELEMENT_NAMES);
    doc += "<" + name;
    // Prefixes p and q are declared at the root, so every name is bound.
    if (depth == 0)
        doc += " xmlns:p=\"u1\" xmlns:q=\"u2\"";
    else if (in.ConsumeIntegralInRange(0, 5) == 0)
        doc += pick(in, NAMESPACES);
    doc += pick(in, K_ATTRIBUTES);
    doc += pick(in, ID_ATTRIBUTES);
    doc += pick(in, P_ATTRIBUTES);
    const int children = depth >= 5 ? 0 : in.ConsumeIntegralInRange(0, 4);
    if (children == 0 && in.ConsumeBool()) {
        doc += "/>";
        return;
    }
    doc += ">";
    for (int i = 0; i < children && in.remaining_bytes() > 0; ++i) {
        if (in.ConsumeIntegralInRange(0, 2) == 0)
            doc += in.ConsumeIntegralInRange(0, 7) == 0 ? NOT_UTF8_TEXT : pick(in, TEXTS);
        else
            add_element(in, doc, depth + 1);
    }
    doc += "</" + name + ">";
}

const char* const BETWEEN_DOCUMENTS[] = {"", "\n", " t\r\n", "<!--c-->", "<?pi d?>",
                                         "\n<?xml version=\"1.0\"?>", "<?xml version=\"1.0\"?>"};

const char* const STEP_NAMES[] = {"a", "b", "c", "*", "p:a", "p:*", "q:b"};
const char* const PREDICATES[] = {"",       "",         "[@k='1']",  "[1]",     "[2]",
                                  "[@id]",  "[position() > 1]", "[not(@k)]", "[@p:k]",
                                  "[@k='1'][2]"};

std::string record_path(FuzzedDataProvider& in) {
    std::string path;
    const int steps = in.ConsumeIntegralInRange(1, 3);
    for (int i = 0; i < steps; ++i) {
        path += in.ConsumeBool() ? "//" : "/";
        path += pick(in, STEP_NAMES);
        path += pick(in, PREDICATES);
    }
    return path;
}

const char* const INSIDE_QUERIES[] = {".",         "name()",    "count(.//*)", "string(.)",
                                      "concat(position(), ':', @k)", "a",  "*[1]", "@*",
                                      "p:a | text()", ".//*[last()]", "namespace-uri()"};

// The bytes that the command line prints of records, a count's line
// included (no delimiters, no names): each ended by a line feed; and what
// -u says of them, as the command line notes it.
struct collecting_sink : record_sink {
    std::string printed;
    bool any_error = false;
    bool any_match = false;
    void records(const answer& part) override {
        for (size_t i = 0; i < part.record_count(); ++i) {
            printed.append(part.record(i));
            printed += '\n';
        }
        note(part);
    }
    void piece(std::string_view bytes, bool) override { printed.append(bytes); }
    void end_pieces(const answer& summary) override {
        printed += '\n';
        note(summary);
    }
    void note(const answer& part) {
        any_error = any_error || part.kind != error_kind::none || !part.record_errors.empty();
        any_match = any_match || part.matched;
    }
};

// The documents' code points: ASCII, and the one letter that TEXTS writes
// in UTF-8.
std::vector<uint32_t> code_points(const std::string& utf8) {
    std::vector<uint32_t> codes;
    for (size_t i = 0; i < utf8.size(); ++i) {
        if (utf8.compare(i, 2, "\xC3\xA9") == 0) {
            codes.push_back(0xE9);
            ++i;
        } else {
            codes.push_back(static_cast<unsigned char>(utf8[i]));
        }
    }
    return codes;
}

enum class form { text, utf8, utf16_le, utf16_be, utf32_le, latin1, windows1252, count };

void put_unit(std::string& out, uint32_t unit, size_t width, bool big_endian) {
    for (size_t i = 0; i < width; ++i)
        out += static_cast<char>(unit >> (8 * (big_endian ? width - 1 - i : i)));
}

// The document's bytes in `f`: the wide forms after a byte order mark, the
// one-byte forms after a declaration that names them.
std::string encoded(const std::string& doc, form f) {
    std::string out;
    const std::vector<uint32_t> codes = code_points(doc);
    switch (f) {
    case form::utf16_le:
    case form::utf16_be:
        put_unit(out, 0xFEFF, 2, f == form::utf16_be);
        for (const uint32_t c : codes)
            put_unit(out, c, 2, f == form::utf16_be);
        return out;
    case form::utf32_le:
        put_unit(out, 0xFEFF, 4, false);
        for (const uint32_t c : codes)
            put_unit(out, c, 4, false);
        return out;
    case form::latin1:
    case form::windows1252:
        out = f == form::latin1 ? "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                : "<?xml version=\"1.0\" encoding=\"windows-1252\"?>";
        for (const uint32_t c : codes)
            out += static_cast<char>(c);
        return out;
    default: return doc;
    }
}

// A copy of `bytes` from malloc, with a NUL after it, for a road to take over.
document_source given(const std::string& bytes) {
    document_source source;
    source.kind = source_kind::stream;
    source.bytes = static_cast<char*>(std::malloc(bytes.size() + 1));
    std::memcpy(source.bytes, bytes.data(), bytes.size());
    source.bytes[bytes.size()] = '\0';
    source.size = bytes.size();
    return source;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    query_request request;
    request.action = in.ConsumeIntegralInRange(0, 3);
    const int flags[] = {0, QUERY_ASCIIFY, QUERY_RAW, QUERY_TRIM};
    request.flags = flags[in.ConsumeIntegralInRange(0, 3)] | flags[in.ConsumeIntegralInRange(0, 3)];
    request.json = in.ConsumeBool();
    std::string record_query = record_path(in);
    if (in.ConsumeIntegralInRange(0, 3) == 0)
        record_query += " | " + record_path(in);
    std::string inside;
    if (in.ConsumeBool()) {
        inside = pick(in, INSIDE_QUERIES);
        request.match = record_query.c_str();
        request.query = inside.c_str();
    } else {
        request.query = record_query.c_str();
    }
    if (in.ConsumeBool())
        request.namespaces.push_back({"p", "u1"});
    // A document may hold more than one element at its top, as records
    // written one after another do, with what may stand between them.
    std::string doc;
    add_element(in, doc, 0);
    for (int more = in.ConsumeIntegralInRange(0, 3) == 0 ? in.ConsumeIntegralInRange(1, 2) : 0;
         more > 0; --more) {
        doc += pick(in, BETWEEN_DOCUMENTS);
        add_element(in, doc, 0);
    }
    const auto as = static_cast<form>(
        in.ConsumeIntegralInRange<int>(0, static_cast<int>(form::count) - 1));
    const std::string bytes = encoded(doc, as);

    const prepared_query prepared = prepare_query(request);
    if (refuse_by_record(prepared))
        return 0;
    document_source source;
    source.kind = source_kind::argument;
    source.text = doc.c_str();

    const answer whole = answer_document(prepared, as == form::text ? source : given(bytes));
    collecting_sink printed_whole;
    printed_whole.records(whole);
    collecting_sink streamed;
    answer_by_record(prepared, as == form::text ? source : given(bytes), streamed);
    const bool same_status = streamed.any_error == printed_whole.any_error &&
                             streamed.any_match == printed_whole.any_match;
    if (streamed.printed != printed_whole.printed || !same_status) {
        std::fprintf(stderr,
                     "document (form %d): %s\nquery: %s\nmatch: %s\naction %d flags %x json %d\n",
                     static_cast<int>(as), doc.c_str(), request.query,
                     request.match ? request.match : "(none)", request.action,
                     static_cast<unsigned>(request.flags), request.json);
        std::fprintf(stderr,
                     "whole (error %d, match %d):\n%s\nby record (error %d, match %d):\n%s\n",
                     printed_whole.any_error, printed_whole.any_match,
                     printed_whole.printed.c_str(), streamed.any_error, streamed.any_match,
                     streamed.printed.c_str());
    }
    FUZZ_CHECK(streamed.printed == printed_whole.printed);
    FUZZ_CHECK(same_status);
    return 0;
}
