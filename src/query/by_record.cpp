// Answering a document one record at a time: the record query's steps are
// matched against each element as expat reports its start tag, and each
// record is parsed alone by pugixml with the request's parse options and
// answered as the whole tree would answer it, then freed.
#include "zelkin.h"

#include "load/load.h"
#include "load/record_stream.h"
#include "load/stream_input.h"
#include "query/engine.h"
#include "query/error_texts.h"
#include "query/record_query.h"
#include "text/legacy_encoding.h"
#include "text/json_escape.h"
#include "text/text_place.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

const char XML_NAMESPACE_URI[] = "http://www.w3.org/XML/1998/namespace";

// An element's name test as pugixml applies it: names as written, but by
// namespace URI for a prefix that the request binds.
struct name_test {
    enum class kind { any, prefix_any, exact, in_uri, any_in_uri } how = kind::any;
    std::string name;  // exact: the name; prefix_any: "prefix:"
    std::string uri;
    std::string local;
};

const namespace_binding* bound(const std::vector<namespace_binding>& bindings,
                               const std::string& prefix) {
    for (size_t i = bindings.size(); i > 0; --i)
        if (bindings[i - 1].prefix == prefix)
            return &bindings[i - 1];
    return nullptr;
}

name_test make_name_test(const std::string& written, const std::vector<namespace_binding>& ns) {
    name_test test;
    if (written == "*")
        return test;
    const size_t colon = written.find(':');
    const namespace_binding* binding =
        colon == std::string::npos ? nullptr : bound(ns, written.substr(0, colon));
    const bool all = written.size() >= 2 && written.compare(written.size() - 2, 2, ":*") == 0;
    if (binding != nullptr) {
        test.how = all ? name_test::kind::any_in_uri : name_test::kind::in_uri;
        test.uri = binding->uri;
        test.local = written.substr(colon + 1);
    } else {
        test.how = all ? name_test::kind::prefix_any : name_test::kind::exact;
        test.name = all ? written.substr(0, written.size() - 1) : written;
    }
    return test;
}

struct compiled_predicate {
    pugi::xpath_query query;
    bool positional = false;  // reads the element's position among its siblings
    bool number = false;      // a number: true at that position
};

struct compiled_step {
    bool deep = false;
    name_test test;
    std::vector<compiled_predicate> predicates;
};

// A step reached: path and step index, packed into one word.
using step_state = uint32_t;
step_state state_of(size_t path, size_t step) {
    return static_cast<step_state>(path << 16 | step);
}
size_t path_of(step_state s) {
    return s >> 16;
}
size_t step_of(step_state s) {
    return s & 0xFFFF;
}

// The record query, compiled for matching as the document streams.
struct record_matcher {
    std::vector<std::vector<compiled_step>> paths;
};

enum class matcher_refusal { none, shape, order };

// Reads and compiles the record query; says why, with `refusal` set, when
// it does not fit. `in_order`: its nodes must come in document order as
// pugixml evaluates them (a full query's node set, printed as it comes).
matcher_refusal build_matcher(const compiled_request& request, const std::string& text,
                              bool in_order, record_matcher& matcher, shape_refusal& refusal) {
    std::vector<record_path> paths;
    if (!read_record_query(text, paths, refusal) || paths.size() > 0xFFFF)
        return matcher_refusal::shape;
    std::vector<pugi::xpath_namespace_binding> bindings;
    for (const namespace_binding& b : request.namespaces)
        bindings.push_back({b.prefix.c_str(), b.uri.c_str()});
    for (record_path& path : paths) {
        if (path.steps.size() > 0xFFFF)
            return matcher_refusal::shape;
        std::vector<compiled_step> steps;
        for (record_step& step : path.steps) {
            compiled_step compiled;
            compiled.deep = step.deep;
            compiled.test = make_name_test(step.name, request.namespaces);
            for (const std::string& predicate : step.predicates) {
                compiled_predicate p;
                const size_t at = text.find("[" + predicate + "]");
                refusal.token = "[" + predicate + "]";
                refusal.column = at == std::string::npos ? 1 : at + 1;
                try {
                    p.query = pugi::xpath_query(predicate.c_str(), request.variables.get(),
                                                bindings.data(), bindings.size());
                } catch (const pugi::xpath_exception&) {
                    return matcher_refusal::shape;
                }
                p.number = p.query.return_type() == pugi::xpath_type_number;
                p.positional = p.number || mentions_position(predicate);
                step.positional = step.positional || p.positional;
                // Among all descendants, a position counts what no sibling
                // tells as the document streams.
                if (p.positional && step.descendant_axis)
                    return matcher_refusal::shape;
                compiled.predicates.push_back(std::move(p));
            }
            steps.push_back(std::move(compiled));
        }
        matcher.paths.push_back(std::move(steps));
    }
    if (in_order && !selects_in_document_order(paths, refusal))
        return matcher_refusal::order;
    return matcher_refusal::none;
}

