#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"

namespace swfcore {

class String;

// A piece of ActionScript 2 code: the action records as read from a tag, the
// constant dictionary a ConstantPool action fills, and the position of the
// actions in the movie file. Copies share one data block (bytes and
// dictionary) by count, as do the script functions defined in the code, so
// a function keeps its defining code alive. Running the bytes belongs to the
// interpreter.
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
    // How many buffers share the data block.
    int32_t getShareCount() const { return mData->shareCount; }
    // Offset of the ConstantPool action that filled the dictionary, or -1.
    int32_t getProcessedAt() const { return mProcessedAt; }
    void setProcessedAt(int32_t offset) { mProcessedAt = offset; }
    int32_t getFilePosition() const { return mFilePosition; }
    void setFilePosition(int32_t position) { mFilePosition = position; }

private:
    struct SharedData {
        Array<uint8_t> bytes;
        int32_t shareCount = 1;
        Array<const String*> dictionary;
    };
    void release();

    SharedData* mData;
    int32_t mProcessedAt = -1;
    int32_t mFilePosition = 0;
};

}  // namespace swfcore
