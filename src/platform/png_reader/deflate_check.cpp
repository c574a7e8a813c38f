#include "platform/png_reader/deflate_check.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace vesk {

namespace {

// A table entry: the bits a symbol takes with its extra bits (bits 0-4; 0 marks a codeword
// longer than the table, decoded bit by bit) and its kind (bits 5-6). The precode's entries
// hold the symbol in place of the kind.
enum Kind : uint16_t { kLiteral = 0, kLength = 1, kEnd = 2, kBad = 3 };

constexpr uint16_t entry(unsigned bits, unsigned kind_or_symbol) {
    return static_cast<uint16_t>(bits | kind_or_symbol << 5);
}

constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

uint16_t literal_entry(int symbol, int length) {
    if (symbol < 256) return entry(length, kLiteral);
    if (symbol == 256) return entry(length, kEnd);
    if (symbol < 286) return entry(length + kLengthExtra[symbol - 257], kLength);
    return entry(length, kBad);  // 286 and 287, in the fixed code only
}

uint16_t distance_entry(int symbol, int length) {
    if (symbol < 30) return entry(length + kDistanceExtra[symbol], kLiteral);
    return entry(length, kBad);  // 30 and 31, in the fixed code only
}

uint16_t precode_entry(int symbol, int length) {
    return entry(length, symbol);
}

// A canonical Huffman code: a table on the stream's next Root bits, and the counts and
// sorted symbols that decode the codewords longer than that.
template <int Root, int Symbols>
struct Code {
    static constexpr uint64_t kMask = (1u << Root) - 1;
    uint16_t table[1 << Root];
    uint16_t count[16];
    uint16_t sorted[Symbols];
    uint16_t info[Symbols];  // each symbol's entry

    // False for a set of lengths zlib refuses: over-subscribed, or incomplete but for the
    // two it takes where `lone` (a distance or literal code): no codeword at all, or a single
    // one of one bit. Their missing codewords decode as bad.
    bool build(const uint8_t* lengths, int n, uint16_t (*describe)(int, int), bool lone) {
        std::fill(std::begin(count), std::end(count), uint16_t{0});
        for (int s = 0; s < n; ++s)
            ++count[lengths[s]];
        count[0] = 0;
        int left = 1;
        int longest = 0;
        for (int len = 1; len <= 15; ++len) {
            left = (left << 1) - count[len];
            if (left < 0) return false;
            if (count[len] != 0) longest = len;
        }
        if (left != 0 && !(lone && longest <= 1)) return false;
        uint16_t offset[16] = {};
        for (int len = 1; len < 15; ++len)
            offset[len + 1] = static_cast<uint16_t>(offset[len] + count[len]);
        for (int s = 0; s < n; ++s)
            if (lengths[s] != 0) sorted[offset[lengths[s]]++] = static_cast<uint16_t>(s);
        std::fill(std::begin(table), std::end(table), left != 0 ? entry(1, kBad) : uint16_t{0});
        unsigned code = 0;
        int index = 0;
        for (int len = 1; len <= 15; ++len, code <<= 1) {
            for (int k = 0; k < count[len]; ++k, ++code) {
                const int symbol = sorted[index++];
                info[symbol] = describe(symbol, len);
                if (len > Root) continue;
                unsigned reversed = 0;  // the stream sends a codeword's highest bit first
                for (int b = 0; b < len; ++b)
                    reversed |= (code >> b & 1) << (len - 1 - b);
                for (unsigned r = reversed; r < (1u << Root); r += 1u << len)
                    table[r] = info[symbol];
            }
        }
        return true;
    }

    // Literals are most of a picture's symbols, and the walk needs no symbol's value: an
    // entry whose literal the table's bits show followed by more literals skips them all.
    void merge_literals() {
        for (unsigned i = 0; i < (1u << Root); ++i) {
            const uint16_t first = table[i];
            if (first == 0 || first >> 5 != kLiteral) continue;
            const unsigned used = first & 31;
            const uint16_t next = table[i >> used];  // already merged where i >> used < i
            if (next != 0 && next >> 5 == kLiteral && (next & 31) <= Root - used)
                table[i] = entry(used + (next & 31), kLiteral);
        }
    }

    // The entry of the symbol at the front of `bits`.
    uint16_t decode(uint64_t bits) const {
        const uint16_t e = table[bits & kMask];
        return e != 0 ? e : decode_long(bits);
    }

    uint16_t decode_long(uint64_t bits) const {
        int code = 0, first = 0, index = 0;
        for (int len = 1; len <= 15; ++len, bits >>= 1) {
            code |= static_cast<int>(bits & 1);
            if (code - first < count[len]) return info[sorted[index + code - first]];
            index += count[len];
            first = (first + count[len]) << 1;
            code <<= 1;
        }
        return entry(1, kBad);  // not reached: a code with long codewords is complete
    }
};

using LiteralCode = Code<12, 288>;
using DistanceCode = Code<8, 32>;

// The stream's bits, lowest first, at least 56 of them in the buffer after a refill.
class Bits {
  public:
    Bits(const uint8_t* code, size_t size) : code_(code), size_(size) {}