// Whether the record query's nodes are printed as one node set, in the
// order pugixml gives them.
bool needs_document_order(const compiled_request& request) {
    return !request.has_match && request.action == ACTION_FULL_QUERY;
}

// The record query's text: the match query's under -m, else the main query's.
const std::string& record_query_text(const compiled_request& request) {
    return request.has_match ? request.match_text : request.main_text;
}

// Whether answering cannot begin at all: a query that does not compile, or
// under -m a main query whose value get-text and list cannot take. The
// document is then only read through, for its fault if it has one.
bool fails_before_any_record(const compiled_request& request) {
    if (request.main.failed() || (request.has_match && request.match.failed()))
        return true;
    if (!request.has_match)
        return false;
    if (request.match.query.return_type() != pugi::xpath_type_node_set)
        return true;
    const bool wants_node_set =
        request.action == ACTION_GET_TEXT || request.action == ACTION_LIST;
    return wants_node_set && request.main.query.return_type() != pugi::xpath_type_node_set;
}

struct file_closer {
    void operator()(std::FILE* f) const {
        if (f != nullptr && f != stdin)
            std::fclose(f);
    }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

struct malloc_free {
    void operator()(char* p) const { std::free(p); }
};
using malloc_block = std::unique_ptr<char, malloc_free>;

// --- Answering ---------------------------------------------------------

using subject = error_explanation::subject;

class by_record_reader : public element_handler {
public:
    by_record_reader(const compiled_request& request, record_sink& sink, bool check_only)
        : request_(request), sink_(sink), check_only_(check_only) {
        format_ = format_for(request.flags);
        options_ = record_parse_options(request);
        asciify_ = (request.flags & QUERY_ASCIIFY) != 0;
        frames_.resize(1);
        if (check_only)
            return;
        shape_refusal unused;
        build_matcher(request, record_query_text(request), false, matcher_, unused);
        for (size_t p = 0; p < matcher_.paths.size(); ++p) {
            if (matcher_.paths[p][0].deep)
                frames_[0].deep_states.push_back(state_of(p, 0));
            else
                frames_[0].child_states.push_back(state_of(p, 0));
        }
    }

    // A document in another encoding: read from `decoded`, whose refused
    // byte is the document's fault.
    void read_decoded(std::string_view head, decoding_input& decoded) {
        decoded_ = &decoded;
        read(head, decoded);
    }

    void read(std::string_view head, byte_input& input) {
        record_stream stream(*this);
        stream_ = &stream;
        const bool whole = stream.run(head, input);
        stream_ = nullptr;
        if (!whole && decoded_ != nullptr && decoded_->refused())
            return finish_with_refused_byte(*decoded_);
        if (!whole)
            return finish_with_fault(stream.fault());
        if (stopped_)
            return;
        finish();
    }

    void element_start(std::string_view tag, std::string_view name,
                       const char* const* attributes) override {
        if (check_only_ || stopped_)
            return;
        if (depth_ + 1 >= frames_.size())
            frames_.emplace_back();
        const frame& parent = frames_[depth_];
        frame& self = frames_[++depth_];
        self.child_states.clear();
        self.counters.clear();
        self.deep_states = parent.deep_states;
        self.namespaces = namespaces_.size();
        self.preserve_above = parent.preserve;
        self.preserve = parent.preserve;
        bool space_seen = false;
        for (const char* const* a = attributes; *a != nullptr; a += 2) {
            // Only names that begin with "xml" matter here.
            if (a[0][0] != 'x' || a[0][1] != 'm' || a[0][2] != 'l')
                continue;
            if (std::strncmp(a[0], "xmlns", 5) == 0 && (a[0][5] == '\0' || a[0][5] == ':'))
                namespaces_.push_back({a[0][5] == ':' ? a[0] + 6 : "", a[1]});
            // As the parser reads it: the element's first xml:space, and only
            // its two values, say whether its whitespace-only text is kept.
            if (!space_seen && std::strcmp(a[0], "xml:space") == 0) {
                space_seen = true;
                if (std::strcmp(a[1], "preserve") == 0)
                    self.preserve = true;
                else if (std::strcmp(a[1], "default") == 0)
                    self.preserve = false;
            }
        }
        if (stream_->capturing())
            ++ordinal_;
        tag_ = tag;
        probe_.reset();
        const bool is_record = match(parent, self, name);
        if (is_record)
            record_found();
    }

