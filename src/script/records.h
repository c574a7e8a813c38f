// The compiled script layout, shared by the compiler that writes it and the run time that
// reads it: the entry header, the records of the code, the record kinds, operand codes and
// the expression byte code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vesk {

// ---- Compiled script entry ----
//
// offset 0  uint32 rest size (entry size - 16)
//        4  uint32 code size C (records and the closing 0 byte)
//        8  uint16 string count S
//       10  uint16 label count N
//       12  uint16 source line count
//       14  2 bytes reserved (0)
//       16  C bytes of code, then N uint16 label offsets, then S zero-ended pool texts,
//           then N zero-ended label names.

constexpr int COMPILED_HEADER_SIZE = 16;
constexpr int SCRIPT_SLOT_COUNT = 4;
constexpr int MAX_SCRIPT_CODE = 60000;
constexpr int MAX_LABELS = 256;

struct CompiledScriptHeader {
    uint32_t rest_size = 0;
    uint32_t code_size = 0;
    uint16_t string_count = 0;
    uint16_t label_count = 0;
    uint16_t source_line_count = 0;
};

// Decodes the 16-byte header; false when fewer than 16 bytes are given.
bool read_compiled_header(const uint8_t* data, size_t size, CompiledScriptHeader& out);
// Encodes the 16-byte header (reserved bytes 0) into `out`.
void write_compiled_header(const CompiledScriptHeader& header, uint8_t out[COMPILED_HEADER_SIZE]);

// ---- Records ----
//
// offset 0 uint16 source line, 2 uint8 body length L (1-255: kind and operands),
// 3 uint8 kind, 4 the L - 1 operand bytes. The next record begins at position + 3 + L.

constexpr int RECORD_HEADER_SIZE = 3;  // source line and body length

enum RecordKind : uint8_t {
    // Line kinds.
    KIND_END = 0,
    KIND_TEXT = 1,
    KIND_COMMENT = 2,
    KIND_BLANK = 3,
    KIND_CLICK_WAIT = 4,
    KIND_KEEP_PAGE_WAIT = 5,
    KIND_STATEMENT = 6,
    KIND_LABEL = 7,
    KIND_BLOCK_OPEN = 8,
    KIND_BLOCK_CLOSE = 9,
    KIND_CHOICE_ITEM = 10,
    KIND_UNUSED_11 = 11,
    KIND_SPEAKER_VAR = 12,
    KIND_SPEAKER_NAME = 13,
    KIND_UNKNOWN_COMMAND = 14,
    KIND_UNUSED_15 = 15,

    // Command opcodes.
    OP_BG = 16,  // BG, GRA
    OP_BGKEEP = 17,
    OP_SPR = 18,
    OP_CLEAR = 19,  // CLRS, CLRB
    OP_CV = 20,
    OP_SE = 21,
    OP_SELOOP = 22,
    OP_SEOFF = 23,
    OP_XFADE = 24,
    OP_MUSIC = 25,
    OP_JUMP = 26,  // JMP (byte 0), CHAIN (byte 1)
    OP_CALL = 27,
    OP_GO = 28,
    OP_IF = 29,
    OP_ELSE = 30,
    OP_RETURN = 31,  // END, RETURN
    OP_STOP = 32,
    OP_SELECT = 33,
    OP_CLICKMAP = 34,
    OP_SHAKE = 35,
    OP_WIN_OPEN = 36,
    OP_WIN_CLOSE = 37,
    OP_SLEEP = 38,
    OP_UNTIL = 39,
    OP_GAMEINIT = 40,
    OP_LOOP = 41,
    OP_SWITCH = 42,
    OP_BRING = 43,
    OP_TITLE = 44,
    OP_SAVECTRL = 45,
    OP_MASK = 46,
    OP_MAP = 47,
    OP_DBG_MODE = 48,
    OP_GAMECLR = 49,
    OP_EXITGAME = 50,
    OP_LOAD = 51,
    OP_CJMP = 52,
    OP_SETNAME = 53,
    OP_CONFIG = 54,
    OP_VIEWER = 55,
    OP_OVR = 56,
    OP_WATCH = 57,
    OP_OBJECT_MODE = 58,  // no keyword: the S199 object mode word
    OP_OBJ_SET = 59,
    OP_OBJ_DEL = 60,
    OP_OBJ_MOVE = 61,  // OBJ_IN (0), OBJ_OUT (1), OBJ_MOV (2)
    OP_UNUSED_62 = 62,
    OP_UNUSED_63 = 63,
    OP_OBJECT_ENTRY = 64,  // no keyword: S400 + 20k words
    OP_ANIM = 65,
    OP_MAINTENANCE = 66,
    OP_BREAK = 67,
    OP_MAKE_MASK = 68,
    OP_TW_SET = 69,
    OP_WEB = 70,
    OP_FACE = 71,
    OP_VSYNC = 72,
    OP_OBJ = 73,
    OP_SPECIAL = 74,
    OP_SCROLL = 75,
    OP_ROLLMODE = 76,
    OP_GRA_ENTRY = 77,
    OP_GAME = 78,
    OP_UPDATE = 79,
    OP_IN_SPR = 80,
    OP_OUT_SPR = 81,
    OP_MOV_SPR = 82,
    OP_CLICK = 83,
    OP_CLS = 84,
    OP_POS_SPR = 85,
    OP_MFADE = 86,
    OP_CHAR = 87,
    OP_DEL_CHAR = 88,
    OP_MEMCLR = 89,
    OP_MULTI = 90,
    OP_CHG_TW = 91,
    OP_TW_MODE = 92,
    OP_TRANS_SPR = 93,
    OP_ZOOM_SPR = 94,
    OP_DICT = 95,
    OP_SAVE_THMB = 96,
    OP_LPSEFO = 97,
    OP_UNUSED_98 = 98,
    OP_BGZOOM = 99,
    OP_LPSEFI = 100,
    OP_LPSEXF = 101,
    OP_READFLAG = 102,
    OP_SEENFLAG = 103,
};

