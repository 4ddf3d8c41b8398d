// The bytes that expat is given of a document read by record: the document's
// own, but with every byte of anything that is no XML character in UTF-8 (a
// control character, a byte that begins or continues no sequence, a
// surrogate, U+FFFE, U+FFFF), and every '&' that begins no reference,
// replaced by a letter. pugixml reads such bytes as they come, where expat
// would refuse the document; only markup matters to expat here, and the
// records' bytes are taken as they came.
#ifndef ZELKIN_LOAD_EXPAT_BYTES_H
#define ZELKIN_LOAD_EXPAT_BYTES_H

#include <cstddef>
#include <string>

// Of `n` bytes at `in`: how many bytes expat is given now; the rest, the
// start of a sequence or of a reference that the next block may complete,
// waits for it, unless `final`. When some byte is replaced, `changed` is set and `out`
// holds the `n` bytes as expat is given them; else `in` is given as it is.
size_t bytes_for_expat(const char* in, size_t n, bool final, std::string& out, bool& changed);

// The same, a character at a time: what bytes_for_expat does where its
// quick look finds something to replace, or a block that ends in the
// middle of a sequence, and what it is held against.
size_t bytes_for_expat_one_by_one(const char* in, size_t n, bool final, std::string& out,
                                  bool& changed);

#endif
