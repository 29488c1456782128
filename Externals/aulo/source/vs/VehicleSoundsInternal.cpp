/*
 * Loads a sound package into segments, layers and events that are ready to play. ParseSoundPackage
 * empties the object, opens the stream and lets PackageReader walk the chunks, which fills the
 * owner's lists directly; FinishLoading then creates the voices and links turbo dump events to
 * their boost envelopes. The configuration name must be set before parsing, because the index
 * chunk is searched for it. Within the package, segments and the index have to come before the
 * configuration, since sounds look up their segment as they are read. A refusal empties the object
 * again, while a mere end of data keeps what was read.
 */
#include "aulo/vs/VehicleSoundsInternal.h"

#include <cmath>
#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/vs/VSClutchEvent.h"
#include "aulo/vs/VSEnvelope.h"
#include "aulo/vs/VSLayer.h"
#include "aulo/vs/VSStartupEvent.h"
#include "aulo/vs/VSStream.h"
#include "aulo/vs/VSTurboDumpEvent.h"

namespace aulo::vs {

// Walks the chunks of a package's metadata. Every count is capped by the
// bytes left, and the first read that fails ends the walk, so that a
// truncated or damaged package never builds records from stale values.
class VehicleSoundsInternal::PackageReader {
public:
    PackageReader(VehicleSoundsInternal& owner, VSStream& stream, int32_t bufferCount, int32_t bufferBytes)
        : mOwner(owner), mStream(stream), mBufferCount(bufferCount), mBufferBytes(bufferBytes)
    {
    }

    // Returns false only for a refused package. A stop, like running out of chunks, returns true,
    // and FinishLoading works with the records read so far.
    bool Run()
    {
        uint32_t tag;
        uint32_t size;
        while (mStream.ReadTagAndSize(tag, size)) {
            Step step;
            if (tag == Tag("Segm")) {
                step = ReadSegments(size);
            } else if (tag == Tag("Cfgs")) {
                // The index gets no size: it either consumes its own entries or jumps straight to
                // the selected configuration.
                step = ReadIndex();
            } else if (tag == Tag("Conf")) {
                step = ReadConfigurationChunk(size);
            } else if (tag == Tag("Cfgx")) {
                step = ReadExtraChunk(size);
            } else {
                // Unknown chunks are stepped over by their size. Seek returns nonzero on failure,
                // which ends the walk.
                step = mStream.Seek(size, 1) ? Step::kStop : Step::kGoOn;
            }
            if (step == Step::kRefuse) {
                return false;
            }
            if (step == Step::kStop) {
                break;
            }
        }
        return true;
    }

private:
    // kGoOn continues with the next record or chunk, kStop ends the walk but keeps what was
    // loaded, and kRefuse makes ParseSoundPackage discard everything.
    enum class Step { kGoOn, kStop, kRefuse };

    // Packs four letters with the first in the lowest byte, so "Segm" becomes 0x6D676553. The
    // casts through uint8_t keep a negative char from spreading its sign into the other bytes.
    static constexpr uint32_t Tag(const char (&text)[5])
    {
        return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
               uint32_t(uint8_t(text[3])) << 24;
    }

    // Integer parameters stored as floats; out-of-range values saturate.
    static int32_t ToInt(float value)
    {
        // Only NaN differs from itself; converting it to an integer would be undefined.
        if (!(value == value)) {
            return 0;
        }
        // The 0.1 makes up for values stored slightly too low: 2.95 becomes 3, while 2.5 still
        // becomes 2.
        const double shifted = double(value) + 0.1;
        if (shifted >= 2147483647.0) {
            return INT32_MAX;
        }
        if (shifted <= -2147483648.0) {
            return INT32_MIN;
        }
        return int32_t(shifted);
    }

    // The negated comparison also catches NaN, which ends up as the lower limit.
    static float Clamp(float value, float low, float high)
    {
        if (!(value >= low)) {
            return low;
        }
        return value > high ? high : value;
    }

    // How many records of at least `recordBytes` bytes can still follow.
    uint32_t Cap(uint32_t count, int32_t recordBytes) const
    {
        // With 100 bytes left and records of 40 bytes the result is 2, however large the stored
        // count is.
        const uint32_t room = uint32_t(mStream.GetBytesLeft()) / uint32_t(recordBytes);
        return count < room ? count : room;
    }

