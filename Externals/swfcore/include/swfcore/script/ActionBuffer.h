#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/script/WithStackEntry.h"

namespace swfcore {

class ASEnvironment;
class ASValue;
class Player;
class Stream;
class String;

// A piece of ActionScript 2 code: the action records as read from a tag, the
// constant dictionary a ConstantPool action fills, and the position of the
// actions in the movie file. Copies share one data block (bytes and
// dictionary) by count, as do the script functions defined in the code, so
// a function keeps its defining code alive.
//
// String literals of Push records are interned on their first run and kept
// in a literal table of their own: the record is rewritten to name its
// entry (a type the player alone writes), so a second run pushes the same
// string without interning it again. The table never addresses the
// constant pool, whose indices stay those of the ConstantPool action.
class ActionBuffer {
public:
    ActionBuffer();
    ActionBuffer(const ActionBuffer& other);
    ~ActionBuffer();
    // Shares the other's block and copies its positions.
    ActionBuffer& operator=(const ActionBuffer& other);

    Array<uint8_t>& bytes() { return mData->bytes; }
    // Permanent strings of the Player's pool; the block does not own them.
    Array<const String*>& dictionary() { return mData->dictionary; }
    // The interned string literals, addressed by rewritten Push records.
    Array<const String*>& literals() { return mData->literals; }
    // Literals past this count stay unrewritten (16-bit indices).
    static constexpr int32_t kMaxLiterals = 65536;
    // How many buffers share the data block.
    int32_t getShareCount() const { return mData->shareCount; }
    // Offset of the ConstantPool action that filled the dictionary, or -1.
    int32_t getProcessedAt() const { return mProcessedAt; }
    void setProcessedAt(int32_t offset) { mProcessedAt = offset; }
    int32_t getFilePosition() const { return mFilePosition; }
    void setFilePosition(int32_t position) { mFilePosition = position; }

    // Fills the buffer from the stream's position up to the end of the open
    // tag. A body without its End action, or whose last record runs past
    // the tag, is logged once and closed with an End action there.
    void read(Stream& stream);
    // Turns the ConstantPool action at `pc` (its record ends at `end`) into
    // the dictionary; the first pool run decides it for good.
    void process_decl_dict(int32_t pc, int32_t end, Player* player);
    // Runs the whole buffer on the environment's target.
    void executeActions(ASEnvironment& env);
    // Runs the records from `start` while the pc stays below start +
    // length; a Return stores its value in `result` when given.
    void execute(ASEnvironment& env, int32_t start, int32_t length, ASValue* result,
                 const Array<WithStackEntry>& withStack, bool isFunction2);
    // Whether two buffers share one data block.
    bool sharesDataWith(const ActionBuffer& other) const { return mData == other.mData; }

private:
    // The record-by-record read up to `tagEnd`, for a file that ends inside
    // the tag.
    void readRecords(Stream& stream, int32_t tagEnd);

    struct SharedData {
        Array<uint8_t> bytes;
        int32_t shareCount = 1;
        Array<const String*> dictionary;
        Array<const String*> literals;
    };
    void release();

    SharedData* mData;
    int32_t mProcessedAt = -1;
    int32_t mFilePosition = 0;
};

// Makes script function bodies run through the interpreter, unless a
// runner of another kind is installed.
void install_action_body_runner();

}  // namespace swfcore
