// PNG files for the PNG reader's tests and its fuzz target: written by libpng in every form,
// decoded by libpng as the oracle, and crafted around DEFLATE streams zlib refuses.
#pragma once

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace vesk::test {

// Appends a PNG chunk: its length, type, data and check sum.
inline void put_png_chunk(std::vector<uint8_t>& b, const char* type,
                          const std::vector<uint8_t>& data) {
    auto put_be32 = [&](uint32_t v) {
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<uint8_t>(v >> shift));
    };
    put_be32(static_cast<uint32_t>(data.size()));
    const size_t start = b.size();
    b.insert(b.end(), type, type + 4);
    b.insert(b.end(), data.begin(), data.end());
    put_be32(static_cast<uint32_t>(crc32(0, &b[start], static_cast<uInt>(b.size() - start))));
}

// How a test picture is written with libpng's own writer.
struct PngForm {
    const char* name;
    int color_type = PNG_COLOR_TYPE_RGB_ALPHA;
    int bit_depth = 8;
    int filters = PNG_ALL_FILTERS;
    int interlace = PNG_INTERLACE_NONE;
    size_t idat_size = 8192;  // a new IDAT chunk every this many bytes of code
    bool notes = false;       // tEXt, tIME, pHYs, bKGD
    int srgb = 0;             // 1: an sRGB chunk, 2: gAMA of 1/2.2, 3: gAMA of 1/1.8
    bool transparency = false;
    int window_bits = 15;  // zlib's window, 8 (256 bytes) to 15 (32 KiB)
    // The rows' samples (palette indices in a palette picture), in place of the gradient.
    const std::vector<uint16_t>* samples = nullptr;
};

inline std::vector<uint8_t> write_png(const PngForm& f, int width, int height) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* o = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(p));
            o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, f.bit_depth, f.color_type, f.interlace,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, f.filters);
    png_set_compression_buffer_size(png, f.idat_size);
    png_set_compression_window_bits(png, f.window_bits);
    png_color palette[4] = {{10, 20, 30}, {200, 100, 50}, {0, 255, 128}, {255, 255, 255}};
    if (f.color_type == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 4);
    if (f.transparency) {
        png_byte alphas[2] = {0, 128};
        png_color_16 key{};
        key.red = key.gray = 7;
        png_set_tRNS(png, info, alphas, 2, &key);
    }
    if (f.srgb == 1) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    if (f.srgb == 2) png_set_gAMA_fixed(png, info, 45455);
    if (f.srgb == 3) png_set_gAMA_fixed(png, info, 55556);
    if (f.notes) {
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Comment");
        text.text = const_cast<char*>("a note");
        png_set_text(png, info, &text, 1);
        png_time when{2026, 12, 13, 7, 0, 0};
        png_set_tIME(png, info, &when);
        png_set_pHYs(png, info, 2835, 2835, PNG_RESOLUTION_METER);
        png_color_16 back{};
        back.red = back.green = back.blue = back.gray = 1;
        png_set_bKGD(png, info, &back);
    }
    png_write_info(png, info);
    if (f.bit_depth == 16) png_set_swap(png);
    const int channels = png_get_channels(png, info);
    const int bytes = f.bit_depth / 8;
    std::vector<uint8_t> row(static_cast<size_t>(width) * channels * bytes);
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < height; ++y) {
            if (f.samples != nullptr) {  // 8 or 16 bits a sample
                const size_t per_row = row.size() / bytes;
                for (size_t i = 0; i < per_row; ++i) {
                    const uint16_t v = (*f.samples)[per_row * y + i];
                    row[i * bytes] = static_cast<uint8_t>(v);  // 16 bits: low byte first
                    if (bytes == 2) row[i * 2 + 1] = static_cast<uint8_t>(v >> 8);
                }
            } else {
                // Gradients under a little noise, so that every filter wins somewhere.
                for (size_t i = 0; i < row.size(); ++i)
                    row[i] = static_cast<uint8_t>(f.color_type == PNG_COLOR_TYPE_PALETTE
                                                      ? (i + y) % 4
                                                      : i * 3 + y * 5 + ((i * 7919 + y * 31) % 11));
            }
            png_write_row(png, row.data());
        }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// What libpng itself makes of a file: B, G, R, A pixels, or nothing when it refuses it; 16-bit