    // Reads the same 32 bits as a signed value; on failure the target is not written.
    bool ReadInt(int32_t& value)
    {
        uint32_t raw;
        if (!mStream.ReadUInt32(raw)) {
            return false;
        }
        value = int32_t(raw);
        return true;
    }

    // A 32-byte name; false (a refused package) without its NUL.
    bool ReadName(char (&name)[32], Step& failure)
    {
        if (mStream.ReadBytes(name, 32) != 32) {
            failure = Step::kStop;
            return false;
        }
        if (!std::memchr(name, 0, sizeof(name))) {
            failure = Step::kRefuse;
            return false;
        }
        return true;
    }

    // An entry is seven integers, 28 bytes, so three segments need a chunk size of exactly 88. The
    // product is taken in 64 bits so that a huge count cannot wrap around to a matching size.
    Step ReadSegments(uint32_t size)
    {
        uint32_t count;
        if (!mStream.ReadUInt32(count)) {
            return Step::kStop;
        }
        // The table has no room for a count its chunk does not hold.
        if (uint64_t(count) * 28 + 4 != size || count > uint32_t(mStream.GetBytesLeft()) / 28) {
            return Step::kRefuse;
        }
        for (uint32_t i = 0; i < count; ++i) {
            VSAudioSegment segment;
            if (!ReadInt(segment.id) || !ReadInt(segment.codec) || !ReadInt(segment.sampleRate) ||
                !ReadInt(segment.dataOffset) || !ReadInt(segment.dataSize) || !ReadInt(segment.frameCount) ||
                !ReadInt(segment.mode)) {
                return Step::kStop;
            }
            if (!mOwner.mSegments.Append(segment)) {
                return Step::kRefuse;
            }
        }
        return Step::kGoOn;
    }

    // Looks for the configuration name among entries of 40 bytes: a 4-byte id, a 32-byte name and
    // a 4-byte offset. If the name is not listed the walk goes on, but the first configuration
    // chunk then refuses the package because nothing is selected.
    Step ReadIndex()
    {
        uint32_t count;
        if (!mStream.ReadUInt32(count)) {
            return Step::kStop;
        }
        count = Cap(count, 40);
        for (uint32_t i = 0; i < count; ++i) {
            int32_t id;
            char name[32];
            Step failure = Step::kStop;
            if (!ReadInt(id)) {
                return Step::kStop;
            }
            if (!ReadName(name, failure)) {
                return failure;
            }
            if (std::strcmp(name, mOwner.mConfigurationName) == 0) {
                uint32_t offset;
                if (!mStream.ReadUInt32(offset)) {
                    return Step::kStop;
                }
                // An offset back into what was read would walk the same
                // chunks again, for ever.
                if (int64_t{offset} < mStream.GetPosition()) {
                    return Step::kRefuse;
                }
                mOwner.mSelectedId = id;
                mSelected = true;
                // Leaves the rest of the index unread; Run takes the next tag from this offset.
                return mStream.Seek(offset, 0) ? Step::kStop : Step::kGoOn;
            }
            // Steps over the offset of an entry that does not match.
            if (mStream.Seek(4, 1)) {
                return Step::kStop;
            }
        }
        return Step::kGoOn;
    }

    // Skips the rest of a chunk whose id (4 bytes) has been read.
    Step SkipRest(uint32_t size)
    {
        // A chunk of size 20 has 16 bytes left after its id. A size below 4 counts as nothing left
        // rather than seeking backwards.
        return mStream.Seek(size < 4 ? 0 : int64_t(size) - 4, 1) ? Step::kStop : Step::kGoOn;
    }

    // The selected configuration must be the first one met after the jump from the index. Others
    // are skipped only once a layer sound of the selected one has been read; before that they
    // refuse the package.
    Step ReadConfigurationChunk(uint32_t size)
    {
        if (!mSelected) {
            return Step::kRefuse;
        }
        int32_t id;
        if (!ReadInt(id)) {
            return Step::kStop;
        }
        if (id == mOwner.mSelectedId) {
            return ReadConfiguration();
        }
        if (!mConfigurationRead) {
            return Step::kRefuse;
        }
        return SkipRest(size);
    }

