// A walk over a DEFLATE stream's blocks that tells whether zlib takes every block header and
// every symbol in it. libdeflate, which the PNG fast path inflates with, takes some that zlib
// (and so libpng) refuses: length symbols 286 and 287, distance symbols 30 and 31, headers
// with more than 286 length or 30 distance codes, a code-length repeat past the end,
// incomplete codes. Their verdicts agree on a stream the walk vouches for.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

// True when every block of the raw DEFLATE stream `code` is one zlib reads as libdeflate
// does: stored lengths that match, Huffman headers within bounds with complete codes, and no
// symbol outside the alphabets. False at the first block it cannot vouch for, and when the
// stream ends before its last block does. Distances, output size and check sum are not
// looked at: libdeflate refuses what is wrong there as zlib does.
bool deflate_stream_is_strict(const uint8_t* code, size_t size);

}  // namespace vesk