    void element_end() override {
        if (check_only_ || stopped_)
            return;
        namespaces_.resize(frames_[depth_].namespaces);
        if (stream_->capturing() && depth_ == record_depth_) {
            const std::string_view record = stream_->end_capture();
            if (!counts_only())
                answer_record(record);
        }
        --depth_;
    }

private:
    struct frame {
        // The steps that this element's children may match, and those that
        // any element below it may match.
        std::vector<step_state> child_states;
        std::vector<step_state> deep_states;
        // How many children have reached each positional predicate so far.
        std::vector<std::pair<uint64_t, size_t>> counters;
        size_t namespaces = 0;  // declarations in scope before the element's own
        // Whether xml:space="preserve" is in effect above the element, and
        // for it.
        bool preserve_above = false;
        bool preserve = false;
    };

    struct found_record {
        size_t ordinal;   // among the captured record's elements, from 0
        size_t position;  // among all records, from 1
    };

    // Whether the element matches a final step; notes in `self` the steps
    // its children and descendants may match next.
    bool match(const frame& parent, frame& self, std::string_view name) {
        bool is_record = false;
        const auto try_state = [&](step_state s) {
            const std::vector<compiled_step>& path = matcher_.paths[path_of(s)];
            const size_t step = step_of(s);
            if (!passes(path[step], s, name))
                return;
            if (step + 1 == path.size()) {
                is_record = true;
                return;
            }
            const step_state next = state_of(path_of(s), step + 1);
            std::vector<step_state>& into = path[step + 1].deep ? self.deep_states : self.child_states;
            if (std::find(into.begin(), into.end(), next) == into.end())
                into.push_back(next);
        };
        for (step_state s : parent.child_states)
            try_state(s);
        for (step_state s : parent.deep_states)
            try_state(s);
        return is_record;
    }

    bool name_passes(const name_test& test, std::string_view name) {
        switch (test.how) {
        case name_test::kind::any: return true;
        case name_test::kind::exact: return test.name == name;
        case name_test::kind::prefix_any: return name.substr(0, test.name.size()) == test.name;
        case name_test::kind::in_uri:
        case name_test::kind::any_in_uri: {
            const size_t colon = name.find(':');
            const std::string_view local =
                colon != std::string_view::npos ? name.substr(colon + 1) : name;
            if (test.how == name_test::kind::in_uri && test.local != local)
                return false;
            const std::string prefix(colon != std::string_view::npos ? name.substr(0, colon)
                                                                     : std::string_view());
            return namespace_of(prefix) == test.uri;
        }
        }
        return false;
    }

    std::string namespace_of(const std::string& prefix) const {
        if (prefix == "xml")
            return XML_NAMESPACE_URI;
        for (size_t i = namespaces_.size(); i > 0; --i)
            if (namespaces_[i - 1].prefix == prefix)
                return namespaces_[i - 1].uri;
        return std::string();
    }

    bool passes(const compiled_step& step, step_state s, std::string_view name) {
        if (!name_passes(step.test, name))
            return false;
        for (size_t j = 0; j < step.predicates.size(); ++j) {
            const compiled_predicate& p = step.predicates[j];
            size_t position = 1;
            if (p.positional)
                position = ++counter(frames_[depth_ - 1], static_cast<uint64_t>(s) << 16 | j);
            const pugi::xpath_node element = start_tag_element();
            const bool holds = p.number ? p.query.evaluate_number(element, position, position) ==
                                              static_cast<double>(position)
                                        : p.query.evaluate_boolean(element, position, position);
            if (!holds)
                return false;
        }
        return true;
    }

    static size_t& counter(frame& parent, uint64_t key) {
        for (auto& entry : parent.counters)
            if (entry.first == key)
                return entry.second;
        parent.counters.emplace_back(key, 0);
        return parent.counters.back().second;
    }