    // Reads the fixed header and then four tables in the order they are stored. That order
    // matters: event sounds look up their event, and layer sounds their layer, by id in the lists
    // filled just before.
    Step ReadConfiguration()
    {
        int32_t ignored;
        float unused;
        float decay;
        float response;
        if (!ReadInt(mOwner.mMinRpm) || !ReadInt(mOwner.mMaxRpm) || !ReadInt(ignored) || !ReadInt(mOwner.mIdleGear) ||
            !ReadInt(mOwner.mFirstGear) || !mStream.ReadFloat(unused) || !mStream.ReadFloat(decay) ||
            !mStream.ReadFloat(response)) {
            return Step::kStop;
        }
        mOwner.mLoadDecay = Clamp(decay, 0.0f, 1.0f);
        // A stored response of 2 gives 2800. The lower limit of 1 gives 1400, the same value that
        // Clear sets.
        mOwner.mLoadResponse = Clamp(response, 1.0f, 10.0f) * 1400.0f;
        Step step = ReadEvents();
        if (step == Step::kGoOn) {
            step = ReadEventSounds();
        }
        if (step == Step::kGoOn) {
            step = ReadLayers();
        }
        if (step == Step::kGoOn) {
            step = ReadLayerSounds();
        }
        return step;
    }

    Step ReadEvents()
    {
        uint32_t count;
        if (!mStream.ReadUInt32(count)) {
            return Step::kStop;
        }
        // The smallest event takes only 4 bytes, because ReadEvent consumes nothing but the type
        // word of a type it does not know.
        count = Cap(count, 4);
        for (uint32_t i = 0; i < count; ++i) {
            const Step step = ReadEvent();
            if (step != Step::kGoOn) {
                return step;
            }
        }
        return Step::kGoOn;
    }

    // Creates one event from its record. The record is filled completely before the event is
    // constructed, since the constructors take their settings from it.
    Step ReadEvent()
    {
        VSEventRecord record;
        Step failure = Step::kStop;
        uint32_t paramCount;
        if (!ReadInt(record.type)) {
            return Step::kStop;
        }
        if (record.type < VSEvent::kGearChange || record.type > VSEvent::kStartup) {
            return Step::kGoOn;
        }
        if (!ReadInt(record.id)) {
            return Step::kStop;
        }
        if (!ReadName(record.name, failure)) {
            return failure;
        }
        if (!mStream.ReadFloat(record.gain) || !mStream.ReadUInt32(paramCount)) {
            return Step::kStop;
        }
        VSEvent* event = nullptr;
        if (record.type == VSEvent::kStartup) {
            // One parameter pair whatever the count says: the sound's length.
            int32_t id;
            if (!ReadInt(id) || !mStream.ReadFloat(record.durationSeconds)) {
                return Step::kStop;
            }
            event = AULO_NEW(VSStartupEvent, record);
            mOwner.mHasStartup = true;
        } else {
            paramCount = Cap(paramCount, 4);
            for (uint32_t p = 0; p < paramCount; ++p) {
                const Step step = ReadEventParameter(record);
                if (step != Step::kGoOn) {
                    return step;
                }
            }
            if (record.type == VSEvent::kGearChange) {
                // The gears come from the configuration header, which has been read by now, and
                // not from the event's own parameters.
                record.idleGear = mOwner.mIdleGear;
                record.firstGear = mOwner.mFirstGear;
                event = AULO_NEW(VSClutchEvent, record);
            } else {
                event = AULO_NEW(VSTurboDumpEvent, record);
                mOwner.mHasTurbo = true;
            }
        }
        // The startup event goes to the front of the list, the others to the end in package order.
        const bool first = record.type == VSEvent::kStartup;
        if (!event || !mOwner.mEvents.Insert(first ? 0 : mOwner.mEvents.Count(), event)) {
            // The list did not take the event, so Clear would not find it and it has to be deleted
            // here.
            Delete(event);
            return Step::kRefuse;
        }
        return Step::kGoOn;
    }

