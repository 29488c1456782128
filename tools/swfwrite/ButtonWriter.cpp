/*
 * Builds the bodies of button tags and of their sound tag. Both button versions share write_record
 * and end the record list with a zero byte, but the older one then appends a single action list.
 * The newer one copies the bytes out of the writer and appends condition actions, since its offset
 * and sizes are patched in place once positions are known.
 */
#include "ButtonWriter.h"

#include "BitWriter.h"

namespace swfwrite {

namespace {

constexpr uint16_t kDefineButton2 = 34;

void write_record(BitWriter& w, const ButtonRecordDescription& r, bool version2)
{
    // Flags and data must agree: the older version has no room for either extra, so both flags
    // stay clear there even when the description sets them.
    const bool filters = version2 && !r.filterList.empty();
    const bool blend = version2 && r.blendMode >= 0;
    w.u8((blend ? 0x20 : 0) | (filters ? 0x10 : 0) | (r.hitTest ? 0x08 : 0) | (r.down ? 0x04 : 0) |
         (r.over ? 0x02 : 0) | (r.up ? 0x01 : 0));
    w.u16(r.characterId);
    w.u16(r.depth);
    w.matrix(r.a, r.b, r.c, r.d, r.tx, r.ty);
    if (!version2) {
        return;
    }
    // CXFORMWITHALPHA is not optional in these records: an identity one has
    // both groups off.
    w.cxform(r.colorMul, r.colorAdd, true);
    if (filters) {
        w.bytes(r.filterList);
    }
    if (blend) {
        w.u8(uint32_t(r.blendMode));
    }
}

void put_u16(std::vector<uint8_t>& out, size_t at, uint32_t value)
{
    out[at] = uint8_t(value);
    out[at + 1] = uint8_t(value >> 8);
}

}  // namespace

std::vector<uint8_t> encode_button(uint16_t code, uint16_t id, const ButtonDescription& button)
{
    const bool version2 = code == kDefineButton2;
    BitWriter w;
    w.u16(id);
    if (!version2) {
        for (const ButtonRecordDescription& r : button.records) {
            write_record(w, r, false);
        }
        w.u8(0);
        w.bytes(button.actions);
        return w.data();
    }
    w.u8(button.menu ? 1 : 0);
    w.u16(0);  // ActionOffset, filled in below
    for (const ButtonRecordDescription& r : button.records) {
        write_record(w, r, true);
    }
    w.u8(0);
    std::vector<uint8_t> out = w.data();
    const size_t offsetField = 3;
    if (!button.condActions.empty()) {
        // The offset counts from its own field, not from the start of the body. With no records
        // the body is 6 bytes long here, so 6 - 3 gives 3. Without condition actions it stays 0.
        put_u16(out, offsetField, uint32_t(out.size() - offsetField));
    }
    for (size_t i = 0; i < button.condActions.size(); ++i) {
        const ButtonActionDescription& action = button.condActions[i];
        const bool last = i + 1 == button.condActions.size();
        // Size 0 marks the last action; the others count their 4 header bytes too, so 10 bytes of
        // actions give 14.
        const uint32_t size = last ? 0 : uint32_t(4 + action.actions.size());
        const size_t at = out.size();
        out.resize(at + 4);
        put_u16(out, at, size);
        put_u16(out, at + 2, action.conditions);
        if (i < button.condActionSizes.size() && button.condActionSizes[i] >= 0) {
            put_u16(out, at, uint32_t(button.condActionSizes[i]));
        }
        out.insert(out.end(), action.actions.begin(), action.actions.end());
    }
    // Patched last so that a forced offset replaces the computed one, even when there are no
    // condition actions.
    if (button.actionOffset >= 0) {
        put_u16(out, offsetField, uint32_t(button.actionOffset));
    }
    return out;
}

std::vector<uint8_t> encode_button_sound(uint16_t buttonId, const std::vector<ButtonSoundDescription>& sounds)
{
    BitWriter w;
    w.u16(buttonId);
    // Four slots are written whatever the list's length, as position tells the transition. A
    // missing or silent slot takes just its two id bytes, so an empty list gives a 10-byte body.
    for (size_t i = 0; i < 4; ++i) {
        const ButtonSoundDescription none;
        const ButtonSoundDescription& s = i < sounds.size() ? sounds[i] : none;
        w.u16(s.soundId);
        if (s.soundId == 0) {
            continue;
        }
        w.u8((s.stop ? 0x20 : 0) | (s.noMultiple ? 0x10 : 0) | (s.loopCount >= 0 ? 0x04 : 0));
        if (s.loopCount >= 0) {
            w.u16(uint32_t(s.loopCount));
        }
    }
    return w.data();
}

}  // namespace swfwrite
