#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"

namespace swfcore {

class Stream;
class String;
class abc_def;
class as_3_function;

// One trait as read: the name's multiname index in the low 24 bits of the
// word and the kind byte above (low nibble the kind, high nibble the
// attributes); the slot or disp id; the type, method or class index; and,
// for slots and constants, the default value (kind 255 when there is none).
struct Trait {
    enum Kind : uint8_t { kSlot = 0, kMethod = 1, kGetter = 2, kSetter = 3, kClass = 4, kFunction = 5, kConst = 6 };
    uint32_t word = 0;
    int32_t id = 0;
    int32_t index = 0;
    int32_t valueIndex = 0;
    uint8_t valueKind = 255;

    // The attribute bit of the kind byte: metadata indices follow the trait.
    static constexpr uint32_t kHasMetadata = 0x40;

    int32_t name() const { return int32_t(word & 0xFFFFFF); }
    int32_t kind() const { return int32_t((word >> 24) & 0x0F); }
    bool isMethodLike() const { return kind() == kMethod || kind() == kGetter || kind() == kSetter; }

    // One trait record from the bytecode of `block` (the stream's unsigned
    // byte and variable-length reads); its metadata indices are read past.
    void read(Stream& stream, abc_def& block);
    // The same from any source with u8() and u30() reads.
    template <class Source>
    void readFrom(Source& source)
    {
        word = source.u30() & 0xFFFFFF;
        const uint32_t kindByte = source.u8();
        word |= kindByte << 24;
        id = 0;
        index = 0;
        valueIndex = 0;
        valueKind = 255;
        switch (kindByte & 0x0F) {
        case kSlot:
        case kConst:
            id = int32_t(source.u30());
            index = int32_t(source.u30());
            valueIndex = int32_t(source.u30());
            // Without a value there is no kind byte.
            if (valueIndex != 0) {
                valueKind = uint8_t(source.u8());
            }
            break;
        case kMethod:
        case kGetter:
        case kSetter:
        case kClass:
        case kFunction:
            id = int32_t(source.u30());
            index = int32_t(source.u30());
            break;
        default:
            break;
        }
        if ((kindByte & kHasMetadata) != 0) {
            const uint32_t count = source.u30();
            for (uint32_t k = 0; k < count; ++k) {
                source.u30();
            }
        }
    }
};
using traits_info = Trait;

// Reads a Stream through the u8() and u30() calls the record readers use.
class StreamFields {
public:
    explicit StreamFields(Stream& stream) : mStream(stream) {}
    uint32_t u8();
    uint32_t u30();

private:
    Stream& mStream;
};

// A trait list and what the runtime builds on it: an instance's, a class's,
// a script's or a method body's (the activation's). `init` is the class index of an instance info, the cinit
// of a class info and the init method of a script.
class TraitsInfo {
public:
    enum Kind : int16_t { kNone = -1, kInstance = 0, kClassInfo = 1, kScript = 2, kActivation = 3 };
    // Name id to slot number, filled when the slots are laid out.
    using SlotTable = Hash<int32_t, int32_t, IntegerHash, IntegerEqual>;

    // The slot of a name id, or -1.
    int32_t findSlot(int32_t nameId) const;
    // The name id of the slot whose name text equals `name`, or -1: private
    // names have an id per namespace, so only the text can find them.
    int32_t findSlotByName(const String& name) const;
    // The function of the first Method, Getter or Setter trait of `kind`
    // whose name is public and whose text equals `name`; null when none.
    static as_3_function* findMethod(const TraitsInfo& list, const String& name, int32_t kind);
    // The name id of trait `index`'s name (-1 outside the definition).
    int32_t traitNameId(int32_t index) const;

    abc_def* abc = nullptr;
    Array<Trait> traits;
    SlotTable slotTable;
    int16_t kind = kNone;
    // One more than the highest slot number given so far. Compilers number
    // slots from 1 (0 asks for one to be given), so the first given is 1.
    // The block's first pass keeps slot ids below 32767, so it never wraps.
    int32_t nextSlot = 1;
    int32_t init = 0;
};

}  // namespace swfcore
