// The one-parse reference: what any pugixml-based tool must at least spend
// to answer one query. It loads the document once, with the same parse
// options as zelkin, runs the query once and prints the result, streaming
// node sets straight to standard output. Its output is byte for byte
// zelkin's for the benchmark's queries, so the two can be checked against
// each other before they are timed.
//
//   zelkin_reference {-c|-g|-f|-l} QUERY FILE    FILE "-" reads standard input
//
// No error handling beyond a message: it only ever runs on the benchmark's
// own documents and queries.
#include <pugixml.hpp>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Reads all of standard input in large blocks; the buffer is parsed in place.
char* read_all_stdin(size_t& size) {
    size_t capacity = 1 << 20;
    size = 0;
    char* buffer = static_cast<char*>(std::malloc(capacity));
    for (;;) {
        if (buffer == nullptr)
            return nullptr;
        size += std::fread(buffer + size, 1, capacity - size, stdin);
        if (size < capacity)
            return buffer;
        capacity *= 2;
        buffer = static_cast<char*>(std::realloc(buffer, capacity));
    }
}

// The text of a text node, an attribute or an element's first text child,
// as zelkin's get-text gives it for the benchmark's queries.
const char* value_of(const pugi::xpath_node& node) {
    return node.attribute() ? node.attribute().value() : node.node().text().get();
}

void print_number(double value) {
    char digits[400];
    const std::to_chars_result written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 6);
    std::fwrite(digits, 1, static_cast<size_t>(written.ptr - digits), stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || argv[1][0] != '-') {
        std::fputs("usage: zelkin_reference {-c|-g|-f|-l} QUERY FILE|-\n", stderr);
        return 2;
    }
    const char mode = argv[1][1];
    const char* query = argv[2];
    const char* input = argv[3];

    pugi::xml_document doc;
    pugi::xml_parse_result loaded;
    char* stdin_text = nullptr;
    if (std::strcmp(input, "-") == 0) {
        size_t size = 0;
        stdin_text = read_all_stdin(size);
        if (stdin_text == nullptr) {
            std::fputs("out of memory\n", stderr);
            return 1;
        }
        loaded = doc.load_buffer_inplace(stdin_text, size, pugi::parse_default);
    } else {
        loaded = doc.load_file(input, pugi::parse_default);
    }
    if (!loaded) {
        std::printf("**ERROR:%s**\n", loaded.description());
        return 0;
    }

    try {
        const pugi::xpath_node context(doc);
        if (mode == 'c') {
            const std::string expression = std::string("count(") + query + ")";
            std::printf("%d\n", static_cast<int>(
                                    pugi::xpath_query(expression.c_str()).evaluate_number(context)));
        } else if (mode == 'g') {
            std::printf("%s\n", value_of(doc.select_node(query)));
        } else if (mode == 'l') {
            pugi::xpath_node_set set = doc.select_nodes(query);
            set.sort();
            for (const pugi::xpath_node& node : set) {
                std::fputs(value_of(node), stdout);
                std::fputc('\n', stdout);
            }
        } else {
            const pugi::xpath_query compiled(query);
            switch (compiled.return_type()) {
            case pugi::xpath_type_node_set: {
                pugi::xml_writer_file writer(stdout);
                for (const pugi::xpath_node& entry : compiled.evaluate_node_set(context)) {
                    if (entry.attribute())
                        std::printf("%s=\"%s\"\n", entry.attribute().name(),
                                    entry.attribute().value());
                    else
                        entry.node().print(writer, "\t", pugi::format_indent,
                                           pugi::encoding_auto, 0);
                }
                std::fputs("\n", stdout);
                break;
            }
            case pugi::xpath_type_number:
                print_number(compiled.evaluate_number(context));
                std::fputs("\n", stdout);
                break;
            case pugi::xpath_type_string:
                std::printf("%s\n", compiled.evaluate_string(context).c_str());
                break;
            default:
                std::puts(compiled.evaluate_boolean(context) ? "true" : "false");
                break;
            }
        }
    } catch (const pugi::xpath_exception& e) {
        std::printf("**ERROR: BAD_XPATH:%s**\n", e.what());
    }
    std::free(stdin_text);
    return 0;
}