    // The namespace declarations in scope above the current element, and
    // xml:space="preserve" where it is in effect there, as the start tag of
    // an element that holds it.
    std::string scope_tag() const {
        std::string tag = frames_[depth_].preserve_above ? "<_ xml:space=\"preserve\"" : "<_";
        const size_t above = frames_[depth_].namespaces;
        for (size_t i = 0; i < above; ++i) {
            bool later = false;
            for (size_t k = i + 1; k < above && !later; ++k)
                later = namespaces_[k].prefix == namespaces_[i].prefix;
            if (later)
                continue;
            tag += namespaces_[i].prefix.empty() ? " xmlns=\"" : " xmlns:" + namespaces_[i].prefix + "=\"";
            for (const char c : namespaces_[i].uri) {
                if (c == '&')
                    tag += "&amp;";
                else if (c == '<')
                    tag += "&lt;";
                else if (c == '"')
                    tag += "&quot;";
                else
                    tag += c;
            }
            tag += '"';
        }
        return tag + ">";
    }

    // The current element with its attributes alone, parsed as a record
    // would be, for the predicates of the steps it is tested against.
    pugi::xpath_node start_tag_element() {
        if (!probe_) {
            probe_.reset(new pugi::xml_document);
            std::string text = scope_tag();
            std::string_view tag = tag_;
            if (tag.size() >= 2 && tag.compare(tag.size() - 2, 2, "/>") != 0)
                tag.remove_suffix(1);
            else
                tag.remove_suffix(2);
            text.append(tag.data(), tag.size());
            text += "/></_>";
            probe_->load_buffer(text.data(), text.size(), options_, pugi::encoding_utf8);
        }
        return pugi::xpath_node(probe_->first_child().first_child());
    }

    bool counts_only() const {
        return !request_.has_match && request_.action == ACTION_COUNT;
    }

    void record_found() {
        ++records_;
        // A count captures its records too, though it wants nothing of
        // their bytes: inside a capture expat reports none of the text, and
        // a record is read the faster for it.
        if (counts_only()) {
            if (!stream_->capturing()) {
                stream_->begin_capture();
                record_depth_ = depth_;
            }
            return;
        }
        if (!stream_->capturing()) {
            stream_->begin_capture();
            record_depth_ = depth_;
            ordinal_ = 0;
            scope_ = scope_tag();
            found_.clear();
        }
        found_.push_back({ordinal_, records_});
    }

    // The elements of `root`'s subtree at `found_`'s ordinals, in order.
    void find_nodes(pugi::xml_node root, std::vector<pugi::xml_node>& nodes) const {
        nodes.clear();
        size_t ordinal = 0;
        size_t next = 0;
        pugi::xml_node node = root;
        while (node && next < found_.size()) {
            if (node.type() == pugi::node_element) {
                if (found_[next].ordinal == ordinal) {
                    nodes.push_back(node);
                    ++next;
                }
                ++ordinal;
            }
            if (node.first_child()) {
                node = node.first_child();
                continue;
            }
            while (node && node != root && !node.next_sibling())
                node = node.parent();
            if (!node || node == root)
                break;
            node = node.next_sibling();
        }
    }

    void answer_record(std::string_view bytes) {
        // One buffer for every record's text, so that records of a like size
        // need no new memory.
        std::string& text = record_text_;
        text.assign(scope_);
        text.append(bytes.data(), bytes.size());
        text += "</_>";
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed =
            doc.load_buffer_inplace(&text[0], text.size(), options_, pugi::encoding_utf8);
        if (!parsed) {
            stream_fault fault;
            fault.status = parsed.status;
            fault.description = parsed.description();
            stream_->stop();
            stopped_ = true;
            return finish_with_fault(fault);
        }
        std::vector<pugi::xml_node>& nodes = record_nodes_;
        find_nodes(doc.first_child().first_child(), nodes);
        for (size_t i = 0; i < nodes.size() && !stopped_; ++i)
            answer_node(nodes[i], found_[i].position);
    }

