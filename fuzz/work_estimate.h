// How much work a query may ask of the engine, estimated from its text, so
// that a target can bound what it asks: a fuzzer that stops on a timeout
// for an input whose answer is right, only slow by nature, has found
// nothing, and stops finding anything else.
//
// The estimate is an exponent: a query's work grows at most with the
// document's nodes to the power 1 + document_walks(query). It errs on the
// side of more, since it only reads the text:
// - a predicate is evaluated once for each node it filters, so a path in
//   it that may reach past the node's own children (an absolute path, //,
//   .., or an axis up, down or sideways) walks up to the whole document
//   each time: one walk more, nested predicates one more each level, and a
//   comparison there, which may compare every node of one side with every
//   node of the other, one more;
// - outside predicates, a step along following or preceding (siblings
//   too) from many nodes, or a comparison of two node sets, walks the
//   document once for each node: one walk.
// Evaluation that stops early (a predicate needs only the first node of a
// path) is not counted on: the fuzzer soon finds a query that finds
// nothing, as //a[//absent] does.
#ifndef ZELKIN_FUZZ_WORK_ESTIMATE_H
#define ZELKIN_FUZZ_WORK_ESTIMATE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

namespace work_estimate {

// A byte that may end a step, so that a '/' after it goes down one level
// from that step (a/b, */b, (a)/b, a[1]/b, ./b) rather than start an
// absolute path. A blank is not one: "a / b" counts as absolute, erring on
// the side of more.
inline bool ends_step(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '_' || c == '-' || c == '.' || c == '*' || c == ')' || c == ']' || c >= 0x80;
}

inline bool starts_at(const std::string& text, std::size_t at, const char* word) {
    return text.compare(at, std::char_traits<char>::length(word), word) == 0;
}

// Whether a path at `at` may reach past the context node's children.
inline bool walks_from(const std::string& query, std::size_t at) {
    const char c = query[at];
    if (c == '/')
        return starts_at(query, at, "//") || at == 0 ||
               !ends_step(static_cast<unsigned char>(query[at - 1]));
    if (c == '.')
        return starts_at(query, at, "..");
    for (const char* axis : {"ancestor", "descendant", "following", "preceding", "parent"})
        if (starts_at(query, at, axis))
            return true;
    return false;
}

inline bool sideways_from(const std::string& query, std::size_t at) {
    return starts_at(query, at, "following") || starts_at(query, at, "preceding");
}

inline bool compares_at(const std::string& query, std::size_t at) {
    return query[at] == '=' || query[at] == '<' || query[at] == '>';
}

// What one level of the query holds: the whole query, or one predicate.
struct level {
    bool walks = false;     // a path that may reach far (in a predicate), or
                            // a sideways step (outside)
    bool compares = false;  // a comparison
    int inner = 0;          // the most walks of a predicate inside it
};

// The walks of a finished predicate, as the level around it sees them.
inline int predicate_walks(const level& l) {
    return (l.walks ? 1 : 0) + (l.walks && l.compares ? 1 : 0) + l.inner;
}

// See the top of this file. String literals are skipped; brackets left
// open at the end are closed there, as the query may be ill-formed.
inline int document_walks(const std::string& query) {
    std::vector<level> levels(1);  // levels[0]: outside every predicate
    char quote = 0;
    for (std::size_t i = 0; i < query.size(); ++i) {
        const char c = query[i];
        level& here = levels.back();
        if (quote != 0) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[') {
            levels.emplace_back();
        } else if (c == ']' && levels.size() > 1) {
            const int walks = predicate_walks(here);
            levels.pop_back();
            levels.back().inner = std::max(levels.back().inner, walks);
        } else if (compares_at(query, i)) {
            here.compares = true;
        } else if (levels.size() > 1 ? walks_from(query, i) : sideways_from(query, i)) {
            here.walks = true;
        }
    }
    while (levels.size() > 1) {
        const int walks = predicate_walks(levels.back());
        levels.pop_back();
        levels.back().inner = std::max(levels.back().inner, walks);
    }
    const level& top = levels.front();
    return std::max(top.walks || top.compares ? 1 : 0, top.inner);
}

// About how many nodes a document holds: one for each '<' (an element, or
// the text or comment beside it), and the document itself.
inline std::size_t nodes_in(const std::string& document) {
    return 1 + static_cast<std::size_t>(std::count(document.begin(), document.end(), '<'));
}

// The most nodes a document may hold for `query`, so that its estimated
// work stays within `most_work` node visits.
inline std::size_t most_nodes(const std::string& query, double most_work) {
    const int walks = document_walks(query);
    return static_cast<std::size_t>(std::pow(most_work, 1.0 / (1 + walks)));
}

}  // namespace work_estimate

#endif
