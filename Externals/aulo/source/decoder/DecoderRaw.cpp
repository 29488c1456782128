/*
 * Creates cursors for plain sample data, whose format is not read from the stream but copied from
 * the TrackParams given at construction, if any.
 */
#include "aulo/decoder/DecoderRaw.h"

#include "DecoderRawCursor.h"
#include "aulo/core/Memory.h"

namespace aulo {

DecoderRaw::DecoderRaw(const TrackParams* format)
{
    if (format) {
        mFormat = *format;
    }
}

DecoderCursorInterface* DecoderRaw::CreateNewCursor(StreamCursorInterface* stream)
{
    return AULO_NEW(DecoderRawCursor, this, stream);
}

DecoderInterface* DecoderRawFactory(void* argument)
{
    return AULO_NEW(DecoderRaw, static_cast<const TrackParams*>(argument));
}

}  // namespace aulo