    void answer_node(const pugi::xml_node& node, size_t position) {
        if (request_.has_match) {
            record_builder records(asciify_, true, request_.json);
            if (!add_context_answer(request_, query_context(pugi::xpath_node(node), position,
                                                            position),
                                    records))
                return fail(error_answer_of(request_, std::move(records.failure)));
            return give_found(records.finish());
        }
        switch (request_.action) {
        case ACTION_GET_TEXT: {
            record_builder records(asciify_, false, request_.json);
            // A value that is not UTF-8 under asciify is refused: the error
            // answer, as the whole tree's, in place of the value.
            if (!records.add_text(node_text(pugi::xpath_node(node), format_)))
                return fail(error_answer_of(request_, std::move(records.failure)));
            give_found(records.finish());
            stream_->stop();
            stopped_ = true;
            return;
        }
        case ACTION_LIST: {
            std::string scratch;
            const std::string_view value = node_text_view(pugi::xpath_node(node), scratch, format_);
            if (request_.json)
                return give_json_piece(value);
            record_builder records(asciify_, true);
            records.add(value);
            return give_found(records.finish());
        }
        case ACTION_FULL_QUERY: {
            if (request_.json)
                return give_json_piece(entry_text(pugi::xpath_node(node), format_));
            xml_string_writer writer;
            print_node(writer, node, format_);
            std::string piece = writer.text;
            if (asciify_) {
                // A node that is not UTF-8 ends the printout with the error
                // text, as it ends the whole tree's one text.
                record_builder escaped(true, false);
                if (!escaped.add(piece))
                    return fail_in_pieces(error_answer_of(request_, std::move(escaped.failure)));
                piece = escaped.finish().text;
            }
            return give_piece(piece);
        }
        default: return;
        }
    }

    // The next piece of the one record that a full query's node set makes.
    void give_piece(std::string_view piece) {
        sink_.piece(piece, !pieces_open_);
        pieces_open_ = true;
        pieces_summary_.matched = true;
    }

    // Under JSON, the one record that a list's values or a node set's nodes
    // make is one array, which streams: "[" before the first value, ","
    // before each other. A value that is not UTF-8 is the error object in
    // its place, as the whole tree's array holds it.
    void give_json_piece(std::string_view value) {
        std::string piece(pieces_open_ ? "," : "[");
        if (!append_json_string(piece, value, asciify_)) {
            append_json_error(piece, MALFORMED_UTF8_REASON);
            // Every one is explained; else one is enough to tell -u.
            if (request_.explain_errors || pieces_summary_.record_errors.empty())
                pieces_summary_.record_errors.push_back(
                    {0, error_kind::malformed_utf8, MALFORMED_UTF8_REASON});
        }
        give_piece(piece);
    }

    // The error answer whose text ends the record that the pieces make,
    // which is then that error: the document is read no further.
    void fail_in_pieces(const answer& failed) {
        sink_.piece(failed.text, !pieces_open_);
        pieces_open_ = true;
        pieces_summary_.matched = failed.matched;
        pieces_summary_.error = failed.error;
        pieces_summary_.kind = failed.kind;
        pieces_summary_.reason = failed.reason;
        pieces_summary_.explanation = failed.explanation;
        end_pieces();
        stream_->stop();
        stopped_ = true;
    }

    // The end of that record: an empty one (under JSON "[]") when no node
    // was found, else under JSON the array closed.
    void end_pieces() {
        if (request_.json)
            sink_.piece(pieces_open_ ? "]" : "[]", !pieces_open_);
        else if (!pieces_open_)
            sink_.piece(std::string_view(), true);
        sink_.end_pieces(pieces_summary_);
        pieces_open_ = false;
    }

    // A part answered from a record that was found: something matched, as
    // the whole tree's answer says of the same node.
    void give_found(answer part) {
        part.matched = true;
        give(part);
    }

    void give(const answer& part) {
        // A part without records may still say that something matched
        // (matches whose lists are empty), which -u must hear.
        if (part.record_count() > 0 || part.matched)
            sink_.records(part);
    }

    // An error in place of the rest: the document is read no further.
    void fail(const answer& failed) {
        give(failed);
        stream_->stop();
        stopped_ = true;
    }

    void finish() {
        if (check_only_)
            return give(answer_parsed(request_, pugi::xml_document()));
        if (request_.has_match)
            return;
        switch (request_.action) {
        case ACTION_COUNT:
            return give(answer_of_count(request_, records_ > 2147483647u
                                                       ? INT_MIN
                                                       : static_cast<int>(records_)));
        case ACTION_GET_TEXT: {
            // Nothing selected: the empty text, or JSON's null.
            answer empty;
            if (request_.json)
                empty.text = JSON_NULL;
            empty.ends.push_back(empty.text.size());
            return give(empty);
        }
        case ACTION_LIST:
            if (request_.json)
                return end_pieces();
            return;
        case ACTION_FULL_QUERY: return end_pieces();
        default: return;
        }
    }

