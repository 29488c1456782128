/*
 * Reads how a sound is to be started: a byte of flags, then just the optional fields those flags
 * announce. Absent fields are set to zero or emptied, so an object used twice keeps nothing from
 * its earlier read.
 */
#include "swfcore/swf/SoundInfo.h"

#include "swfcore/core/Stream.h"

namespace swfcore {

void SoundInfo::read(Stream& in)
{
    in.align();
    in.readUInt(2);
    stop = in.readBit();
    noMultiple = in.readBit();
    hasEnvelope = in.readBit();
    hasLoops = in.readBit();
    hasOutPoint = in.readBit();
    hasInPoint = in.readBit();
    // The fields follow in the reverse order of their flags, so these reads can't be reordered.
    inPoint = hasInPoint ? in.readU32() : 0;
    outPoint = hasOutPoint ? in.readU32() : 0;
    loopCount = hasLoops ? in.readU16() : 0;
    envelope.clear();
    if (hasEnvelope) {
        const int32_t count = in.readU8();
        envelope.reserve(count);
        for (int32_t i = 0; i < count; ++i) {
            SoundEnvelope point;
            point.pos44 = in.readU32();
            point.leftLevel = in.readU16();
            point.rightLevel = in.readU16();
            envelope.push_back(point);
        }
    }
}

}  // namespace swfcore
