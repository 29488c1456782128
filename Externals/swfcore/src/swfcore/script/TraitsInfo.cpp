/*
 * Reads trait entries from a stream and answers lookups on a class's traits by name or name id.
 * Names pass through two steps: a trait stores a multiname index, the block's id list turns it
 * into a name id, and the registry turns that into text. Lookups that find nothing return -1 or
 * null.
 */
#include "swfcore/script/TraitsInfo.h"

#include "swfcore/core/Stream.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/abc_def.h"

namespace swfcore {

uint32_t StreamFields::u8()
{
    return mStream.readU8();
}

uint32_t StreamFields::u30()
{
    return mStream.readVarU32();
}

// Wraps the stream so that readFrom sees only a source of fields; the block isn't needed for
// reading.
void Trait::read(Stream& stream, abc_def& /*block*/)
{
    StreamFields fields(stream);
    readFrom(fields);
}

int32_t TraitsInfo::findSlot(int32_t nameId) const
{
    const int32_t entry = slotTable.find(nameId);
    return entry >= 0 ? slotTable.entryAt(entry).value : -1;
}

// Returns the matching name id, which is the table's key; findSlot turns that id into the slot
// value. It compares text entry by entry, so it costs more than findSlot.
int32_t TraitsInfo::findSlotByName(const String& name) const
{
    if (abc == nullptr) {
        return -1;
    }
    for (const auto& entry : slotTable) {
        if (abc->getRegistry()->getName(entry.key) == name) {
            return entry.key;
        }
    }
    return -1;
}

// Gives -1 without a block, for an index outside the traits, or for a multiname the id list
// doesn't cover.
int32_t TraitsInfo::traitNameId(int32_t index) const
{
    if (abc == nullptr || index < 0 || index >= traits.size()) {
        return -1;
    }
    const int32_t multiname = traits[index].name();
    const Array<int32_t>& ids = abc->getNameIds();
    return multiname >= 0 && multiname < ids.size() ? ids[multiname] : -1;
}

as_3_function* TraitsInfo::findMethod(const TraitsInfo& list, const String& name, int32_t kind)
{
    if (list.abc == nullptr) {
        return nullptr;
    }
    for (int32_t i = 0; i < list.traits.size(); ++i) {
        const Trait& t = list.traits[i];
        // Cheap checks come first, so names are resolved only for method-like traits of the wanted
        // kind that aren't private.
        if (!t.isMethodLike() || t.kind() != kind || list.abc->isPrivateName(t.name())) {
            continue;
        }
        if (list.abc->getRegistry()->getName(list.traitNameId(i)) == name) {
            return list.abc->getMethod(t.index);
        }
    }
    return nullptr;
}

}  // namespace swfcore