    void finish_with_fault(const stream_fault& fault) {
        if (pieces_open_)
            end_pieces();
        answer failed = load_failure_answer(request_, error_kind::load_failed, fault.description);
        if (request_.explain_errors)
            failed.explanation = explain(fault);
        give(failed);
    }

    // A byte that the declared encoding does not have, worded as the
    // whole document's conversion words it.
    void finish_with_refused_byte(const decoding_input& decoded) {
        if (pieces_open_)
            end_pieces();
        const char* reason = conversion_failure_description(conversion_status::invalid_bytes);
        answer failed = load_failure_answer(request_, error_kind::load_failed, reason);
        if (request_.explain_errors) {
            error_explanation why;
            why.about = subject::conversion;
            why.reason = reason;
            why.encoding = decoded.declared_encoding();
            why.byte_offset = static_cast<size_t>(decoded.refused_at());
            failed.explanation = std::move(why);
        }
        give(failed);
    }

    static error_explanation explain(const stream_fault& fault) {
        error_explanation why;
        why.reason = fault.description;
        if (fault.status == pugi::status_io_error || fault.status == pugi::status_file_not_found) {
            why.about = subject::file;
            return why;
        }
        why.about = subject::document;
        place_in_document(fault.line_text.data(), fault.line_text.size(), fault.offset_in_line,
                          why);
        why.line = fault.line;
        if (fault.line_cut_before) {
            why.column = fault.column;
            why.cut_before = true;
        }
        return why;
    }

    const compiled_request& request_;
    record_sink& sink_;
    bool check_only_;
    unsigned int format_ = 0;
    unsigned int options_ = 0;
    bool asciify_ = false;
    record_matcher matcher_;
    record_stream* stream_ = nullptr;
    decoding_input* decoded_ = nullptr;
    std::vector<frame> frames_;
    size_t depth_ = 0;
    std::vector<namespace_binding> namespaces_;
    std::string_view tag_;
    std::unique_ptr<pugi::xml_document> probe_;
    size_t records_ = 0;
    size_t record_depth_ = 0;
    size_t ordinal_ = 0;
    std::string scope_;
    std::vector<found_record> found_;
    std::string record_text_;
    std::vector<pugi::xml_node> record_nodes_;
    bool pieces_open_ = false;
    answer pieces_summary_;
    bool stopped_ = false;
};

// A source that cannot be opened: its load error, as the tree's road words
// it.
void give_open_failure(const compiled_request& request, record_sink& sink,
                       pugi::xml_parse_status status, int error_number) {
    answer failed =
        load_failure_answer(request, error_kind::load_failed, parse_status(status).description());
    if (request.explain_errors) {
        error_explanation why;
        why.about = subject::file;
        why.reason = std::strerror(error_number);
        failed.explanation = std::move(why);
    }
    sink.records(failed);
}

// A document that does not stream (another encoding than UTF-8) is read
// whole and answered on the tree's road.
void answer_whole(const prepared_query& query, std::string head, byte_input& input,
                  source_kind kind, record_sink& sink) {
    char block[1 << 16];
    for (;;) {
        size_t got = 0;
        if (!input.read(block, sizeof block, got))
            return give_open_failure(*query, sink, pugi::status_io_error, errno);
        if (got == 0)
            break;
        head.append(block, got);
    }
    char* bytes = static_cast<char*>(std::malloc(head.size() + 1));
    if (bytes == nullptr)
        throw std::bad_alloc();
    std::memcpy(bytes, head.data(), head.size());
    bytes[head.size()] = '\0';
    document_source source;
    source.kind = kind;
    source.bytes = bytes;
    source.size = kind == source_kind::stdin_text ? std::strlen(bytes) : head.size();
    sink.records(answer_document(query, source));
}

void answer_input(const prepared_query& query, byte_input& input, std::string head,
                  bool as_utf8, source_kind whole_kind, record_sink& sink) {
    by_record_reader reader(*query, sink, fails_before_any_record(*query));
    if (as_utf8)
        return reader.read(head, input);
    const size_t probe = encoding_probe_size(head.data(), head.size(), head.size());
    document_reading reading = probe_reading(head.data(), probe);
    if (reading.encoding == pugi::encoding_utf8 && !reading.converter)
        return reader.read(head, input);
    // Standard input's text ends at its first NUL, on the tree's road too,
    // so UTF-16 and UTF-32 there are read as that road reads them.
    if (whole_kind == source_kind::stdin_text && !reading.converter)
        return answer_whole(query, std::move(head), input, whole_kind, sink);
    decoding_input decoded(input, std::move(reading), declared_encoding_name(head.data(), probe));
    reader.read_decoded(decoded.decode_head(head), decoded);
}

void answer_file(const prepared_query& query, const char* path, record_sink& sink) {
    const file_handle file(std::fopen(path, "rb"));
    if (!file)
        return give_open_failure(*query, sink, pugi::status_file_not_found, errno);
    file_input input(file.get());
    std::string head;
    if (!read_head(input, head))
        return give_open_failure(*query, sink, pugi::status_io_error, input.error_number);
    answer_input(query, input, std::move(head), false, source_kind::stream, sink);
}

// Bytes already in memory: a document in another encoding than UTF-8 is
// answered whole, from `source` itself.
void answer_text(const prepared_query& query, std::string_view text, bool as_utf8,
                 const document_source& source, record_sink& sink) {
    memory_input input(text);
    std::string head;
    read_head(input, head);
    if (!as_utf8 && !reads_as_utf8(head))
        return sink.records(answer_document(query, source));
    answer_input(query, input, std::move(head), true, source_kind::stream, sink);
}

// Bytes given up: freed once answered.
void answer_given(const prepared_query& query, std::string_view bytes,
                  const document_source& source, record_sink& sink) {
    const malloc_block owned(source.bytes);
    memory_input input(bytes);
    std::string head;
    read_head(input, head);
    answer_input(query, input, std::move(head), false, source.kind, sink);
}

// Standard input: XML text when a '<' comes, else the path it names.
void answer_standard_input(const prepared_query& query, record_sink& sink) {
    file_input input(stdin);
    std::string head;
    char block[4096];
    while (head.find('<') == std::string::npos) {
        size_t got = 0;
        if (!input.read(block, sizeof block, got))
            return give_open_failure(*query, sink, pugi::status_io_error, input.error_number);
        if (got == 0)
            return answer_file(query, std::string(head.c_str()).c_str(), sink);
        head.append(block, got);
    }
    read_head(input, head);
    answer_input(query, input, std::move(head), false, source_kind::stdin_text, sink);
}

}  // namespace

