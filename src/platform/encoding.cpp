#include "platform/encoding.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace vesk {

namespace {

// What a conversion does with a byte it cannot decode.
enum class Undecodable { fail, question_mark, escape };

std::optional<std::string> convert(const char* to, const char* from, std::string_view in,
                                   Undecodable undecodable) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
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
        const char escaped[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        const std::string_view mark =
            undecodable == Undecodable::escape ? std::string_view(escaped, 4) : "?";
        if (dst_left < mark.size()) grow();
        dst = std::copy(mark.begin(), mark.end(), dst);
        dst_left -= mark.size();
        ++src;
        --src_left;
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - dst_left);
    return out;
}

}  // namespace

std::string cp932_to_utf8(std::string_view sjis) {
    auto r = convert("UTF-8", "CP932", sjis, Undecodable::question_mark);
    return r ? *r : std::string();
}

std::string cp932_to_utf8_escaped(std::string_view sjis) {
    auto r = convert("UTF-8", "CP932", sjis, Undecodable::escape);
    return r ? *r : std::string();
}

std::optional<std::string> utf8_to_cp932(std::string_view utf8) {
    return convert("CP932", "UTF-8", utf8, Undecodable::fail);
}

bool is_cp932_text(std::string_view text) {
    return convert("UTF-8", "CP932", text, Undecodable::fail).has_value();
}

}  // namespace vesk