    // Reads one parameter: an id, followed by a value only for the ids listed below. Reading a
    // value for another id would shift everything after it by four bytes.
    Step ReadEventParameter(VSEventRecord& record)
    {
        int32_t id;
        if (!ReadInt(id)) {
            return Step::kStop;
        }
        const bool gearChange = record.type == VSEvent::kGearChange;
        const bool hasValue = gearChange ? (id == 1 || id == 2) : (id == 1 || (id >= 3 && id <= 6));
        if (!hasValue) {
            return Step::kGoOn;
        }
        float value;
        if (!mStream.ReadFloat(value)) {
            return Step::kStop;
        }
        if (gearChange) {
            (id == 1 ? record.variations : record.history) = ToInt(value);
            return Step::kGoOn;
        }
        switch (id) {
        case 1:
            record.levels = ToInt(value);
            break;
        case 3:
            // The level table holds ten boundaries.
            if (record.boundaryCount == VSEventRecord::kMaxBoundaries) {
                return Step::kRefuse;
            }
            // Boundaries keep their package order and are not sorted here, although the band
            // search of the turbo dump event stops at the first one that is not below the level.
            record.boundaries[record.boundaryCount++] = value;
            break;
        case 4:
            record.threshold = value;
            break;
        case 5:
            record.minimumDrop = value;
            break;
        default:
            record.boostLayerId = ToInt(value);
            break;
        }
        return Step::kGoOn;
    }

    // The last descriptor with the id; an empty one (size 0) when none.
    VSAudioSegment FindSegment(int32_t id) const
    {
        VSAudioSegment found;
        // The loop does not leave at the first match, which is what makes a later duplicate win.
        for (int32_t i = 0; i < mOwner.mSegments.Count(); ++i) {
            if (mOwner.mSegments[i].id == id) {
                found = mOwner.mSegments[i];
            }
        }
        return found;
    }

    // Gathers what a voice needs to open its sound. The record refers to the shared package
    // stream, so that stream has to outlive every sound made from it.
    VSSoundRecord SoundRecord(const char (&name)[32], int32_t segmentId, bool loop, int32_t kind) const
    {
        VSSoundRecord record;
        std::memcpy(record.name, name, sizeof(record.name));
        record.loop = loop;
        record.segment = FindSegment(segmentId);
        record.stream = &mStream;
        record.kind = kind;
        record.bufferCount = mBufferCount;
        record.bufferBytes = mBufferBytes;
        return record;
    }

    // Each entry takes 44 bytes: the name and three integers. If several events share an id, the
    // first in the list gets the sound.
    Step ReadEventSounds()
    {
        uint32_t count;
        if (!mStream.ReadUInt32(count)) {
            return Step::kStop;
        }
        count = Cap(count, 44);
        for (uint32_t i = 0; i < count; ++i) {
            char name[32];
            Step failure = Step::kStop;
            int32_t eventId;
            int32_t segmentId;
            uint32_t loop;
            if (!ReadName(name, failure)) {
                return failure;
            }
            if (!ReadInt(eventId) || !ReadInt(segmentId) || !mStream.ReadUInt32(loop)) {
                return Step::kStop;
            }
            VSEvent* event = nullptr;
            for (int32_t e = 0; e < mOwner.mEvents.Count() && !event; ++e) {
                if (mOwner.mEvents[e]->GetId() == eventId) {
                    event = mOwner.mEvents[e];
                }
            }
            VSSoundRecord record = SoundRecord(name, segmentId, loop != 0, event ? event->GetType() : 0);
            // The entry has been consumed in full, so a sound without data or without its event
            // can be dropped and the next one read.
            if (record.segment.dataSize <= 0 || !event) {
                continue;
            }
            // Retriggered voices switch segments while streaming, so they
            // never hold a segment decoded whole.
            if (event->GetType() != VSEvent::kStartup && record.segment.mode == VSAudioSegment::kModeDecoded) {
                record.segment.mode = VSAudioSegment::kModePooled;
            }
            event->AddSound(record);
        }
        return Step::kGoOn;
    }

    Step ReadLayers()
    {
        uint32_t count;
        if (!mStream.ReadUInt32(count)) {
            return Step::kStop;
        }
        // 44 bytes are a layer without envelopes: id, name, gain and envelope count.
        count = Cap(count, 44);
        for (uint32_t i = 0; i < count; ++i) {
            const Step step = ReadLayer();
            if (step != Step::kGoOn) {
                return step;
            }
        }
        return Step::kGoOn;
    }

