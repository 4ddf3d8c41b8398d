// A document's memory (src/load/document_memory.h): a small document's
// pages come from malloc, a large one's past its first megabyte from large
// blocks, which go with the document; and the answers are the same
// whichever way the pages came.
#include "load/document_memory.h"
#include "load/load.h"

#include "engine_support.h"
#include "scratch_dir.h"

#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace {

// <r><i>1</i>...<i>COUNT</i></r>: each item is two nodes, an element and
// its text, so 40,000 items take about 5 MB of tree from 0.5 MB of text.
std::string numbered_items(size_t count) {
    std::string doc = "<r>";
    for (size_t i = 1; i <= count; ++i)
        doc += "<i>" + std::to_string(i) + "</i>";
    return doc + "</r>";
}

const size_t ITEMS = 40000;

const std::string& large_document() {
    static const std::string doc = numbered_items(ITEMS);
    return doc;
}

// Sets how many pages come from malloc for the test's length, and puts the
// old number back however the test ends.
class pages_before_blocks {
public:
    explicit pages_before_blocks(size_t pages) : old_(set_pages_before_blocks(pages)) {}
    ~pages_before_blocks() { set_pages_before_blocks(old_); }
    pages_before_blocks(const pages_before_blocks&) = delete;
    pages_before_blocks& operator=(const pages_before_blocks&) = delete;

private:
    size_t old_;
};

document_source argument(const std::string& text) {
    document_source source;
    source.text = text.c_str();
    return source;
}

TEST(DocumentMemory, SmallDocumentTakesNoBlock) {
    pugi::xml_document doc;
    ASSERT_TRUE(load_document(doc, argument(numbered_items(100)), pugi::parse_default, false));
    const document_memory_state now = document_memory_now();
    EXPECT_EQ(now.blocks, 0u);
    EXPECT_EQ(now.pages, 0u);
}

// Past its first megabyte, a document's pages come from blocks whose
// memory was asked for as they were handed out, and no further;
// the blocks leave with the document, kept for the next load, which frees
// them when it does not need them.
TEST(DocumentMemory, LargeDocumentsPagesComeFromBlocksThatGoWithIt) {
    {
        // No earlier document's blocks: each load frees what it did not take.
        pugi::xml_document small;
        ASSERT_TRUE(load_document(small, argument("<a/>"), pugi::parse_default, false));
    }
    {
        pugi::xml_document doc;
        ASSERT_TRUE(load_document(doc, argument(large_document()), pugi::parse_default, false));
        const document_memory_state now = document_memory_now();
        EXPECT_GE(now.blocks, 1u);
        // 80,001 nodes of 64 bytes (8 bytes a pointer) are about 5 MB, of
        // which all but the first megabyte is in the blocks.
        const size_t page = PUGIXML_MEMORY_PAGE_SIZE;
        EXPECT_GE(now.pages * page, size_t(3) << 20);
        // All but the memory page that the last page shares with the next
        // one; and under the sanitizers, the gaps between the pages.
        EXPECT_GE(now.asked_bytes + now.blocks * 4096, now.pages * page);
        EXPECT_LE(now.asked_bytes, now.pages * (page + 64) + now.blocks * 4096);
        EXPECT_EQ(doc.select_nodes("//i").size(), ITEMS);
        EXPECT_STREQ(doc.select_node("//i[last()]").node().text().get(), "40000");
    }
    const document_memory_state after = document_memory_now();
    EXPECT_EQ(after.blocks, 0u);
    EXPECT_EQ(after.pages, 0u);
    EXPECT_GE(after.spare_blocks, 1u);
    pugi::xml_document small;
    ASSERT_TRUE(load_document(small, argument("<a/>"), pugi::parse_default, false));
    EXPECT_EQ(document_memory_now().spare_blocks, 0u);
    EXPECT_EQ(document_memory_now().blocks, 0u);
}