std::optional<by_record_refusal> refuse_by_record(const prepared_query& prepared) {
    const compiled_request& request = *prepared;
    if (request.main.failed() || (request.has_match && request.match.failed()))
        return std::nullopt;
    by_record_refusal refused;
    shape_refusal where;
    record_matcher matcher;
    const matcher_refusal why = build_matcher(request, record_query_text(request),
                                              needs_document_order(request), matcher, where);
    if (why != matcher_refusal::none) {
        refused.query = why == matcher_refusal::order ? by_record_refusal::query_kind::order
                        : request.has_match           ? by_record_refusal::query_kind::match
                                                      : by_record_refusal::query_kind::record;
        refused.token = where.token;
        refused.column = where.column;
        return refused;
    }
    if (request.has_match && !stays_inside_record(request.main_text, where)) {
        refused.query = by_record_refusal::query_kind::inside_record;
        refused.token = where.token;
        refused.column = where.column;
        return refused;
    }
    return std::nullopt;
}

void answer_by_record(const prepared_query& query, const document_source& source,
                      record_sink& sink) {
    const bool counting = query->action == ACTION_COUNT;
    switch (source.kind) {
    case source_kind::argument:
        if (is_document_text(source.text))
            return answer_text(query, source.text, counting, source, sink);
        return answer_file(query, source.text, sink);
    case source_kind::path: return answer_file(query, source.text, sink);
    case source_kind::stdin_text:
        if (!is_document_text(source.bytes)) {
            const malloc_block path(source.bytes);
            return answer_file(query, path.get(), sink);
        }
        return answer_given(query, std::string_view(source.bytes, std::strlen(source.bytes)),
                            source, sink);
    case source_kind::stream:
        return answer_given(query, std::string_view(source.bytes, source.size), source, sink);
    case source_kind::standard_input: return answer_standard_input(query, sink);
    }
}
