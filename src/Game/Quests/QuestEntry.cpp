/*
 * Turns quest records into the bytes of the quest save and back. A record carries no total length,
 * so Write and Read must agree on the layout: a field added on one side alone would shift what
 * follows. Integers go low byte first, whatever the machine's own byte order. Read checks the
 * remaining length ahead of each field and gives up at the first that does not fit.
 */
#include "Game/Quests/QuestEntry.h"

#include <utility>

#include "ZKLegacy/Commons.h"
#include "sociallib/CMemoryStream.h"

namespace {

void PutQuestInt(sociallib::CMemoryStream& stream, int32_t value)
{
    uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        // Shifting the unsigned value keeps the bit pattern of negative numbers: 258 becomes 2, 1,
        // 0, 0 and -1 four bytes of 255.
        bytes[i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
    }
    stream.Write(bytes, 4);
}

bool TakeQuestBytes(sociallib::CMemoryStream& stream, void* out, uint32_t count)
{
    if (stream.GetLength() - stream.GetPosition() < count) {
        return false;
    }
    stream.Read(out, count);
    return true;
}

bool TakeQuestInt(sociallib::CMemoryStream& stream, int32_t& value)
{
    uint8_t bytes[4];
    if (!TakeQuestBytes(stream, bytes, 4)) {
        return false;
    }
    value = static_cast<int32_t>(static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                                 static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
    return true;
}

}  // namespace

QuestEntry QuestEntry::Begin(std::string questName)
{
    QuestEntry entry;
    entry.name = std::move(questName);
    entry.isNew = true;
    entry.introPending = true;
    return entry;
}

void QuestEntry::Write(sociallib::CMemoryStream& stream) const
{
    // Prefix and text share the cut length, so a name above 65535 bytes is shortened and the
    // fields after it still line up.
    const size_t length = name.size() < UINT16_MAX ? name.size() : UINT16_MAX;
    const uint8_t size[2] = {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
    stream.Write(size, 2);
    stream.Write(name.data(), static_cast<uint32_t>(length));
    PutQuestInt(stream, completed ? 1 : 0);
    PutQuestInt(stream, isNew ? 1 : 0);
    PutQuestInt(stream, kTaskCount);
    for (int32_t i = 0; i < kTaskCount; ++i) {
        PutQuestInt(stream, i < static_cast<int32_t>(progress.size()) ? progress[static_cast<size_t>(i)] : 0);
    }
}

bool QuestEntry::Read(sociallib::CMemoryStream& stream)
{
    introPending = false;
    bool whole = false;
    uint8_t size[2];
    int32_t word = 0;
    int32_t count = 0;
    do {
        if (!TakeQuestBytes(stream, size, 2)) {
            break;
        }
        std::string text(static_cast<size_t>(size[0] | size[1] << 8), '\0');
        if (!TakeQuestBytes(stream, text.data(), static_cast<uint32_t>(text.size()))) {
            break;
        }
        name = text;
        if (!TakeQuestInt(stream, word)) {
            break;
        }
        completed = word != 0;
        if (!TakeQuestInt(stream, word)) {
            break;
        }
        isNew = word != 0;
        if (!TakeQuestInt(stream, count)) {
            break;
        }
        progress.assign(kTaskCount, 0);
        int32_t i = 0;
        // The stored count drives the loop so that the stream stops at the next record: with 3 the
        // last value is read and dropped, with 1 the second task stays at 0. A negative count
        // reads nothing and passes as whole.
        for (; i < count; ++i) {
            if (!TakeQuestInt(stream, word)) {
                break;
            }
            if (i < kTaskCount) {
                progress[static_cast<size_t>(i)] = word;
            }
        }
        whole = i >= count;
    } while (false);
    if (!whole) {
        ZKLegacy::Api::debug_out("qsf.csv: the quest save ends inside the entry of \"%s\"", name.c_str());
    }
    return whole;
}