    Step ReadLayer()
    {
        int32_t id;
        char name[32];
        float gain;
        uint32_t envelopes;
        Step failure = Step::kStop;
        if (!ReadInt(id)) {
            return Step::kStop;
        }
        if (!ReadName(name, failure)) {
            return failure;
        }
        if (!mStream.ReadFloat(gain) || !mStream.ReadUInt32(envelopes)) {
            return Step::kStop;
        }
        VSLayer* layer = AULO_NEW(VSLayer, id, name, gain);
        // The layer joins the list before its envelopes are read, so from here on Clear frees it
        // if a later read fails.
        if (!layer || !mOwner.mLayers.Append(layer)) {
            Delete(layer);
            return Step::kRefuse;
        }
        // An envelope without points takes 48 bytes: the name and four integers.
        envelopes = Cap(envelopes, 48);
        for (uint32_t e = 0; e < envelopes; ++e) {
            const Step step = ReadEnvelope(*layer);
            if (step != Step::kGoOn) {
                return step;
            }
        }
        return Step::kGoOn;
    }

    // Creates the envelope inside the layer first and adds its points as they are read. Besides
    // storing them, it tracks the highest y for the pitch headroom.
    Step ReadEnvelope(VSLayer& layer)
    {
        int32_t ignored;
        char name[32];
        int32_t input;
        int32_t output;
        uint32_t points;
        Step failure = Step::kStop;
        if (!ReadInt(ignored)) {
            return Step::kStop;
        }
        if (!ReadName(name, failure)) {
            return failure;
        }
        if (!ReadInt(input) || !ReadInt(output) || !mStream.ReadUInt32(points)) {
            return Step::kStop;
        }
        VSEnvelope* envelope = layer.CreateEnvelope(name, input, output);
        if (!envelope) {
            return Step::kRefuse;
        }
        points = Cap(points, 12);
        float largest = 0.0f;
        for (uint32_t p = 0; p < points; ++p) {
            VSEnvelope::Point point;
            if (!ReadInt(point.curve) || !mStream.ReadFloat(point.x) || !mStream.ReadFloat(point.y)) {
                return Step::kStop;
            }
            // Curve numbers outside 0 to 3 are all stored as -1, so only one value has to be
            // handled for them.
            if (point.curve < 0 || point.curve > 3) {
                point.curve = -1;
            }
            if (!envelope->AddPoint(point)) {
                return Step::kRefuse;
            }
            // The first point sets the start value, so points that are all negative still give
            // their true maximum: -2 and -1 yield -1, not 0.
            largest = p == 0 || point.y > largest ? point.y : largest;
        }
        // Must happen before the layer sounds are read, because each of them copies the headroom
        // of its layer into its record.
        if (output == VSEnvelope::kOutputPitch && points > 0) {
            layer.ScalePitchHeadroom(largest);
        }
        return Step::kGoOn;
    }

    // Attaches sounds to the layers read before. The record layout depends on the version rank,
    // and the fields have to be read in exactly this order.
    Step ReadLayerSounds()
    {
        uint32_t count;
        if (!mStream.ReadUInt32(count)) {
            return Step::kStop;
        }
        const int rank = mStream.GetVersionRank();
        // A record is the name plus 10, 11 or 12 integers, that is 72, 76 or 80 bytes. Rank 1 adds
        // a separate fade-out curve and rank 2 the stopOutOfRange flag.
        count = Cap(count, 32 + 4 * (rank == 0 ? 10 : rank == 1 ? 11 : 12));
        for (uint32_t i = 0; i < count; ++i) {
            char name[32];
            Step failure = Step::kStop;
            int32_t segmentId;
            uint32_t loop;
            uint32_t stopOutOfRange = 0;
            uint32_t pitchFollows;
            VSLayerSoundRecord record;
            if (!ReadName(name, failure)) {
                return failure;
            }
            bool read = ReadInt(record.layerId) && ReadInt(segmentId) && ReadInt(record.referenceRpm) &&
                        ReadInt(record.minRpm) && ReadInt(record.maxRpm) && ReadInt(record.fadeInEndRpm) &&
                        ReadInt(record.fadeOutStartRpm) && ReadInt(record.fadeInCurve);
            if (read && rank == 0) {
                // The one curve of the oldest version serves both fades.
                record.fadeOutCurve = record.fadeInCurve;
            } else if (read) {
                read = ReadInt(record.fadeOutCurve);
            }
            // Once a read has failed, the short circuits skip the others, and the return below
            // comes before any unset variable is used.
            read = read && mStream.ReadUInt32(loop);
            if (read && rank >= 2) {
                read = mStream.ReadUInt32(stopOutOfRange);
            }
            if (!read || !mStream.ReadUInt32(pitchFollows)) {
                return Step::kStop;
            }
            // Both curves get the same check: values outside 0 to 2 fall back to the quarter sine.
            for (int32_t* curve : {&record.fadeInCurve, &record.fadeOutCurve}) {
                if (*curve < 0 || *curve > 2) {
                    *curve = VSLayerSoundRecord::kCurveQuarterSine;
                }
            }
            record.stopOutOfRange = stopOutOfRange != 0;
            record.pitchFollowsRpm = pitchFollows != 0;
            record.sound = SoundRecord(name, segmentId, loop != 0, VSSoundRecord::kLayerSound);
            VSLayer* layer = nullptr;
            for (int32_t l = 0; l < mOwner.mLayers.Count() && !layer; ++l) {
                if (mOwner.mLayers[l]->GetId() == record.layerId) {
                    layer = mOwner.mLayers[l];
                }
            }
            // A sound with no matching layer or no data is left out without ending the load.
            if (layer && record.sound.segment.dataSize > 0) {
                record.pitchHeadroom = layer->GetPitchHeadroom();
                layer->AddSound(record);
            }
            // Set even for a sound that was left out: it records that the configuration was read
            // this far, which lets later configuration chunks be skipped.
            mConfigurationRead = true;
        }
        return Step::kGoOn;
    }

