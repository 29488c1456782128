/*
 * Frees cursors on behalf of their stream and reports a cursor's stream size, 0 without a stream.
 */
#include "aulo/io/StreamInterface.h"

#include "aulo/core/Memory.h"
#include "aulo/io/StreamCursorInterface.h"

namespace aulo {

void StreamInterface::DestroyCursor(StreamCursorInterface* cursor)
{
    Delete(cursor);
}

int32_t StreamCursorInterface::GetSize() const
{
    return mStream ? mStream->GetSize() : 0;
}

}  // namespace aulo
