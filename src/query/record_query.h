// The shape of the queries that a document read by record (-b) can answer:
// the record query, a path that only goes down, read into its steps; and
// the query answered inside each record, which must never look outside it.
// Only the text is read here: whether a query compiles is pugixml's to say.
#ifndef ZELKIN_QUERY_RECORD_QUERY_H
#define ZELKIN_QUERY_RECORD_QUERY_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// One step of a record path: an element's name test, and predicates that
// read only that element's own attributes, constants and its position.
struct record_step {
    // Below the context at any depth (after "//", or on the descendant
    // axis), rather than among its children.
    bool deep = false;
    // On the descendant axis: a position there counts among all the
    // context's descendants, which no record's siblings tell, so only
    // predicates without one may follow.
    bool descendant_axis = false;
    // As written: a name, "prefix:name", "*" or "prefix:*".
    std::string name;
    std::vector<std::string> predicates;  // each expression, as written
    // Whether a predicate reads the position (set by whoever compiles them).
    bool positional = false;
    // The '/' or '//' before it, as written, and its column.
    std::string lead;
    size_t column = 0;
};

// An absolute path of steps; the record query is a union of them.
struct record_path {
    std::vector<record_step> steps;
    size_t union_column = 0;  // the first '|' after it, where there is one
};

// What is refused and where: the token as written and its column in
// characters from 1.
struct shape_refusal {
    std::string token;
    size_t column = 0;
};

// Whether pugixml gives the nodes that `paths` select in document order
// whatever the document: it evaluates step by step, each step's nodes
// context by context, and a union's left side before its right. A child
// step from nodes that may hold one another, a positional predicate after
// "//" (a child step from every node) and a union break that order. False,
// with the step or the '|' that breaks it in `refusal`.
bool selects_in_document_order(const std::vector<record_path>& paths, shape_refusal& refusal);

// Reads `query` as a union of downward paths into `paths`. False, with the
// first token that does not fit in `refusal`, for any other query.
bool read_record_query(std::string_view query, std::vector<record_path>& paths,
                       shape_refusal& refusal);

// Whether `query`, evaluated with a record as its context node, reads
// nothing outside that record: no parent, ancestor, sibling, preceding or
// following axis, no absolute path, no id() or lang(), and no last() of
// the records themselves (outside every predicate). False, with the first
// token that would look outside in `refusal`.
bool stays_inside_record(std::string_view query, shape_refusal& refusal);

// Whether a predicate of a record step reads its element's position:
// position() appears in it. (A predicate whose value is a number does too;
// its compiled type tells that.)
bool mentions_position(std::string_view predicate);

#endif
