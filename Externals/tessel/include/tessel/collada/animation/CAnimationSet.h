#pragma once

#include <vector>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/animation/SAnimationTargetDescription.h"

namespace tessel::collada {

class CAnimationTrackHandlerBase;

// The animation libraries an animator plays (each a database over one
// resource file holding one animation) and the one list of tracks their
// channels drive: per track its target, handler, value size and offset in a
// packed record of all track values, and per (library, track) whether the
// library animates the track, gives a constant for it, or neither. Switching
// animations is then a change of library index. Several animators, blenders
// and the Flash player share one set.
class CAnimationSet : public IReferenceCounted {
public:
    enum EBindingKind : s32 {
        EBK_NONE = 0,
        EBK_CONSTANT = 1,  // Value: the constant's bytes
        EBK_ANIMATED = 2,  // Value: the library's channel record
    };
    struct SBindingEntry {
        s32 Kind = EBK_NONE;
        const void* Value = nullptr;
    };

    CAnimationSet();
    ~CAnimationSet() override;

    // Keeps, with two libraries or more, the tracks some library can give no
    // value for (their entries stay EBK_NONE).
    virtual void setKeepUnmatchedTracks(bool keep) { m_KeepUnmatchedTracks = keep; }
    virtual CAnimationTrackHandlerBase* getTrackHandler(s32 track) const;
    // The index of the library over `database`'s file (added when new).
    virtual s32 addAnimationLibrary(const CColladaDatabase& database);
    // The file through the resource file manager (flags 0) with the default
    // factory; -1 (logged) when the file cannot be had, never the index of
    // another library.
    virtual s32 addAnimationLibrary(const char* url);
    // Tracks, binding table, value sizes and offsets, and library times.
    virtual void link();
    // The track of a channel record of one of the libraries: the first
    // matching track, else a new one at its sorted place. -1 when the
    // channel belongs to no library, has no handler or a type outside the
    // target types (logged).
    virtual s32 addTrack(const u8* channel);
    // Null outside the tracks.
    virtual const SAnimationTargetDescription* getTrackTarget(s32 track) const;

    s32 getTrackCount() const { return m_TrackCount; }
    // Tracks added since the last link count as well.
    s32 getAddedTrackCount() const { return static_cast<s32>(m_TrackTargets.size()); }
    const std::vector<u8>& getValueSizes() const { return m_ValueSizes; }
    const std::vector<u16>& getValueOffsets() const { return m_ValueOffsets; }

    u32 getDatabaseCount() const { return static_cast<u32>(m_Libraries.size()); }
    s32 getAnimationLibraryCount() const { return static_cast<s32>(m_Libraries.size()); }
    // Null for an index not below the count.
    const CColladaDatabase* getDatabase(u32 index) const
    {
        return index < m_Libraries.size() ? &m_Libraries[index] : nullptr;
    }
    // Library `library`'s animation record (its file's root), or null.
    u8* getAnimation(s32 library) const;
    // EBK_NONE for a pair outside the table.
    SBindingEntry getBinding(s32 library, s32 track) const;
    // 0 for an index outside the libraries.
    f32 getLibraryStart(s32 library) const;
    f32 getLibraryEnd(s32 library) const;
    f32 getLibraryDuration(s32 library) const;

    // The target description of a channel record of `database`: its UID,
    // type, sub-index byte and parameter name. False when the records leave
    // the image.
    static bool readChannelTarget(const CColladaDatabase& database, const u8* channel,
                                  SAnimationTargetDescription& out);

private:
    const CColladaDatabase* findLibraryOf(const u8* record) const;
    void removeTrack(size_t track);

    bool m_KeepUnmatchedTracks = false;
    std::vector<SAnimationTargetDescription> m_TrackTargets;
    std::vector<CAnimationTrackHandlerBase*> m_TrackHandlers;
    s32 m_TrackCount = 0;
    std::vector<u8> m_ValueSizes;
    std::vector<u16> m_ValueOffsets;
    std::vector<CColladaDatabase> m_Libraries;
    std::vector<SBindingEntry> m_BindingTable;
    std::vector<f32> m_LibraryStart;
    std::vector<f32> m_LibraryEnd;
    std::vector<f32> m_LibraryDuration;
};

}  // namespace tessel::collada
