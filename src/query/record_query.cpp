// A small reader of XPath's tokens, enough to tell the shape of a query:
// which tokens are paths, steps, axes and function calls. It never decides
// whether a query is valid; a query that pugixml refuses is never read here.
#include "query/record_query.h"

#include <algorithm>
#include <cstring>

namespace {

enum class token_kind {
    literal,       // 'text' or "text"
    number,        // 12, 1.5, .5
    variable,      // $name
    name,          // a name test: name, prefix:name, prefix:*, or * in a step
    function,      // a name followed by '(' (a node type test too)
    axis,          // a name followed by '::'
    operator_name, // and, or, mod, div, or * as multiplication
    symbol,        // / // | + - = != < <= > >= ( ) [ ] , @ . ..
    end,
};

struct token {
    token_kind kind = token_kind::end;
    std::string_view text;
    size_t offset = 0;
};

bool is_name_start(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80;
}

bool is_name_char(unsigned char c) {
    return is_name_start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

class lexer {
public:
    explicit lexer(std::string_view text) : text_(text) {}

    std::vector<token> tokens() {
        std::vector<token> all;
        for (;;) {
            token next = read(all.empty() ? nullptr : &all.back());
            all.push_back(next);
            if (next.kind == token_kind::end)
                return all;
        }
    }

private:
    void skip_blanks() {
        while (at_ < text_.size() && is_blank(text_[at_]))
            ++at_;
    }
    char peek(size_t ahead = 0) const {
        return at_ + ahead < text_.size() ? text_[at_ + ahead] : '\0';
    }
    size_t name_end(size_t from) const {
        size_t end = from;
        while (end < text_.size() && is_name_char(static_cast<unsigned char>(text_[end])))
            ++end;
        return end;
    }
    // The next non-blank byte after `from`.
    char next_after(size_t from) const {
        while (from < text_.size() && is_blank(text_[from]))
            ++from;
        return from < text_.size() ? text_[from] : '\0';
    }
    bool next_is_double_colon(size_t from) const {
        while (from < text_.size() && is_blank(text_[from]))
            ++from;
        return from + 1 < text_.size() && text_[from] == ':' && text_[from + 1] == ':';
    }

    // XPath's rule: after a token that ends an operand, * and names are
    // operators.
    static bool operator_expected(const token* previous) {
        if (previous == nullptr)
            return false;
        if (previous->kind == token_kind::operator_name || previous->kind == token_kind::axis ||
            previous->kind == token_kind::function)
            return false;
        if (previous->kind == token_kind::symbol) {
            const std::string_view s = previous->text;
            return s == ")" || s == "]" || s == "." || s == "..";
        }
        return true;
    }

    token make(token_kind kind, size_t start, size_t end) {
        at_ = end;
        return {kind, text_.substr(start, end - start), start};
    }

    token read(const token* previous) {
        skip_blanks();
        const size_t start = at_;
        if (at_ >= text_.size())
            return {token_kind::end, std::string_view(), at_};
        const char c = text_[at_];
        if (c == '"' || c == '\'') {
            const size_t close = text_.find(c, at_ + 1);
            return make(token_kind::literal, start, close == std::string_view::npos ? text_.size()
                                                                                    : close + 1);
        }
        if (is_digit(c) || (c == '.' && is_digit(peek(1)))) {
            size_t end = at_;
            while (end < text_.size() && (is_digit(text_[end]) || text_[end] == '.'))
                ++end;
            return make(token_kind::number, start, end);
        }
        if (c == '$') {
            size_t end = name_end(at_ + 1);
            if (end < text_.size() && text_[end] == ':')
                end = name_end(end + 1);
            return make(token_kind::variable, start, end);
        }
        if (c == '*') {
            if (operator_expected(previous))
                return make(token_kind::operator_name, start, at_ + 1);
            return make(token_kind::name, start, at_ + 1);
        }
        if (is_name_start(static_cast<unsigned char>(c))) {
            size_t end = name_end(at_);
            if (operator_expected(previous))
                return make(token_kind::operator_name, start, end);
            if (end + 1 < text_.size() && text_[end] == ':' && text_[end + 1] != ':') {
                end = text_[end + 1] == '*' ? end + 2 : name_end(end + 1);
                return make(next_after(end) == '(' ? token_kind::function : token_kind::name, start,
                            end);
            }
            if (next_is_double_colon(end))
                return make(token_kind::axis, start, end);
            if (next_after(end) == '(')
                return make(token_kind::function, start, end);
            return make(token_kind::name, start, end);
        }
        static const char* const pairs[] = {"//", "!=", "<=", ">=", "..", "::"};
        for (const char* pair : pairs) {
            if (text_.compare(at_, 2, pair) == 0)
                return make(token_kind::symbol, start, at_ + 2);
        }
        return make(token_kind::symbol, start, at_ + 1);
    }

    std::string_view text_;
    size_t at_ = 0;
};

bool is(const token& t, const char* text) {
    return t.text == text;
}

size_t column_of(std::string_view text, size_t offset) {
    size_t column = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            ++column;
    return column;
}

bool refuse(std::string_view query, const token& t, shape_refusal& refusal) {
    refusal.token = t.kind == token_kind::end ? std::string("end") : std::string(t.text);
    refusal.column = column_of(query, t.offset);
    return false;
}

bool is_path_symbol(const token& t) {
    return t.kind == token_kind::symbol && (is(t, "/") || is(t, "//"));
}

// The functions that read more than the element's start tag or stay
// countable: the element's text, its ancestors' languages, other elements
// by id, and the number of siblings, which is known only at their end.
bool reads_beyond_start_tag(std::string_view name, bool no_arguments) {
    if (name == "last" || name == "id" || name == "lang" || name == "text" || name == "node" ||
        name == "comment" || name == "processing-instruction")
        return true;
    if (!no_arguments)
        return false;
    return name == "string" || name == "normalize-space" || name == "string-length" ||
           name == "number";
}

// One predicate's tokens, from after '[' up to its ']', which it returns
// the index of; false for a token that reads beyond the element's start tag.
bool read_predicate(std::string_view query, const std::vector<token>& tokens, size_t& i,
                    shape_refusal& refusal) {
    int depth = 0;
    for (; tokens[i].kind != token_kind::end; ++i) {
        const token& t = tokens[i];
        switch (t.kind) {
        case token_kind::literal:
        case token_kind::number:
        case token_kind::variable:
        case token_kind::operator_name: break;
        case token_kind::function:
            if (reads_beyond_start_tag(t.text, is(tokens[i + 2], ")")))
                return refuse(query, t, refusal);
            break;
        case token_kind::axis:
            if (t.text != "attribute")
                return refuse(query, t, refusal);
            if (tokens[i + 2].kind != token_kind::name)
                return refuse(query, tokens[i + 2], refusal);
            i += 2;  // the '::' and the attribute's name test
            break;
        case token_kind::name: return refuse(query, t, refusal);  // a child element
        case token_kind::symbol:
            if (is(t, "@")) {
                if (tokens[i + 1].kind != token_kind::name)
                    return refuse(query, tokens[i + 1], refusal);
                ++i;
            } else if (is(t, "(")) {
                ++depth;
            } else if (is(t, ")")) {
                --depth;
            } else if (is(t, "]")) {
                if (depth == 0)
                    return true;
            } else if (is(t, "[") || is(t, "/") || is(t, "//") || is(t, ".") || is(t, "..") ||
                       is(t, "::")) {
                return refuse(query, t, refusal);
            }
            break;
        case token_kind::end: break;
        }
    }
    return refuse(query, tokens[i], refusal);
}

// A step's axis (child or descendant), name test and predicates, from
// tokens[i]; leaves i after them.
bool read_step(std::string_view query, const std::vector<token>& tokens, size_t& i,
               record_step& step, shape_refusal& refusal) {
    if (tokens[i].kind == token_kind::axis) {
        if (tokens[i].text == "descendant") {
            step.deep = true;
            step.descendant_axis = true;
        } else if (tokens[i].text != "child") {
            return refuse(query, tokens[i], refusal);
        }
        i += 2;
    }
    if (tokens[i].kind != token_kind::name)
        return refuse(query, tokens[i], refusal);
    step.name = std::string(tokens[i].text);
    ++i;
    while (is(tokens[i], "[") && tokens[i].kind == token_kind::symbol) {
        const size_t open = i++;
        if (!read_predicate(query, tokens, i, refusal))
            return false;
        const size_t from = tokens[open].offset + 1;
        step.predicates.emplace_back(query.substr(from, tokens[i].offset - from));
        ++i;
    }
    return true;
}

const char* const OUTSIDE_AXES[] = {"parent",           "ancestor",  "ancestor-or-self",
                                    "preceding",        "following", "preceding-sibling",
                                    "following-sibling"};

// Whether a '/' or '//' at tokens[i] begins an absolute path rather than
// joining two steps: it stands where an operand begins.
bool begins_absolute_path(const std::vector<token>& tokens, size_t i) {
    if (i == 0)
        return true;
    const token& before = tokens[i - 1];
    if (before.kind == token_kind::operator_name || before.kind == token_kind::axis)
        return true;
    if (before.kind != token_kind::symbol)
        return false;
    return !(is(before, ")") || is(before, "]") || is(before, ".") || is(before, ".."));
}

}  // namespace

bool read_record_query(std::string_view query, std::vector<record_path>& paths,
                       shape_refusal& refusal) {
    const std::vector<token> tokens = lexer(query).tokens();
    size_t i = 0;
    for (;;) {
        record_path path;
        if (!is_path_symbol(tokens[i]))
            return refuse(query, tokens[i], refusal);
        while (is_path_symbol(tokens[i])) {
            record_step step;
            step.deep = is(tokens[i], "//");
            step.lead = std::string(tokens[i].text);
            step.column = column_of(query, tokens[i].offset);
            ++i;
            if (!read_step(query, tokens, i, step, refusal))
                return false;
            path.steps.push_back(std::move(step));
        }
        paths.push_back(std::move(path));
        if (tokens[i].kind == token_kind::end)
            return true;
        if (!(tokens[i].kind == token_kind::symbol && is(tokens[i], "|")))
            return refuse(query, tokens[i], refusal);
        if (paths.size() == 1)
            paths.front().union_column = column_of(query, tokens[i].offset);
        ++i;
    }
}

bool stays_inside_record(std::string_view query, shape_refusal& refusal) {
    const std::vector<token> tokens = lexer(query).tokens();
    int brackets = 0;
    for (size_t i = 0; tokens[i].kind != token_kind::end; ++i) {
        const token& t = tokens[i];
        if (t.kind == token_kind::axis &&
            std::any_of(std::begin(OUTSIDE_AXES), std::end(OUTSIDE_AXES),
                        [&](const char* axis) { return t.text == axis; }))
            return refuse(query, t, refusal);
        if (t.kind == token_kind::function &&
            (t.text == "id" || t.text == "lang" || (t.text == "last" && brackets == 0)))
            return refuse(query, t, refusal);
        if (t.kind != token_kind::symbol)
            continue;
        if (is(t, ".."))
            return refuse(query, t, refusal);
        if (is_path_symbol(t) && begins_absolute_path(tokens, i))
            return refuse(query, t, refusal);
        if (is(t, "["))
            ++brackets;
        else if (is(t, "]"))
            --brackets;
    }
    return true;
}

bool mentions_position(std::string_view predicate) {
    for (const token& t : lexer(predicate).tokens())
        if (t.kind == token_kind::function && t.text == "position")
            return true;
    return false;
}

bool selects_in_document_order(const std::vector<record_path>& paths, shape_refusal& refusal) {
    if (paths.size() > 1) {
        refusal.token = "|";
        refusal.column = paths.front().union_column;
        return false;
    }
    // Whether the nodes so far may hold one another.
    bool nested = false;
    for (const record_step& step : paths.front().steps) {
        if ((step.deep && !step.descendant_axis && step.positional) || (!step.deep && nested)) {
            refusal.token = step.lead + step.name;
            refusal.column = step.column;
            return false;
        }
        nested = nested || step.deep;
    }
    return true;
}
