/*
 * Reads a segment straight from the stream's file, shifting positions within the segment by its
 * base offset.
 */
#include "aulo/vs/VSFileStreamCursor.h"

#include "aulo/vs/VSStream.h"

namespace aulo::vs {

bool VSFileStreamCursor::HasData() const
{
    return mVSStream && mVSStream->HasFile();
}

int32_t VSFileStreamCursor::ReadAt(int32_t at, void* buffer, int32_t count)
{
    return mVSStream->ReadFileAt(mBase + at, buffer, count);
}

}  // namespace aulo::vs