    // Applies extra settings to the selected configuration. It works on the layers already in the
    // list, so the chunk has to follow its configuration chunk to mark a layer for wobble.
    Step ReadExtraChunk(uint32_t size)
    {
        int32_t id;
        if (!ReadInt(id)) {
            return Step::kStop;
        }
        if (!mSelected || id != mOwner.mSelectedId) {
            return SkipRest(size);
        }
        uint32_t count;
        if (!mStream.ReadUInt32(count)) {
            return Step::kStop;
        }
        // Capped by 4 bytes because an unknown key has no value after it.
        count = Cap(count, 4);
        for (uint32_t i = 0; i < count; ++i) {
            int32_t key;
            float value;
            if (!ReadInt(key)) {
                return Step::kStop;
            }
            if (key < 0 || key > 3) {
                continue;
            }
            if (!mStream.ReadFloat(value)) {
                return Step::kStop;
            }
            switch (key) {
            case 0:
                mOwner.mWobbleRate = value;
                // The phase advance in radians for one mixer period: a rate of 5 with a period of
                // 0.01 seconds gives about 0.314.
                mOwner.mWobblePhaseStep = double(value) * 2.0 * 3.14159265358979323846 * mOwner.mMixerPeriodSeconds;
                break;
            case 1:
                mOwner.mWobbleDepth = value;
                break;
            case 2:
                for (int32_t l = 0; l < mOwner.mLayers.Count(); ++l) {
                    // The layer id is stored as a float like the other values, hence the
                    // conversion; each layer with that id is marked.
                    if (mOwner.mLayers[l]->GetId() == ToInt(value)) {
                        mOwner.mLayers[l]->SetWobble(true);
                    }
                }
                break;
            default:
                mOwner.mVolume = value;
                break;
            }
        }
        return Step::kGoOn;
    }