// The next large document takes the blocks over, as far as it needs them.
TEST(DocumentMemory, NextLargeDocumentTakesTheBlocksOver) {
    size_t blocks = 0;
    {
        pugi::xml_document doc;
        ASSERT_TRUE(load_document(doc, argument(large_document()), pugi::parse_default, false));
        blocks = document_memory_now().blocks;
        ASSERT_GE(blocks, 1u);
    }
    EXPECT_EQ(document_memory_now().spare_blocks, blocks);
    {
        pugi::xml_document doc;
        ASSERT_TRUE(load_document(doc, argument(large_document()), pugi::parse_default, false));
        const document_memory_state now = document_memory_now();
        EXPECT_EQ(now.blocks, blocks);
        EXPECT_EQ(now.spare_blocks, 0u);
        EXPECT_STREQ(doc.select_node("//i[last()]").node().text().get(), "40000");
    }
    {
        // A smaller one takes the first block, and the rest is freed.
        pugi::xml_document doc;
        ASSERT_TRUE(
            load_document(doc, argument(numbered_items(12000)), pugi::parse_default, false));
        const document_memory_state now = document_memory_now();
        EXPECT_EQ(now.blocks, 1u);
        EXPECT_EQ(now.spare_blocks, 0u);
    }
    pugi::xml_document small;
    ASSERT_TRUE(load_document(small, argument("<a/>"), pugi::parse_default, false));
    EXPECT_EQ(document_memory_now().spare_blocks, 0u);
}

// The line is a number of pages: a document that takes no more than that
// takes no block, whatever its size.
TEST(DocumentMemory, LineIsCountedInPages) {
    {
        const pages_before_blocks all_from_malloc(1000);
        pugi::xml_document doc;
        ASSERT_TRUE(load_document(doc, argument(large_document()), pugi::parse_default, false));
        EXPECT_EQ(document_memory_now().blocks, 0u);
    }
    {
        const pages_before_blocks from_the_second_page(1);
        pugi::xml_document doc;
        ASSERT_TRUE(load_document(doc, argument(numbered_items(1000)), pugi::parse_default, false));
        EXPECT_GE(document_memory_now().pages, 1u);
    }
    EXPECT_EQ(document_memory_now().blocks, 0u);
}

// One request over many documents (as -H runs it): each document's blocks
// are gone before the next is loaded.
TEST(DocumentMemory, ManyLargeDocumentsHoldOneAtATime) {
    scratch_dir dir("zelkin-memory");
    const std::string path = dir.write("large.xml", large_document());
    query_request request;
    request.action = ACTION_FULL_QUERY;
    request.query = "sum(//i)";
    const prepared_query prepared = prepare_query(request);
    for (int i = 0; i < 3; ++i) {
        document_source source;
        source.kind = source_kind::path;
        source.text = path.c_str();
        const answer got = answer_document(prepared, source);
        EXPECT_FALSE(got.error);
        EXPECT_EQ(got.text, "800020000.000000");  // 1 + 2 + ... + 40,000
        EXPECT_EQ(document_memory_now().blocks, 0u);
    }
}

// The same answers whichever way the pages came: all from malloc, all but
// the first from blocks, and the line as it is.
TEST(DocumentMemory, AnswersDoNotDependOnWherePagesCameFrom) {
    struct asked {
        source_kind kind;
        std::string query;
        int action;
        std::string text;  // the records, one after the other
        std::vector<size_t> ends;
        int count;
    };
    const std::string doc = large_document();
    const asked rows[] = {
        {source_kind::argument, "//i[last()]", ACTION_GET_TEXT, "40000", {5}, 0},
        {source_kind::stream, "//i[20000]", ACTION_GET_TEXT, "20000", {5}, 0},
        {source_kind::stdin_text, "//i", ACTION_COUNT, "40000", {5}, int(ITEMS)},
        {source_kind::argument, "//i[position() > 39998]", ACTION_LIST, "3999940000", {5, 10},
         0},
        {source_kind::stream, "/r/i[. = 12345]", ACTION_FULL_QUERY, "<i>12345</i>\n", {13}, 0},
    };
    for (size_t pages : {size_t(1000000), size_t(1), size_t(32)}) {
        const pages_before_blocks line(pages);
        for (const asked& row : rows) {
            SCOPED_TRACE(row.query + ", pages from malloc: " + std::to_string(pages));
            const answer got = ask(row.kind, doc, row.query, 0, row.action);
            EXPECT_FALSE(got.error) << got.text;
            EXPECT_EQ(got.text, row.text);
            EXPECT_EQ(got.ends, row.ends);
            EXPECT_EQ(got.count, row.count);
            EXPECT_EQ(document_memory_now().blocks, 0u);
        }
    }
}

// A block from malloc handed over to pugixml is still freed as malloc's,
// also when the pages around it come from blocks.
TEST(DocumentMemory, BlocksFromMallocStillGoBackToFree) {
    const pages_before_blocks from_the_first_page(0);
    for (source_kind kind : {source_kind::stream, source_kind::stdin_text}) {
        const answer got = ask(kind, "<a><b>x</b></a>", "//b", 0, ACTION_GET_TEXT);
        EXPECT_EQ(got.text, "x");
        EXPECT_EQ(document_memory_now().blocks, 0u);
    }
}

}  // namespace
