#include "swfcore/script/ActionBuffer.h"

#include <new>

#include "swfcore/core/Alloc.h"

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
        mData->~SharedData();
        swf_free(mData, sizeof(SharedData));
    }
    mData = nullptr;
}

}  // namespace swfcore
