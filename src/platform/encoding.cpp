/*
 * Converts between code page 932 and UTF-8 through iconv. One loop in convert grows its output on
 * demand and, by mode, either fails on or marks each byte it cannot take. is_cp932_text answers
 * from a table built once by feeding the decoder every single byte and every pair after a lead
 * byte, then walks the text one character at a time.
 */
#include "platform/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <bitset>
#include <cerrno>

#include "platform/sjis.h"

namespace vesk {

namespace {

// What a conversion does with a byte it cannot decode.
enum class Undecodable { fail, question_mark, escape };

std::optional<std::string> convert(const char* to, const char* from, std::string_view in,
                                   Undecodable undecodable) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    // This is only a first size: on E2BIG the buffer doubles and keeps the bytes already written.
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    const auto grow = [&] {
        const size_t used = out.size() - dst_left;
        out.resize(out.size() * 2);
        dst = out.data() + used;
        dst_left = out.size() - used;
    };
    bool ok = true;
    while (src_left > 0) {
        size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        // Any result but -1 means the whole input converted.
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            grow();
            continue;
        }
        if (undecodable == Undecodable::fail) {
            ok = false;
            break;
        }
        // EILSEQ or EINVAL: skip one byte and mark it.
        constexpr char kHex[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(*src);
        // Byte 0xA0 becomes \xA0: 0xA0 >> 4 = 10 picks 'A', and 0xA0 & 15 = 0 picks '0'.
        const char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        const std::string_view mark =
            undecodable == Undecodable::escape ? std::string_view(escaped, 4) : "?";
        // Doubling a buffer of at least 16 bytes leaves at least 16 free, so one grow always fits
        // a mark of at most four bytes.
        if (dst_left < mark.size()) grow();
        dst = std::copy(mark.begin(), mark.end(), dst);
        dst_left -= mark.size();
        ++src;
        --src_left;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    // Trims the unwritten tail, leaving exactly the converted bytes.
    out.resize(out.size() - dst_left);
    return out;
}

}  // namespace

std::string cp932_to_utf8(std::string_view sjis) {
    auto r = convert("UTF-8", "CP932", sjis, Undecodable::question_mark);
    // In this mode nullopt comes only from a decoder that cannot be opened, which yields an empty
    // string.
    return r ? *r : std::string();
}

std::string cp932_to_utf8_escaped(std::string_view sjis) {
    auto r = convert("UTF-8", "CP932", sjis, Undecodable::escape);
    return r ? *r : std::string();
}

std::optional<std::string> utf8_to_cp932(std::string_view utf8) {
    return convert("CP932", "UTF-8", utf8, Undecodable::fail);
}

namespace {

// The characters the code page 932 decoder takes: single bytes, and pairs indexed by lead
// byte * 256 + second byte. Asked of the decoder once, so a check of every source line costs
// a table look-up a character instead of a conversion.
struct Cp932Characters {
    std::bitset<256> single;
    std::bitset<65536> pair;
};

Cp932Characters ask_the_decoder() {
    Cp932Characters t;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    // Without a decoder both sets stay empty, so is_cp932_text then refuses every non-empty text.
    if (cd == reinterpret_cast<iconv_t>(-1)) return t;
    const auto decodes = [cd](const char* bytes, size_t n) {
        char out[16];
        char* src = const_cast<char*>(bytes);
        char* dst = out;
        size_t src_left = n, dst_left = sizeof out;
        const bool ok =
            iconv(cd, &src, &src_left, &dst, &dst_left) != static_cast<size_t>(-1) && src_left == 0;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a refused byte leaves no state behind
        return ok;
    };
    for (int b = 0; b < 256; ++b) {
        const char one[1] = {static_cast<char>(b)};
        t.single[static_cast<size_t>(b)] = decodes(one, 1);
        if (!is_lead_byte(static_cast<unsigned char>(b))) continue;
        for (int second = 0; second < 256; ++second) {
            const char two[2] = {static_cast<char>(b), static_cast<char>(second)};
            t.pair[static_cast<size_t>(b * 256 + second)] = decodes(two, 2);
        }
    }
    iconv_close(cd);
    return t;
}

}  // namespace

bool is_cp932_text(std::string_view text) {
    // Built on first use and kept for the process, so each character is one lookup; for example,
    // lead 0x81 followed by 0x40 reads bit 0x8140 = 33088.
    static const Cp932Characters table = ask_the_decoder();
    const size_t n = text.size();
    for (size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (is_lead_byte(c)) {
            // A lead byte at the very end, or a pair the decoder refused, makes the check false;
            // an empty text is true.
            if (i + 1 == n || !table.pair[c * 256u + static_cast<unsigned char>(text[i + 1])])
                return false;
            i += 2;
        } else if (table.single[c]) {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace vesk
