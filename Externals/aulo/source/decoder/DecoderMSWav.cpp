/*
 * Holds the parsed header its cursors work from, and frees the header's list of data chunks when
 * it is destroyed.
 */
#include "aulo/decoder/DecoderMSWav.h"

#include "DecoderMSWavCursor.h"
#include "aulo/core/Memory.h"

namespace aulo {

DecoderMSWav::~DecoderMSWav()
{
    DataNode::FreeList(mHeader.dataChunks);
}

DecoderCursorInterface* DecoderMSWav::CreateNewCursor(StreamCursorInterface* stream)
{
    return AULO_NEW(DecoderMSWavCursor, this, stream);
}

DecoderInterface* DecoderMSWavFactory(void*)
{
    return AULO_NEW(DecoderMSWav);
}

}  // namespace aulo
