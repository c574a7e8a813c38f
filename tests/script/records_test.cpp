/*
 * Checks three pieces of the record layer of compiled scripts. read_script_record walks a small
 * code buffer and refuses any record that would not lie wholly inside it. The compiled header
 * round-trips through write and read with a fixed 16-byte layout. CodeReader reads little-endian
 * values and raises an overrun flag when a read runs past its data.
 */
#include "script/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vesk {
namespace {

TEST(Records, ReadsRecordHeadersAndRefusesOnesThatLeaveTheCode) {
    // Label record, text record, END, closing byte.
    const std::vector<uint8_t> code = {0x00, 0x00, 0x02, 0x07, 0x00, 0x01, 0x00, 0x03,
                                       0x01, 0x00, 0x00, 0x02, 0x00, 0x01, 0x1F, 0x00};
    const int32_t size = static_cast<int32_t>(code.size());
    ScriptRecord r;
    ASSERT_TRUE(read_script_record(code.data(), size, 0, r));
    EXPECT_EQ(r.kind, KIND_LABEL);
    EXPECT_EQ(r.next(), 5);
    ASSERT_TRUE(read_script_record(code.data(), size, 5, r));
    EXPECT_EQ(r.source_line, 1);
    EXPECT_EQ(r.kind, KIND_TEXT);
    EXPECT_EQ(r.operands(), 9);
    ASSERT_TRUE(read_script_record(code.data(), size, 11, r));
    EXPECT_EQ(r.kind, OP_RETURN);
    EXPECT_EQ(r.next(), size - 1);
    // The closing byte, positions outside, a body that runs past the end, a body of 0.
    EXPECT_FALSE(read_script_record(code.data(), size, size - 1, r));
    EXPECT_FALSE(read_script_record(code.data(), size, -1, r));
    // With the size cut to 10, the text record at 5, whose next record starts at 11, runs past the
    // end and is refused.
    EXPECT_FALSE(read_script_record(code.data(), 10, 5, r));
    const std::vector<uint8_t> empty_body = {0x00, 0x00, 0x00, 0x10, 0x00};
    // A record whose header promises a body of length 0 is refused, even though its bytes are
    // present.
    EXPECT_FALSE(read_script_record(empty_body.data(), 5, 0, r));
}

TEST(Records, HeaderRoundTripAndReaderStopsAtItsEnd) {
    CompiledScriptHeader h{26, 20, 1, 1, 2};
    uint8_t bytes[COMPILED_HEADER_SIZE];
    write_compiled_header(h, bytes);
    // 26 and 20 are written as four little-endian bytes each, followed by the smaller fields.
    const uint8_t expect[COMPILED_HEADER_SIZE] = {0x1A, 0, 0, 0, 0x14, 0, 0, 0,
                                                  1,    0, 1, 0, 2,    0, 0, 0};
    EXPECT_EQ(0, memcmp(bytes, expect, sizeof bytes));
    CompiledScriptHeader back;
    ASSERT_TRUE(read_compiled_header(bytes, sizeof bytes, back));
    EXPECT_EQ(back.code_size, 20u);
    EXPECT_EQ(back.label_count, 1);
    // One byte short of COMPILED_HEADER_SIZE is enough for the read to refuse.
    EXPECT_FALSE(read_compiled_header(bytes, 15, back));

    const uint8_t ops[] = {0x34, 0x12, 0xFF, 0xFF, 0x01};
    CodeReader in{ops, 5, 0};
    EXPECT_EQ(in.u16(), 0x1234);
    EXPECT_EQ(in.i16(), -1);
    EXPECT_FALSE(in.overrun);
    // Only one byte remains at pos 4, so i32 returns 0, sets overrun, and leaves pos where it was.
    EXPECT_EQ(in.i32(), 0);
    EXPECT_TRUE(in.overrun);
    EXPECT_EQ(in.pos, 4);
}

}  // namespace
}  // namespace vesk
