/*
 * Holds the bytecode of an action tag in a counted block that copies share, and starts its
 * execution. read() fills the block up to the End action and supplies one if the tag lacks it;
 * process_decl_dict() later turns a dictionary record in those bytes into interned strings. Bytes
 * and dictionary are common to all copies, but each copy has its own note of the processed
 * dictionary and of the file position.
 */
#include "swfcore/script/ActionBuffer.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/Player.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

ActionBuffer::ActionBuffer() : mData(new (swf_new(sizeof(SharedData))) SharedData()) {}

ActionBuffer::ActionBuffer(const ActionBuffer& other)
    : mData(other.mData), mProcessedAt(other.mProcessedAt), mFilePosition(other.mFilePosition)
{
    ++mData->shareCount;
}

ActionBuffer::~ActionBuffer()
{
    release();
}

ActionBuffer& ActionBuffer::operator=(const ActionBuffer& other)
{
    if (mData != other.mData) {
        // The new block is counted before the old one is released. When both sides already share a
        // block, as in self-assignment, only the two position fields are copied.
        ++other.mData->shareCount;
        release();
        mData = other.mData;
    }
    mProcessedAt = other.mProcessedAt;
    mFilePosition = other.mFilePosition;
    return *this;
}

void ActionBuffer::release()
{
    if (--mData->shareCount == 0) {
        // The block was built by placement new in memory from swf_new, so its destructor is called
        // by hand and the memory returned with the same size.
        mData->~SharedData();
        swf_free(mData, sizeof(SharedData));
    }
    mData = nullptr;
}

void ActionBuffer::read(Stream& stream)
{
    Array<uint8_t>& bytes = mData->bytes;
    const int32_t start = stream.getPosition();
    // Without an open tag nothing is wanted, and the buffer receives just the closing End.
    const int32_t tagEnd = stream.openTagCount() > 0 ? stream.getTagEndPosition() : start;
    const int32_t wanted = tagEnd > start ? tagEnd - start : 0;
    bytes.reserve(bytes.size() + wanted + 1);
    // For a compressed file the position is moved by 8, the length of the file header that stays
    // uncompressed.
    mFilePosition = start + (stream.isCompressed() != 0 ? 8 : 0);
    // The rest of the tag is taken in one block and walked in memory (the
    // records are kept as they stand, so the walk only finds where they
    // stop); the stream is then left where a record-by-record read leaves
    // it. A file that ends inside the tag is read record by record.
    const int32_t base = bytes.size();
    bytes.resize(base + wanted);
    const int32_t got = wanted > 0 ? stream.file()->readBytes(&bytes[base], wanted) : 0;
    if (got < wanted) {
        bytes.resize(base);
        stream.seek(start);
        readRecords(stream, tagEnd);
        return;
    }
    const uint8_t* in = wanted > 0 ? &bytes[base] : nullptr;
    int32_t at = 0;
    // End of the last complete record. at may already be past the head of a record that is cut
    // off, and those bytes must not stay.
    int32_t kept = 0;
    // Reading stops at the tag end: the bytes of the next tags are never
    // taken for actions.
    while (at < wanted) {
        const uint8_t code = in[at++];
        if (code == 0) {
            bytes.resize(base + at);
            if (at < wanted) {
                // The whole tag was consumed, so the stream goes back to the byte right after End.
                stream.seek(start + at);
            }
            return;
        }
        // Codes below 0x80 are a single byte; the others carry a 16-bit length, low byte first,
        // and that many bytes. A length of 5 makes a record of 8 bytes.
        if (code < 0x80) {
            kept = at;
            continue;
        }
        if (wanted - at < 2) {
            break;
        }
        const int32_t length = in[at] | (in[at + 1] << 8);
        at += 2;
        if (wanted - at < length) {
            break;
        }
        at += length;
        kept = at;
    }
    bytes.resize(base + kept);
    if (at < wanted) {
        stream.seek(start + at);
    }
    log_error("error: action tag without an End action -- closed at the tag end\n");
    bytes.push_back(0);
}

// The slower path for a file that ends early. It follows the same rules as read() and stores a
// record only after its head and length fit before the tag end.
void ActionBuffer::readRecords(Stream& stream, int32_t tagEnd)
{
    Array<uint8_t>& bytes = mData->bytes;
    while (stream.getPosition() < tagEnd) {
        const uint8_t code = stream.readU8();
        if (code == 0) {
            bytes.push_back(0);
            return;
        }
        if (code < 0x80) {
            bytes.push_back(code);
            continue;
        }
        if (tagEnd - stream.getPosition() < 2) {
            break;
        }
        const uint16_t length = stream.readU16();
        if (tagEnd - stream.getPosition() < length) {
            break;
        }
        const int32_t at = bytes.size();
        bytes.resize(at + 3 + length);
        bytes[at] = code;
        bytes[at + 1] = uint8_t(length);
        bytes[at + 2] = uint8_t(length >> 8);
        if (length > 0) {
            stream.file()->readBytes(&bytes[at + 3], length);
        }
    }
    log_error("error: action tag without an End action -- closed at the tag end\n");
    bytes.push_back(0);
}

void ActionBuffer::process_decl_dict(int32_t pc, int32_t end, Player* player)
{
    // A loop in the script may reach the same record again; its dictionary is already in place, so
    // nothing is done. A record at another position is refused.
    if (mProcessedAt == pc) {
        return;
    }
    if (mProcessedAt != -1) {
        log_error("error: process_decl_dict(%d, %d): decl_dict was already processed at %d\n", pc, end, mProcessedAt);
        return;
    }
    mProcessedAt = pc;
    const Array<uint8_t>& bytes = mData->bytes;
    Array<const String*>& dictionary = mData->dictionary;
    const auto intern = [player](const String& text) {
        return player != nullptr ? player->internString(text) : nullptr;
    };
    // Skips the action code and its two length bytes; the entry count follows, and is taken as 0
    // if it would pass the end.
    int32_t at = pc + 3;
    const int32_t count = at + 2 <= end ? bytes[at] | (bytes[at + 1] << 8) : 0;
    at += 2;
    dictionary.resize(0);
    dictionary.resize(count);
    for (int32_t i = 0; i < count; ++i) {
        int32_t stop = at;
        while (stop < end && bytes[stop] != 0) {
            ++stop;
        }
        if (stop >= end) {
            log_error("error: action buffer dict length exceeded\n");
            const String* invalid = intern(String("<invalid>"));
            // The remaining entries get a placeholder, so that the dictionary still has the
            // announced size and later indices below count stay in range.
            for (int32_t j = i; j < count; ++j) {
                dictionary[j] = invalid;
            }
            return;
        }
        dictionary[i] = intern(String(reinterpret_cast<const char*>(&bytes[at]), stop - at));
        at = stop + 1;
    }
}

void ActionBuffer::executeActions(ASEnvironment& env)
{
    install_action_body_runner();
    const zkf::debugger::ProfilerScope scope("actions", nullptr, get_profiler_category(SPC_ACTION_SCRIPT));
    // Copies hold the block: a script may replace the tag that owns it.
    ActionBuffer self(*this);
    self.execute(env, 0, self.bytes().size(), nullptr, Array<WithStackEntry>(), false);
    // The run marked its dictionary in the copy; taking the mark back lets the next run see that
    // the shared dictionary is already filled.
    mProcessedAt = self.mProcessedAt;
}

}  // namespace swfcore
