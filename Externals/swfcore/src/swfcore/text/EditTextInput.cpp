// Focus and keyboard editing of input fields, and the restrict test.
#include <string>
#include <vector>

#include "swfcore/display/CharacterHandle.h"
#include "swfcore/script/ASKeyboardEvent.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/text/EditTextCharacter.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/Keyboard.h"

namespace swfcore {

namespace {

// Framework key codes.
constexpr int32_t kKeyRight = 37;
constexpr int32_t kKeyLeft = 39;
constexpr int32_t kKeyBackspace = 54;
constexpr int32_t kKeyEnter = 55;
constexpr int32_t kKeyDelete = 88;
constexpr int32_t kKeyHome = 89;
constexpr int32_t kKeyEnd = 90;
constexpr int32_t kKeyPageUp = 91;
constexpr int32_t kKeyPageDown = 92;

// Gives null both when there is no input manager and when slot 0 has no keyboard, so each caller
// tests the result before using it.
zkf::Keyboard* keyboard0()
{
    zkf::InputManager* input = zkf::InputManager::GetInstance();
    return input != nullptr ? input->GetKeyboard(0) : nullptr;
}

// Both ends are inclusive; a single character is stored as a range whose first and last are equal.
struct CodeRange {
    uint16_t first;
    uint16_t last;
};

bool in_ranges(const std::vector<CodeRange>& ranges, uint16_t code)
{
    for (const CodeRange& r : ranges) {
        if (code >= r.first && code <= r.last) {
            return true;
        }
    }
    return false;
}

// Decodes to UTF-16 units and strips zeros from the end, so the size is the number of real units.
// Cursor positions and the maxChars test count in these units, and a leftover terminator would put
// the end position one too far.
std::vector<uint16_t> units_of(const String& text)
{
    Array<uint16_t> units;
    text.decodeUtf16(units);
    std::vector<uint16_t> out(units.begin(), units.end());
    while (!out.empty() && out.back() == 0) {
        out.pop_back();
    }
    return out;
}

// Takes the units by value because it adds the terminating zero that assignUtf16 needs to find the
// end; the caller's vector stays without it.
String text_of(std::vector<uint16_t> units)
{
    units.push_back(0);
    String text;
    text.assignUtf16(units.data());
    return text;
}

}  // namespace

void EditTextCharacter::onFocusIn()
{
    // A second focus event must not throw the cursor to the end again, and read-only fields never
    // enter the focused state.
    if (readOnly || focused) {
        return;
    }
    focused = true;
    mCursor = int32_t(units_of(mText).size());
    formatText();
    if (zkf::Keyboard* keyboard = keyboard0()) {
        keyboard->SetTextInputActive(true);
    }
}

void EditTextCharacter::onFocusOut()
{
    if (!focused) {
        return;
    }
    focused = false;
    formatText();
    if (zkf::Keyboard* keyboard = keyboard0()) {
        keyboard->SetTextInputActive(false);
    }
}

// Appends the field's text unit by unit to the keyboard's own input buffer, behind whatever it
// already holds, and raises the counter only once the buffer is complete. onKeyDown ends here when
// a key changed nothing.
void EditTextCharacter::resyncKeyboard()
{
    zkf::Keyboard* keyboard = keyboard0();
    if (keyboard == nullptr) {
        return;
    }
    keyboard->SetTextInputActive(true);
    std::wstring& buffer = keyboard->GetTextInput();
    for (uint16_t unit : units_of(mText)) {
        buffer += wchar_t(unit);
    }
    keyboard->RaiseTextInputCounter();
}

void EditTextCharacter::onKeyDown(ASKeyboardEvent* event)
{
    if (event == nullptr || !event->getType().equals("keyDown")) {
        return;
    }
    std::vector<uint16_t> units = units_of(mText);
    const int32_t n = int32_t(units.size());
    // The text may have become shorter since the last key, so the cursor is brought back into 0..n
    // before it serves as an insert or erase position.
    mCursor = std::min(std::max(mCursor, 0), n);
    // A maxChars of 0 means no limit. The test uses the length before the key, so with maxChars 5
    // a field of 4 units still takes one more.
    const bool room = maxChars == 0 || n < maxChars;
    switch (event->keyCode) {
    case kKeyRight:
        // The cursor moves before formatText, which derives the caret position from it.
        mCursor = std::min(mCursor + 1, n);
        formatText();
        return;
    case kKeyEnd:
    case kKeyPageDown:
        mCursor = n;
        formatText();
        return;
    case kKeyLeft:
        mCursor = mCursor > 0 ? mCursor - 1 : 0;
        formatText();
        return;
    case kKeyHome:
    case kKeyPageUp:
        mCursor = 0;
        formatText();
        return;
    case kKeyBackspace:
        if (mCursor == 0) {
            return;
        }
        units.erase(units.begin() + (mCursor - 1));
        --mCursor;
        setText(text_of(units).c_str(), false);
        return;
    case kKeyDelete:
        if (mCursor == n) {
            return;
        }
        units.erase(units.begin() + mCursor);
        setText(text_of(units).c_str(), false);
        return;
    case kKeyEnter:
        if (multiline) {
            if (!room) {
                return;
            }
            units.insert(units.begin() + mCursor, uint16_t(10));
            ++mCursor;
            setText(text_of(units).c_str(), false);
            return;
        }
        // Enter in a single-line field gives up focus through the host by focusing an empty
        // handle; without a player or host the field drops its focus itself.
        if (Player* player = getPlayer()) {
            if (RenderFX* host = player->getRenderFX()) {
                host->setFocus(CharacterHandle(), 0, true);
                return;
            }
        }
        onFocusOut();
        return;
    default:
        break;
    }
    const int32_t code = event->charCode;
    if (room && code >= 1 && code <= 0xFFFF && isCharAllowed(uint16_t(code))) {
        units.insert(units.begin() + mCursor, uint16_t(code));
        ++mCursor;
        setText(text_of(units).c_str(), false);
        return;
    }
    resyncKeyboard();
}

// Reads the restrict string into allowed and refused ranges; a code passes if it is in the first
// set and not in the second. A null restrict lets everything through. For "a-z^m" the code for 'b'
// passes and 'm' does not.
bool EditTextCharacter::isCharAllowed(uint16_t code)
{
    if (restrict.isNull()) {
        return true;
    }
    String scratch;
    const std::vector<uint16_t> units = units_of(restrict.toString(scratch));
    std::vector<CodeRange> allowed;
    std::vector<CodeRange> refused;
    std::vector<CodeRange>* current = &allowed;
    bool escaped = false;
    bool range = false;
    uint16_t previous = 0;
    for (uint16_t c : units) {
        if (!escaped) {
            if (c == '-') {
                range = true;
                continue;
            }
            if (c == '\\') {
                escaped = true;
                continue;
            }
            if (c == '^') {
                current = current == &allowed ? &refused : &allowed;
                continue;
            }
        }
        escaped = false;
        // For "a-z" the 'a' is stored alone first, then the dash makes 'z' store the range a to z.
        // The overlap does no harm.
        current->push_back(range ? CodeRange{previous, c} : CodeRange{c, c});
        range = false;
        previous = c;
    }
    // A string that only refuses, such as "^0-9", starts from everything, so letters pass and
    // digits do not.
    if (allowed.empty()) {
        allowed.push_back({0, 0xFFFF});
    }
    return in_ranges(allowed, code) && !in_ranges(refused, code);
}

}  // namespace swfcore