constexpr int FIRST_OPCODE = OP_BG;
constexpr int LAST_OPCODE = OP_SEENFLAG;

// Block types: the uint8 operand of KIND_BLOCK_OPEN and KIND_BLOCK_CLOSE.
enum BlockType : uint8_t {
    BLOCK_PLAIN = 0,  // after a choice command
    BLOCK_IF = 1,     // after IF or ELSE
    BLOCK_LOOP = 2,   // after LOOP
};

// The header of one record, as read from a code buffer.
struct ScriptRecord {
    int32_t position = 0;  // of the record's first byte
    uint16_t source_line = 0;
    uint8_t body_length = 0;  // kind and operands
    uint8_t kind = KIND_END;

    int32_t operands() const { return position + RECORD_HEADER_SIZE + 1; }
    int32_t next() const { return position + RECORD_HEADER_SIZE + body_length; }
};

// Reads the record at `position` of a code of `code_size` bytes. False when the record's
// header or body does not lie inside the code, or its body length is 0 (no kind byte).
bool read_script_record(const uint8_t* code, int32_t code_size, int32_t position,
                        ScriptRecord& out);

// ---- Operand codes ----
// One 16-bit code addresses every script value.

constexpr int32_t CODE_V = 0;             // V0-V9999
constexpr int32_t CODE_B = 10000;         // B0-B29999
constexpr int32_t CODE_F = 40000;         // F0-F9999
constexpr int32_t CODE_E = 50000;         // E0-E999
constexpr int32_t CODE_D = 51000;         // D0-D999
constexpr int32_t CODE_R = 52000;         // R0-R999
constexpr int32_t CODE_S = 53000;         // S0-S999
constexpr int32_t CODE_L = 54000;         // L0-L999 (10 rows of 100)
constexpr int32_t CODE_G = 55000;         // G0-G99
constexpr int32_t CODE_CONSTANT = 55100;  // command operands: the constant code - 55100
constexpr int32_t CODE_CONSTANT_END = 65100;
constexpr int32_t CODE_RANDOM = 55100;      // expressions: Q n is code 55100 + n
constexpr int32_t CODE_RANDOM_END = 57000;  // first code past the random range
constexpr int32_t CODE_NONE = 0xFFFF;       // no operand

// ---- Expression byte code ----
// Bytes 0-234 start a variable reference: the operand code big-endian (2 bytes).

enum ExprToken : uint8_t {
    EXPR_LITERAL8 = 235,   // uint8 follows
    EXPR_LITERAL16 = 236,  // int16 little-endian follows
    EXPR_LITERAL32 = 237,  // int32 little-endian follows
    EXPR_ADD = 238,
    EXPR_SUB = 239,
    EXPR_MUL = 240,
    EXPR_DIV = 241,
    EXPR_BIT_AND = 242,  // never written by the compiler
    EXPR_BIT_OR = 243,   // never written by the compiler
    EXPR_MOD = 244,
    EXPR_EQ = 245,  // assignment in a statement
    EXPR_NE = 246,
    EXPR_GT = 247,
    EXPR_GE = 248,
    EXPR_LT = 249,
    EXPR_LE = 250,
    EXPR_AND = 251,  // &&
    EXPR_OR = 252,   // ||
    EXPR_OPEN_BRACKET = 253,
    EXPR_CLOSE_BRACKET = 254,
    EXPR_END = 255,
};

constexpr int EXPR_LAST_CODE_BYTE = 234;

// ---- Little-endian access ----

inline uint16_t load_u16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline int16_t load_i16(const uint8_t* p) {
    return static_cast<int16_t>(load_u16(p));
}
inline uint32_t load_u32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t load_i32(const uint8_t* p) {
    return static_cast<int32_t>(load_u32(p));
}
inline void store_u16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void store_u32(uint8_t* p, uint32_t v) {
    store_u16(p, v);
    store_u16(p + 2, v >> 16);
}

// Reads operands from a code buffer without ever passing `end`: a read that would gives 0
// and sets `overrun`.
struct CodeReader {
    const uint8_t* code = nullptr;
    int32_t end = 0;
    int32_t pos = 0;
    bool overrun = false;

    bool has(int32_t n) {
        if (pos >= 0 && n >= 0 && pos <= end - n) return true;
        overrun = true;
        return false;
    }
    uint8_t u8() { return has(1) ? code[pos++] : 0; }
    uint16_t u16() {
        if (!has(2)) return 0;
        pos += 2;
        return load_u16(code + pos - 2);
    }
    int16_t i16() { return static_cast<int16_t>(u16()); }
    int32_t i32() {
        if (!has(4)) return 0;
        pos += 4;
        return load_i32(code + pos - 4);
    }
};

}  // namespace vesk