    VehicleSoundsInternal& mOwner;
    VSStream& mStream;
    int32_t mBufferCount;
    int32_t mBufferBytes;
    // Set once the index has listed the wanted configuration; until then mSelectedId must not be
    // relied on.
    bool mSelected = false;
    // Set by the first complete layer sound record of the selected configuration.
    bool mConfigurationRead = false;
};

VehicleSoundsInternal::VehicleSoundsInternal() = default;

// The thread is stopped before the mutex is taken, since a thread waiting for that mutex could not
// end while it is held here.
VehicleSoundsInternal::~VehicleSoundsInternal()
{
    StopThread();
    ScopedLock lock(mMutex);
    Clear();
}

// Frees the loaded package and restores the defaults. Layers and events go before the stream
// because their sounds read from it. The configuration name is kept on purpose of use:
// ParseSoundPackage calls this first and still needs the name afterwards.
void VehicleSoundsInternal::Clear()
{
    for (int32_t i = 0; i < mLayers.Count(); ++i) {
        Delete(mLayers[i]);
    }
    for (int32_t i = 0; i < mEvents.Count(); ++i) {
        Delete(mEvents[i]);
    }
    mLayers.Clear();
    mEvents.Clear();
    mSegments.Clear();
    Delete(mStream);
    mStream = nullptr;
    mSelectedId = -1;
    mMinRpm = 0;
    mMaxRpm = 0;
    mIdleGear = 0;
    // First gear and load response have defaults other than zero, which apply until a
    // configuration header is read.
    mFirstGear = 1;
    mLoadDecay = 0.0f;
    mLoadResponse = 1400.0f;
    mHasTurbo = false;
    mHasStartup = false;
    mWobbleRate = 0.0f;
    mWobbleDepth = 0.0f;
    mWobblePhaseStep = 0.0;
    mVolume = 1.0f;
}

// A missing or overlong name leaves the previous one in place. The length check does not count the
// terminating NUL, so the buffer needs one byte more than kMaxConfigurationName.
bool VehicleSoundsInternal::SetConfigurationName(const char* name)
{
    if (!name || std::strlen(name) > size_t(kMaxConfigurationName)) {
        return false;
    }
    std::strcpy(mConfigurationName, name);
    return true;
}

// The previous package is dropped before the new path is even checked, so every failure leaves the
// object empty rather than with the old sounds. The buffer count and size are only passed on into
// the sound records.
bool VehicleSoundsInternal::ParseSoundPackage(const char* path, int32_t bufferCount, int32_t bufferBytes)
{
    Clear();
    if (!path || std::strlen(path) > size_t(kMaxPath)) {
        return false;
    }
    // The sounds' cursors read the package while they live.
    mStream = AULO_NEW(VSStream, path, VSStream::kModeRead);
    if (!mStream || !mStream->IsValid()) {
        Clear();
        return false;
    }
    PackageReader reader(*this, *mStream, bufferCount, bufferBytes);
    if (!reader.Run() || !FinishLoading()) {
        Clear();
        return false;
    }
    return true;
}

}  // namespace aulo::vs

namespace aulo::vs {

// Turns the records into playable sounds. A layer that cannot create its sounds fails the whole
// load, whereas an event that cannot finish is just removed.
bool VehicleSoundsInternal::FinishLoading()
{
    for (int32_t i = 0; i < mLayers.Count(); ++i) {
        if (!mLayers[i]->CreateSounds()) {
            return false;
        }
    }
    // The index advances only when an event stays, because RemoveAt moves the next event into the
    // current place.
    for (int32_t i = 0; i < mEvents.Count();) {
        // An event with nothing to play never plays.
        if (mEvents[i]->FinishLoading()) {
            ++i;
            continue;
        }
        if (mEvents[i]->GetType() == VSEvent::kTurboDump) {
            mHasTurbo = false;
        } else if (mEvents[i]->GetType() == VSEvent::kStartup) {
            mHasStartup = false;
        }
        Delete(mEvents[i]);
        mEvents.RemoveAt(i);
    }
    // Runs after the removals, so only events that can play are given envelopes.
    GetTurboDumpEnvelopes();
    mEventGear = mIdleGear;
    return true;
}

// Gives each turbo dump event the curves its boost is computed from: the first rpm and the first
// load envelope with gain output in the layer it names.
void VehicleSoundsInternal::GetTurboDumpEnvelopes()
{
    for (int32_t e = 0; e < mEvents.Count(); ++e) {
        if (mEvents[e]->GetType() != VSEvent::kTurboDump) {
            continue;
        }
        auto* turbo = static_cast<VSTurboDumpEvent*>(mEvents[e]);
        const VSEnvelope* rpm = nullptr;
        const VSEnvelope* load = nullptr;
        for (int32_t l = 0; l < mLayers.Count(); ++l) {
            if (mLayers[l]->GetId() != turbo->GetBoostLayerId()) {
                continue;
            }
            const RecordList<VSEnvelope*>& envelopes = mLayers[l]->GetEnvelopes();
            for (int32_t i = 0; i < envelopes.Count(); ++i) {
                const VSEnvelope* envelope = envelopes[i];
                if (envelope->GetOutput() != VSEnvelope::kOutputGain) {
                    continue;
                }
                if (!rpm && envelope->GetInput() == VSEnvelope::kInputRpm) {
                    rpm = envelope;
                } else if (!load && envelope->GetInput() == VSEnvelope::kInputLoad) {
                    load = envelope;
                }
            }
            // Only the first layer with the id is searched, even when it lacks one of the two
            // envelopes.
            break;
        }
        // Without both envelopes there is no boost to lose.
        if (rpm && load) {
            turbo->SetBoostEnvelopes(*rpm, *load);
        }
    }
}

}  // namespace aulo::vs