    // False once it has read well past the stream's end (zeros there), lest a walk that
    // never meets an end of block go on for ever.
    bool refill() {
        if (size_ - std::min(pos_, size_) >= 8) {
            uint64_t word;
            std::memcpy(&word, code_ + pos_, 8);
            buffer_ |= word << count_;
            pos_ += (63 - count_) >> 3;
            count_ |= 56;
            return true;
        }
        for (; count_ <= 56; count_ += 8, ++pos_)
            buffer_ |= uint64_t{pos_ < size_ ? code_[pos_] : uint8_t{0}} << count_;
        return pos_ <= size_ + 16;
    }
    uint64_t peek() const { return buffer_; }
    void skip(unsigned n) {
        buffer_ >>= n;
        count_ -= n;
    }
    unsigned take(unsigned n) {
        const unsigned v = static_cast<unsigned>(buffer_ & ((uint64_t{1} << n) - 1));
        skip(n);
        return v;
    }
    void to_byte() { skip(count_ & 7); }
    // Past `n` whole bytes (at a byte's start); false when they are not there.
    bool skip_bytes(size_t n) {
        const size_t at = pos_ - count_ / 8;
        if (at > size_ || size_ - at < n) return false;
        pos_ = at + n;
        buffer_ = 0;
        count_ = 0;
        return true;
    }
    bool overran() const { return pos_ * 8 - count_ > size_ * 8; }

  private:
    const uint8_t* code_;
    size_t size_;
    size_t pos_ = 0;  // bytes loaded into the buffer
    uint64_t buffer_ = 0;
    unsigned count_ = 0;
};

bool stored_block(Bits& bits) {
    bits.to_byte();
    if (!bits.refill()) return false;
    const unsigned length = bits.take(16);
    const unsigned inverse = bits.take(16);
    return (length ^ inverse) == 0xFFFF && bits.skip_bytes(length);
}

bool dynamic_header(Bits& bits, LiteralCode& literals, DistanceCode& distances) {
    if (!bits.refill()) return false;
    const int literal_count = static_cast<int>(bits.take(5)) + 257;
    const int distance_count = static_cast<int>(bits.take(5)) + 1;
    const int precode_count = static_cast<int>(bits.take(4)) + 4;
    if (literal_count > 286 || distance_count > 30) return false;
    static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                           11, 4,  12, 3, 13, 2, 14, 1, 15};
    uint8_t precode_lengths[19] = {};
    for (int i = 0; i < precode_count; ++i) {
        if (!bits.refill()) return false;
        precode_lengths[kOrder[i]] = static_cast<uint8_t>(bits.take(3));
    }
    Code<7, 19> precode;
    if (!precode.build(precode_lengths, 19, precode_entry, false)) return false;
    uint8_t lengths[286 + 30] = {};
    const int total = literal_count + distance_count;
    for (int i = 0; i < total;) {
        if (!bits.refill()) return false;
        const uint16_t e = precode.decode(bits.peek());
        bits.skip(e & 31);
        const int symbol = e >> 5;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t value = 0;
        int repeat;
        if (symbol == 16) {
            if (i == 0) return false;
            value = lengths[i - 1];
            repeat = 3 + static_cast<int>(bits.take(2));
        } else if (symbol == 17) {
            repeat = 3 + static_cast<int>(bits.take(3));
        } else {
            repeat = 11 + static_cast<int>(bits.take(7));
        }
        if (repeat > total - i) return false;
        std::fill_n(lengths + i, repeat, value);
        i += repeat;
    }
    if (lengths[256] == 0 || !literals.build(lengths, literal_count, literal_entry, true) ||
        !distances.build(lengths + literal_count, distance_count, distance_entry, true))
        return false;
    literals.merge_literals();
    return true;
}

// The symbols of one block up to its end; false at a bad one. Literals and lengths come in
// no order a branch predicts, so the distance after each symbol is looked up either way and
// its bits skipped only after a length.
bool block_symbols(Bits& stream, const LiteralCode& literals, const DistanceCode& distances) {
    Bits bits = stream;  // a copy the compiler keeps in registers
    for (;;) {
        if (!bits.refill()) return false;
        uint64_t buffer = bits.peek();
        const uint16_t e = literals.decode(buffer);
        const unsigned kind = e >> 5;
        if (kind > kLength) {
            bits.skip(e & 31);
            stream = bits;
            return kind == kEnd;
        }
        buffer >>= e & 31;
        uint16_t d = distances.table[buffer & DistanceCode::kMask];
        const unsigned length = kind;  // 1 after a length, else 0; no branch on it
        if ((static_cast<unsigned>(d == 0) | static_cast<unsigned>(d >> 5 == kBad)) & length) {
            d = distances.decode_long(buffer);
            if (d >> 5 == kBad) return false;
        }
        bits.skip((e & 31) + (d & 31 & (0u - length)));
    }
}

struct FixedCodes {
    LiteralCode literals;
    DistanceCode distances;
    FixedCodes() {
        uint8_t lengths[288];
        std::fill(lengths, lengths + 144, 8);
        std::fill(lengths + 144, lengths + 256, 9);
        std::fill(lengths + 256, lengths + 280, 7);
        std::fill(lengths + 280, lengths + 288, 8);
        literals.build(lengths, 288, literal_entry, false);
        literals.merge_literals();
        std::fill(lengths, lengths + 32, 5);
        distances.build(lengths, 32, distance_entry, false);
    }
};

}  // namespace

bool deflate_stream_is_strict(const uint8_t* code, size_t size) {
    static const FixedCodes fixed;
    LiteralCode literals;
    DistanceCode distances;
    Bits bits(code, size);
    for (bool last = false; !last;) {
        if (!bits.refill()) return false;
        last = bits.take(1) != 0;
        switch (bits.take(2)) {
            case 0:
                if (!stored_block(bits)) return false;
                break;
            case 1:
                if (!block_symbols(bits, fixed.literals, fixed.distances)) return false;
                break;
            case 2:
                if (!dynamic_header(bits, literals, distances) ||
                    !block_symbols(bits, literals, distances))
                    return false;
                break;
            default:
                return false;
        }
    }
    return !bits.overran();
}

}  // namespace vesk
