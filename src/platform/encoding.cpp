#include "platform/encoding.h"

#include <iconv.h>

#include <cerrno>

namespace vesk {

namespace {

// Runs one conversion; `lenient` replaces undecodable input by '?' instead of failing.
std::optional<std::string> convert(const char* to, const char* from, std::string_view in,
                                   bool lenient) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    std::string out;
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    bool ok = true;
    while (src_left > 0) {
        size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
        if (r != static_cast<size_t>(-1)) break;
        if (errno == E2BIG) {
            size_t used = out.size() - dst_left;
            out.resize(out.size() * 2);
            dst = out.data() + used;
            dst_left = out.size() - used;
        } else if (lenient && dst_left > 0) {
            // EILSEQ or EINVAL: skip one byte and mark it.
            *dst++ = '?';
            --dst_left;
            ++src;
            --src_left;
        } else {
            ok = false;
            break;
        }
    }
    iconv_close(cd);
    if (!ok) return std::nullopt;
    out.resize(out.size() - dst_left);
    return out;
}

}  // namespace

std::string cp932_to_utf8(std::string_view sjis) {
    auto r = convert("UTF-8", "CP932", sjis, true);
    return r ? *r : std::string();
}

std::optional<std::string> utf8_to_cp932(std::string_view utf8) {
    return convert("CP932", "UTF-8", utf8, false);
}

}  // namespace vesk