// samples without a gamma chunk taken as they stand, as the reader takes them.
inline std::vector<uint8_t> libpng_pixels(const uint8_t* file, size_t size) {
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, file, size)) return {};
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;  // as the reader asks: no gamma the file lacks
    png.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) return {};
    return pixels;
}

inline std::vector<uint8_t> libpng_pixels(const std::vector<uint8_t>& file) {
    return libpng_pixels(file.data(), file.size());
}

// DEFLATE streams that libdeflate inflates and zlib refuses, and two that both take.
enum class DeflateForm {
    fixed,                // a fixed-code block, nothing odd in it
    dynamic,              // a dynamic-code block, nothing odd in it
    length_286,           // length symbol 286 in a fixed-code block
    length_287,           // length symbol 287
    distance_30,          // distance symbol 30 in a fixed-code block
    distance_31,          // distance symbol 31
    too_many_lengths,     // a dynamic header declaring 287 length codes
    too_many_distances,   // and one declaring 31 distance codes
    repeat_past_end,      // a code-length repeat running past the last code
    lone_code_sent_as_1,  // a distance code of one symbol, sent as the codeword 1
};

struct CraftedStream {
    const char* what;
    DeflateForm form;
    bool zlib_takes;
};

inline constexpr CraftedStream kCraftedStreams[] = {
    {"fixed code", DeflateForm::fixed, true},
    {"dynamic code", DeflateForm::dynamic, true},
    {"length symbol 286", DeflateForm::length_286, false},
    {"length symbol 287", DeflateForm::length_287, false},
    {"distance symbol 30", DeflateForm::distance_30, false},
    {"distance symbol 31", DeflateForm::distance_31, false},
    {"287 length codes", DeflateForm::too_many_lengths, false},
    {"31 distance codes", DeflateForm::too_many_distances, false},
    {"a repeat past the last code", DeflateForm::repeat_past_end, false},
    {"a one-symbol code sent as codeword 1", DeflateForm::lone_code_sent_as_1, false},
};

// The crafted pictures: 200 x 100 RGB, black, their rows one zlib stream of one block of the
// given form.
constexpr int kCraftedWidth = 200;
constexpr int kCraftedHeight = 100;

