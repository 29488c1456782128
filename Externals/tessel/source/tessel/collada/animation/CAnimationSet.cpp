/*
 * Merges the animation channels of several Collada files into one sorted list of tracks and works
 * out, for each file and track, where the value comes from. Libraries go in first through
 * addAnimationLibrary; link() then feeds their channels to addTrack, drops tracks that some
 * library cannot supply unless told to keep them, and builds the tables the getters read. A track
 * is one index shared by m_TrackTargets and m_TrackHandlers, so both vectors must change together.
 * Track indexes can shift until link() has finished.
 */
#include "tessel/collada/animation/CAnimationSet.h"

#include <algorithm>
#include <cstring>

#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/TrackHandlers.h"
#include "tessel/collada/animation/SAnimationChannel.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/core/EngineStatics.h"
#include "tessel/os/Printer.h"

namespace tessel::collada {

namespace lay = res::layout;

namespace {

constexpr u32 SetChannelTargetField = 16;
constexpr u32 SetTargetSize = 12;
constexpr s32 SetMorphWeightType = 18;
constexpr s32 SetMaterialParameterType = 114;
constexpr s32 SetLastMaterialParameterType = 119;

// Order of tracks: type ascending, then UID in byte order.
bool targetBefore(const SAnimationTargetDescription& a, const SAnimationTargetDescription& b)
{
    if (a.Type != b.Type) {
        return a.Type < b.Type;
    }
    return std::strcmp(a.Id != nullptr ? a.Id : "", b.Id != nullptr ? b.Id : "") < 0;
}

bool sameText(const char* a, const char* b)
{
    return std::strcmp(a != nullptr ? a : "", b != nullptr ? b : "") == 0;
}

}  // namespace

CAnimationSet::CAnimationSet() = default;
CAnimationSet::~CAnimationSet() = default;

CAnimationTrackHandlerBase* CAnimationSet::getTrackHandler(s32 track) const
{
    if (track < 0 || static_cast<size_t>(track) >= m_TrackHandlers.size()) {
        return nullptr;
    }
    return m_TrackHandlers[static_cast<size_t>(track)];
}

const SAnimationTargetDescription* CAnimationSet::getTrackTarget(s32 track) const
{
    if (track < 0 || static_cast<size_t>(track) >= m_TrackTargets.size()) {
        return nullptr;
    }
    return &m_TrackTargets[static_cast<size_t>(track)];
}

s32 CAnimationSet::addAnimationLibrary(const CColladaDatabase& database)
{
    // Libraries are told apart by their resource file pointer, so adding a file twice gives back
    // the first index and creates no second row.
    for (size_t i = 0; i < m_Libraries.size(); ++i) {
        if (m_Libraries[i].getResFile() == database.getResFile()) {
            return static_cast<s32>(i);
        }
    }
    m_Libraries.push_back(database);
    return static_cast<s32>(m_Libraries.size()) - 1;
}

s32 CAnimationSet::addAnimationLibrary(const char* url)
{
    CColladaResFileManager* manager = CColladaResFileManager::getInstance();
    boost::intrusive_ptr<CColladaResFile> file = manager != nullptr && url != nullptr ? manager->get(url, 0) : nullptr;
    if (!file) {
        os::Printer::logf(ELL_ERROR, "CAnimationSet::addAnimationLibrary: Unable to add url: %s\n",
                          url != nullptr ? url : "");
        return -1;
    }
    return addAnimationLibrary(CColladaDatabase(file));
}

u8* CAnimationSet::getAnimation(s32 library) const
{
    const CColladaDatabase* database = getDatabase(static_cast<u32>(library));
    // A negative index wraps to a huge u32 in the cast above, so the sign is tested here too and
    // the result is null whatever getDatabase returned.
    return database != nullptr && library >= 0 ? database->getRoot() : nullptr;
}

CAnimationSet::SBindingEntry CAnimationSet::getBinding(s32 library, s32 track) const
{
    // The track is checked against the row width because the table is flat: with 10 tracks,
    // library 0 and track 12 would otherwise read entry 12, which is track 2 of library 1.
    if (library < 0 || track < 0 || track >= m_TrackCount) {
        return {};
    }
    const size_t entry = static_cast<size_t>(library) * static_cast<size_t>(m_TrackCount) + static_cast<size_t>(track);
    return entry < m_BindingTable.size() ? m_BindingTable[entry] : SBindingEntry{};
}

// Gives 0 for an index without a value, which includes a library added since the last link().
// getLibraryEnd and getLibraryDuration follow the same rule.
f32 CAnimationSet::getLibraryStart(s32 library) const
{
    return library >= 0 && static_cast<size_t>(library) < m_LibraryStart.size()
               ? m_LibraryStart[static_cast<size_t>(library)]
               : 0.0f;
}

f32 CAnimationSet::getLibraryEnd(s32 library) const
{
    return library >= 0 && static_cast<size_t>(library) < m_LibraryEnd.size()
               ? m_LibraryEnd[static_cast<size_t>(library)]
               : 0.0f;
}

f32 CAnimationSet::getLibraryDuration(s32 library) const
{
    return library >= 0 && static_cast<size_t>(library) < m_LibraryDuration.size()
               ? m_LibraryDuration[static_cast<size_t>(library)]
               : 0.0f;
}

// out is reset before anything can fail, so on false the caller sees a default description and
// nothing left from an earlier channel.
bool CAnimationSet::readChannelTarget(const CColladaDatabase& database, const u8* channel,
                                      SAnimationTargetDescription& out)
{
    out = SAnimationTargetDescription{};
    const u8* target =
        channel != nullptr ? database.getSelfRelative(channel + SetChannelTargetField, SetTargetSize) : nullptr;
    if (target == nullptr) {
        return false;
    }
    out.Id = database.getString(target);
    out.Type = animation::load<s32>(target + 4);
    // The bytes at offset 8 have two readings: SubIndex takes the first one for any type, and for
    // types 114 to 119 the same place is also resolved as the parameter name.
    out.SubIndex = target[8];
    if (out.Type >= SetMaterialParameterType && out.Type <= SetLastMaterialParameterType) {
        out.ParameterName = database.getString(target + 8);
    }
    return true;
}

const CColladaDatabase* CAnimationSet::findLibraryOf(const u8* record) const
{
    for (const CColladaDatabase& library : m_Libraries) {
        if (library.contains(record, lay::ChannelSize)) {
            return &library;
        }
    }
    return nullptr;
}

s32 CAnimationSet::addTrack(const u8* channel)
{
    const CColladaDatabase* library = findLibraryOf(channel);
    SAnimationTargetDescription target;
    if (library == nullptr || !readChannelTarget(*library, channel, target)) {
        return -1;
    }
    // The type comes from the file: one outside the table indexes nothing.
    if (target.Type != -1 && (target.Type < 0 || target.Type >= static_cast<s32>(core::TARGET_TYPE_COUNT))) {
        os::Printer::logf(ELL_ERROR, "CAnimationSet::addTrack: channel \"%s\" of %s has target type %d",
                          target.Id != nullptr ? target.Id : "", library->getFileName(), target.Type);
        return -1;
    }
    // Reuse comes first, so channels from different files that drive the same target share a
    // track. Type -1 skips the search and goes straight to createTrackHandler.
    for (size_t t = 0; t < m_TrackTargets.size() && target.Type != -1; ++t) {
        const SAnimationTargetDescription& track = m_TrackTargets[t];
        if (track.Type == -1 || !core::isTargetTypeCompatible(track.Type, target.Type) ||
            !sameText(track.Id, target.Id)) {
            continue;
        }
        // Several morph weights can share one UID, so the sub index must match as well; weights 0
        // and 1 become two tracks.
        if (target.Type == SetMorphWeightType && track.SubIndex != target.SubIndex) {
            continue;
        }
        if (target.Type == SetMaterialParameterType && !sameText(track.ParameterName, target.ParameterName)) {
            continue;
        }
        return static_cast<s32>(t);
    }
    const SResFileImage& image = library->getResFile()->getImage();
    CAnimationTrackHandlerBase* handler = createTrackHandler(channel, image.Image.get(), image.LoadedSize);
    if (handler == nullptr) {
        return -1;
    }
    // Finds the first place not ordered before the new target. With tracks of type 1, 5 and 18, a
    // target of type 9 goes in at index 2 and the type 18 track moves to 3.
    size_t at = 0;
    while (at < m_TrackTargets.size() && targetBefore(m_TrackTargets[at], target)) {
        ++at;
    }
    m_TrackTargets.insert(m_TrackTargets.begin() + static_cast<std::ptrdiff_t>(at), target);
    m_TrackHandlers.insert(m_TrackHandlers.begin() + static_cast<std::ptrdiff_t>(at), handler);
    // The new track's own index: the last one would name another track
    // whenever the new one sorts before it.
    return static_cast<s32>(at);
}

// Later tracks move down by one, so a caller that is looping must look at the same index again.
// The index is not checked and must be valid.
void CAnimationSet::removeTrack(size_t track)
{
    m_TrackTargets.erase(m_TrackTargets.begin() + static_cast<std::ptrdiff_t>(track));
    m_TrackHandlers.erase(m_TrackHandlers.begin() + static_cast<std::ptrdiff_t>(track));
}

void CAnimationSet::link()
{
    auto channelOf = [](const CColladaDatabase& library, u32 c) -> u8* {
        u8* root = library.getRoot();
        return root != nullptr ? library.getArrayElement(root + lay::RootChannels, lay::ChannelSize, c) : nullptr;
    };
    if (!m_Libraries.empty()) {
        u8* root = m_Libraries.front().getRoot();
        const u32 count = root != nullptr ? animation::load<u32>(root + lay::RootChannels) : 0;
        // Reserve what the file can hold at most, never what a corrupt count says.
        const u32 bound =
            root != nullptr ? m_Libraries.front().getResFile()->getImage().LoadedSize / lay::ChannelSize : 0;
        m_TrackTargets.reserve(m_TrackTargets.size() + std::min(count, bound));
        m_TrackHandlers.reserve(m_TrackTargets.capacity());
    }
    for (const CColladaDatabase& library : m_Libraries) {
        for (u32 c = 0;; ++c) {
            const u8* channel = channelOf(library, c);
            if (channel == nullptr) {
                break;
            }
            addTrack(channel);
        }
    }
    // With several libraries, a track stays only if every one of them has either a channel or a
    // rest value for it; otherwise some library would have no source for that track.
    if (m_Libraries.size() >= 2 && !m_KeepUnmatchedTracks) {
        for (const CColladaDatabase& library : m_Libraries) {
            for (size_t t = 0; t < m_TrackTargets.size();) {
                const void* value = nullptr;
                if (library.findAnimationChannel(&m_TrackTargets[t]) == nullptr &&
                    !library.getTargetRestValue(&m_TrackTargets[t], value)) {
                    removeTrack(t);
                    continue;
                }
                ++t;
            }
        }
    }
    // Set after the pruning, since getBinding uses this count as the row width and it must equal
    // the stride used to fill the table below. With 10 tracks, library 2 and track 4 meet at entry
    // 24.
    m_TrackCount = static_cast<s32>(m_TrackTargets.size());

    const size_t tracks = m_TrackTargets.size();
    m_BindingTable.assign(m_Libraries.size() * tracks, SBindingEntry{});
    for (size_t l = 0; l < m_Libraries.size(); ++l) {
        for (size_t t = 0; t < tracks; ++t) {
            SBindingEntry& entry = m_BindingTable[l * tracks + t];
            // A channel takes precedence over a rest value. If the library has neither, the entry
            // keeps its default state.
            if (const u8* channel = m_Libraries[l].findAnimationChannel(&m_TrackTargets[t])) {
                entry = {EBK_ANIMATED, channel};
                continue;
            }
            const void* value = nullptr;
            if (m_Libraries[l].getTargetRestValue(&m_TrackTargets[t], value)) {
                entry = {EBK_CONSTANT, value};
            }
        }
    }

    m_ValueSizes.assign(tracks, 0);
    m_ValueOffsets.assign(tracks, 0);
    // Values are packed one after another in track order: sizes 12, 16 and 4 give offsets 0, 12
    // and 28.
    u32 offset = 0;
    for (size_t t = 0; t < tracks; ++t) {
        m_ValueSizes[t] = static_cast<u8>(m_TrackHandlers[t]->getValueSize());
        m_ValueOffsets[t] = static_cast<u16>(offset);
        offset += m_ValueSizes[t];
    }

    const size_t libraries = m_Libraries.size();
    m_LibraryStart.assign(libraries, 0.0f);
    m_LibraryEnd.assign(libraries, 0.0f);
    m_LibraryDuration.assign(libraries, 0.0f);
    for (size_t l = 0; l < libraries; ++l) {
        const u8* root = m_Libraries[l].getRoot();
        if (root == nullptr) {
            continue;
        }
        // The range is stored as two integers and converted to float: a start of 100 and an end of
        // 850 give a duration of 750.
        const auto start = static_cast<f32>(animation::load<s32>(root + lay::RootWholeRange + 4));
        const auto end = static_cast<f32>(animation::load<s32>(root + lay::RootWholeRange + 8));
        m_LibraryStart[l] = start;
        m_LibraryEnd[l] = end;
        m_LibraryDuration[l] = end - start;
    }
}

}  // namespace tessel::collada
