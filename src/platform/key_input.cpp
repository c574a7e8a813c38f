/*
 * Keeps every key input in one shared list, addressed by handle, and edits only the active one as
 * SDL text and composition events and key presses arrive. Typed UTF-8 is turned into Shift-JIS one
 * character at a time and inserted at a byte cursor that moves only on character boundaries,
 * within each input's byte limit and character filters. The input method's unfinished composition
 * is kept apart in the shared state, drawn underlined, and while it is non-empty the editing keys
 * are left to it. Choosing or clearing the active input also clears the composition and switches
 * SDL text input on or off.
 */
#include "platform/key_input.h"

#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/encoding.h"
#include "platform/fonts.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"

namespace vesk {

KeyInputState key_input_state;

namespace {

constexpr int kKeyDelete = 0xD3;
constexpr int kKeyLeft = 0xCB;
constexpr int kKeyRight = 0xCD;
constexpr int kKeyHome = 0xC7;
constexpr int kKeyEnd = 0xCF;

// The kit's default font for the text being entered: a 16-pixel Gothic.
constexpr int kEntryFontHeight = -16;
constexpr uint32_t kEntryColour = 0xFFFFFF;

KeyInput* find_input(int handle) {
    for (KeyInput& k : key_input_state.inputs)
        if (k.handle == handle) return &k;
    return nullptr;
}

// Only an input still editing counts: after Enter or Esc sets its status, text and keys are
// ignored even though its handle stays active and text input stays on.
KeyInput* active_input() {
    KeyInput* k = find_input(key_input_state.active);
    return k != nullptr && k->status == kKeyInputEditing ? k : nullptr;
}

// SDL delivers text only while text input is on; it is on while a key input is active.
void update_text_input() {
    // The flag is mirrored even headless or before start, so the input layer sees the same state
    // either way.
    bool want = key_input_state.active >= 0;
    input_state.text_input_on = want;
    if (!kit_state.started || kit_state.headless) return;
    if (want)
        SDL_StartTextInput();
    else
        SDL_StopTextInput();
}

bool allowed(const KeyInput& k, std::string_view ch) {
    // A single byte below 0x20 is a control character, such as a tab or newline, and never enters
    // the text.
    if (ch.size() == 1 && static_cast<unsigned char>(ch[0]) < 0x20) return false;
    // The filters combine: a character must pass every flag that is set.
    if (k.single_byte_only && ch.size() != 1) return false;
    if (k.double_byte_only && ch.size() != 2) return false;
    if (k.digits_only && (ch.size() != 1 || ch[0] < '0' || ch[0] > '9')) return false;
    return true;
}

// Inserts Shift-JIS text at the cursor, whole characters only, as far as the limit allows.
void insert_text(KeyInput& k, std::string_view sjis) {
    for (size_t i = 0; i < sjis.size();) {
        size_t n = char_length(sjis, i);
        std::string_view ch = sjis.substr(i, n);
        i += n;
        // A lead byte standing alone as a one-byte piece is skipped, so the text never holds half
        // of a double-byte character.
        if (n == 1 && is_lead_byte(static_cast<unsigned char>(ch[0]))) continue;
        if (!allowed(k, ch)) continue;
        // The first character that does not fit ends the insertion: with max_bytes 4 and "ab"
        // held, inserting two double-byte characters adds the first (4 bytes) and stops at the
        // second (6 > 4).
        if (k.text.size() + n > static_cast<size_t>(k.max_bytes)) break;
        k.text.insert(k.cursor, ch);
        k.cursor += n;
    }
}

// Start of the character before byte position `pos`.
size_t previous_char(const std::string& text, size_t pos) {
    // The walk starts at byte 0 because a Shift-JIS trail byte can look like a single-byte
    // character when read backwards.
    size_t i = 0, last = 0;
    while (i < pos) {
        last = i;
        i += char_length(text, i);
    }
    return last;
}

// Draws Shift-JIS text at the top-left (x, y) of the back buffer through a graph.
void draw_text(std::string_view text, int x, int y, int font) {
    int w = font_text_width(font, text);
    int h = font_ascent(font) + font_descent(font);
    // Empty text measures 0 wide, so nothing is drawn.
    if (w <= 0 || h <= 0) return;
    std::vector<uint8_t> cover(static_cast<size_t>(w) * h);
    font_text_coverage(font, text, cover.data(), w, h, w, 0, 0);
    int image = dxlib_make_soft_image(w, h);
    uint8_t* px = dxlib_get_soft_image_pixels(image);
    if (px == nullptr) return;
    // The colour is fixed; the glyph coverage becomes each pixel's alpha.
    for (size_t i = 0; i < cover.size(); ++i) {
        px[i * 4 + 0] = kEntryColour & 0xFF;
        px[i * 4 + 1] = (kEntryColour >> 8) & 0xFF;
        px[i * 4 + 2] = (kEntryColour >> 16) & 0xFF;
        px[i * 4 + 3] = cover[i];
    }
    // A graph is made and deleted on every call.
    int graph = dxlib_create_graph_from_soft_image(image);
    dxlib_draw_graph(x, y, graph, 1);
    dxlib_delete_graph(graph);
    dxlib_delete_soft_image(image);
}

}  // namespace

int dxlib_make_key_input(int max_bytes, int cancel_valid, int single_byte_only, int digits_only,
                         int double_byte_only) {
    if (max_bytes < 1) return -1;
    KeyInput k;
    // Handles start at 1 and only grow, so a deleted handle is never reused.
    k.handle = key_input_state.next_handle++;
    k.max_bytes = max_bytes;
    k.cancel_valid = cancel_valid != 0;
    k.single_byte_only = single_byte_only != 0;
    k.digits_only = digits_only != 0;
    k.double_byte_only = double_byte_only != 0;
    key_input_state.inputs.push_back(std::move(k));
    return key_input_state.inputs.back().handle;
}

int dxlib_set_active_key_input(int handle) {
    // Any negative handle is accepted and leaves none active; an unknown positive one returns -1
    // and keeps the current active input.
    if (handle >= 0 && find_input(handle) == nullptr) return -1;
    key_input_state.active = handle < 0 ? -1 : handle;
    // The composition is dropped so text composed for the previous input cannot carry over.
    key_input_state.composition.clear();
    update_text_input();
    return 0;
}

int dxlib_check_key_input(int handle) {
    const KeyInput* k = find_input(handle);
    return k != nullptr ? k->status : -1;
}

int dxlib_get_key_input_string(std::string* text, int handle) {
    const KeyInput* k = find_input(handle);
    if (k == nullptr) return -1;
    // With a null text the call only reports whether the handle exists.
    if (text) *text = k->text;
    return 0;
}

int dxlib_set_key_input_string(std::string_view text, int handle) {
    KeyInput* k = find_input(handle);
    if (k == nullptr) return -1;
    k->text.clear();
    k->cursor = 0;
    // The same filters and limit as typing apply, and the cursor ends after the last inserted
    // character.
    insert_text(*k, text);
    return 0;
}

int dxlib_delete_key_input(int handle) {
    auto it = std::find_if(key_input_state.inputs.begin(), key_input_state.inputs.end(),
                           [handle](const KeyInput& k) { return k.handle == handle; });
    if (it == key_input_state.inputs.end()) return -1;
    key_input_state.inputs.erase(it);
    // Deleting the active input also turns SDL text input off.
    if (key_input_state.active == handle) dxlib_set_active_key_input(-1);
    return 0;
}

int dxlib_init_key_input() {
    // next_handle is kept, so inputs made after this still get handles unlike the old ones.
    key_input_state.inputs.clear();
    dxlib_set_active_key_input(-1);
    return 0;
}

int dxlib_draw_key_input_string(int x, int y, int handle) {
    const KeyInput* k = find_input(handle);
    if (k == nullptr) return -1;
    int font = open_font(kMsGothic, kEntryFontHeight, false);
    if (font < 0) return -1;
    draw_text(k->text, x, y, font);
    // The caret, 2 pixels wide, is drawn only for the active input while it is editing, at the
    // width of the text before the cursor.
    if (k->handle == key_input_state.active && k->status == kKeyInputEditing) {
        int cx = x + font_text_width(font, std::string_view(k->text).substr(0, k->cursor));
        int h = font_ascent(font) + font_descent(font);
        dxlib_draw_box(cx, y, cx + 2, y + h, kEntryColour, 1);
    }
    return 0;
}

int dxlib_draw_ime_input_string(int x, int y) {
    if (key_input_state.composition.empty()) return 0;
    int font = open_font(kMsGothic, kEntryFontHeight, false);
    if (font < 0) return -1;
    draw_text(key_input_state.composition, x, y, font);
    int w = font_text_width(font, key_input_state.composition);
    int h = font_ascent(font) + font_descent(font);
    dxlib_draw_box(x, y + h, x + w, y + h + 1, kEntryColour, 1);  // underlined as it composes
    return 0;
}

void key_input_type_text(std::string_view utf8) {
    KeyInput* k = active_input();
    if (k == nullptr) return;
    // Character by character, so one character Shift-JIS lacks loses only itself.
    for (size_t i = 0; i < utf8.size();) {
        auto lead = static_cast<unsigned char>(utf8[i]);
        // The length comes from the UTF-8 lead byte: "aé" gives 1 for 'a' and 2 for 0xC3; a stray
        // continuation byte counts as 1.
        size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A sequence cut off at the end is clamped so the substring never runs past the text.
        n = std::min(n, utf8.size() - i);
        // When a character has no Shift-JIS form the conversion yields nothing and only that
        // character is lost.
        if (auto sjis = utf8_to_cp932(utf8.substr(i, n))) insert_text(*k, *sjis);
        i += n;
    }
}

bool key_input_press_key(int key_code) {
    KeyInput* k = active_input();
    if (k == nullptr) return false;
    // While the input method composes, its keys are its own.
    if (!key_input_state.composition.empty()) return false;
    switch (key_code) {
        case kKeyReturn:
        case kKeyNumpadEnter:
            k->status = kKeyInputEntered;
            return true;
        case kKeyEscape:
            // Returning false when Esc cannot cancel leaves the key to the caller.
            if (!k->cancel_valid) return false;
            k->status = kKeyInputCancelled;
            return true;
        case kKeyBack:
            if (k->cursor > 0) {
                size_t p = previous_char(k->text, k->cursor);
                // Backspace removes a whole character, both bytes of a double-byte one.
                k->text.erase(p, k->cursor - p);
                k->cursor = p;
            }
            return true;
        case kKeyDelete:
            if (k->cursor < k->text.size())
                k->text.erase(k->cursor, char_length(k->text, k->cursor));
            return true;
        case kKeyLeft:
            if (k->cursor > 0) k->cursor = previous_char(k->text, k->cursor);
            return true;
        case kKeyRight:
            if (k->cursor < k->text.size()) k->cursor += char_length(k->text, k->cursor);
            return true;
        case kKeyHome:
            k->cursor = 0;
            return true;
        case kKeyEnd:
            k->cursor = k->text.size();
            return true;
        default:
            return false;
    }
}

void key_input_handle_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_TEXTINPUT:
            // Committed text ends the composition before it is typed in.
            key_input_state.composition.clear();
            key_input_type_text(e.text.text);
            break;
        case SDL_TEXTEDITING:
            if (active_input() == nullptr) break;
            // Composition that cannot be converted shows as empty.
            key_input_state.composition = utf8_to_cp932(e.edit.text).value_or(std::string());
            break;
        default:
            break;
    }
}

}  // namespace vesk