inline std::vector<uint8_t> crafted_zlib_stream(DeflateForm form) {
    std::vector<uint8_t> out = {0x78, 0x01};
    uint64_t acc = 0;
    int held = 0;
    auto put = [&](uint32_t v, int bits) {
        acc |= uint64_t{v} << held;
        for (held += bits; held >= 8; held -= 8, acc >>= 8)
            out.push_back(static_cast<uint8_t>(acc));
    };
    auto to_byte = [&] {
        if (held > 0) put(0, 8 - held);
    };
    // Canonical codewords from lengths, written highest bit first.
    auto codewords = [](const std::vector<uint8_t>& lengths) {
        std::vector<uint32_t> codes(lengths.size());
        uint32_t code = 0;
        for (int len = 1; len <= 15; ++len, code <<= 1)
            for (size_t s = 0; s < lengths.size(); ++s)
                if (lengths[s] == len) codes[s] = code++;
        return codes;
    };
    auto put_code = [&](const std::vector<uint8_t>& lengths, const std::vector<uint32_t>& codes,
                        size_t symbol) {
        for (int b = lengths[symbol] - 1; b >= 0; --b)
            put(codes[symbol] >> b & 1, 1);
    };

    const size_t total = size_t{kCraftedHeight} * (kCraftedWidth * 3 + 1);
    const bool fixed = form == DeflateForm::fixed || form == DeflateForm::length_286 ||
                       form == DeflateForm::length_287 || form == DeflateForm::distance_30 ||
                       form == DeflateForm::distance_31;
    std::vector<uint8_t> literal_lengths(fixed ? 288 : 286, 0);
    std::vector<uint8_t> distance_lengths(fixed ? 32 : 2, 0);
    if (fixed) {
        for (size_t s = 0; s < 288; ++s)
            literal_lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
        distance_lengths.assign(32, 5);
    } else {
        literal_lengths[0] = 1;  // the zero byte, the end, length 258
        literal_lengths[256] = 2;
        literal_lengths[285] = 2;
        distance_lengths = {1, 1};  // distances 1 and 2
        if (form == DeflateForm::too_many_lengths) literal_lengths.push_back(0);
        if (form == DeflateForm::too_many_distances) distance_lengths.resize(31, 0);
        if (form == DeflateForm::lone_code_sent_as_1) distance_lengths = {1};
        if (form == DeflateForm::repeat_past_end) distance_lengths.resize(30, 0);
    }
    const std::vector<uint32_t> literal_codes = codewords(literal_lengths);
    const std::vector<uint32_t> distance_codes = codewords(distance_lengths);

    put(1, 1);  // the last block
    put(fixed ? 1 : 2, 2);
    if (!fixed) {
        put(static_cast<uint32_t>(literal_lengths.size() - 257), 5);
        put(static_cast<uint32_t>(distance_lengths.size() - 1), 5);
        // Code-length symbols 0, 1, 2 and 18 (a run of zeros), two bits each.
        const std::vector<uint8_t> pre_lengths = {2, 2, 2, 0, 0, 0, 0, 0, 0, 0,
                                                  0, 0, 0, 0, 0, 0, 0, 0, 2};
        static constexpr uint8_t kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                               11, 4,  12, 3, 13, 2, 14, 1, 15};
        put(18 - 4, 4);
        for (int i = 0; i < 18; ++i)
            put(pre_lengths[kOrder[i]], 3);
        const std::vector<uint32_t> pre_codes = codewords(pre_lengths);
        std::vector<uint8_t> lengths = literal_lengths;
        lengths.insert(lengths.end(), distance_lengths.begin(), distance_lengths.end());
        for (size_t i = 0; i < lengths.size();) {
            size_t run = 0;
            while (i + run < lengths.size() && lengths[i + run] == 0 && run < 138)
                ++run;
            if (run >= 11) {
                // The last run, where asked, reaches 11 codes past the end.
                const bool past = form == DeflateForm::repeat_past_end && i + run == lengths.size();
                put_code(pre_lengths, pre_codes, 18);
                put(static_cast<uint32_t>(run - (past ? 0 : 11)), 7);
                i += run;
            } else {
                put_code(pre_lengths, pre_codes, lengths[i++]);
            }
        }
    }
    auto put_copy = [&](size_t length_symbol, size_t distance_symbol) {
        put_code(literal_lengths, literal_codes, length_symbol);
        put_code(distance_lengths, distance_codes, distance_symbol);
    };
    // A zero, then copies of 258 bytes one back: the far distances need data behind them.
    put_code(literal_lengths, literal_codes, 0);
    size_t made = 1;
    for (; made < 50000; made += 258)
        put_copy(285, 0);
    switch (form) {
        case DeflateForm::length_286:
        case DeflateForm::length_287:  // libdeflate copies 258 bytes
            put_copy(form == DeflateForm::length_286 ? 286 : 287, 0);
            made += 258;
            break;
        case DeflateForm::distance_30:
        case DeflateForm::distance_31:  // 3 bytes from far back
            put_copy(257, form == DeflateForm::distance_30 ? 30 : 31);
            put(0, 13);  // as many extra bits as libdeflate reads there
            made += 3;
            break;
        case DeflateForm::lone_code_sent_as_1:  // libdeflate reads it as the codeword 0
            put_code(literal_lengths, literal_codes, 285);
            put(1, 1);
            made += 258;
            break;
        default:
            break;
    }
    for (; total - made >= 258; made += 258)
        put_copy(285, 0);
    for (; made < total; ++made)
        put_code(literal_lengths, literal_codes, 0);
    put_code(literal_lengths, literal_codes, 256);
    to_byte();
    const std::vector<uint8_t> rows(total, 0);
    const uint32_t check = static_cast<uint32_t>(adler32(1, rows.data(), static_cast<uInt>(total)));
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(check >> shift));
    return out;
}

// A picture whose one IDAT is `zlib_stream`, its header as the crafted streams want.
inline std::vector<uint8_t> png_around(const std::vector<uint8_t>& zlib_stream) {
    std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const std::vector<uint8_t> header = {0, 0, 0, kCraftedWidth, 0, 0, 0, kCraftedHeight, 8, 2,
                                         0, 0, 0};
    put_png_chunk(file, "IHDR", header);
    put_png_chunk(file, "IDAT", zlib_stream);
    put_png_chunk(file, "IEND", {});
    return file;
}

}  // namespace vesk::test
