#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/swf/CharacterDef.h"

namespace swfcore {

class ExecuteTag;
class FileStream;
class MovieDefImpl;
class Stream;
class String;
class abc_def;
struct ColorTransform;
struct Matrix;

// A frame label and the 0-based frame it names.
struct FrameLabel {
    int32_t frame;
    const String* label;
};

// A definition with a timeline: the frame count, one playlist of execute
// tags per frame and the frame labels, filled by a tag loop. The movie
// (MovieDefImpl) and the sprites inside it (SpriteDefinition) differ in what
// they keep of the shared tables: a sprite refuses additions to them and
// asks its movie. Each tag loader is handed the definition the tag sits in.
class MovieDefinition : public CharacterDef {
public:
    MovieDefinition(Player* player, int32_t id);
    ~MovieDefinition() override;

    bool is(int32_t classId) const override { return classId == kTimelineDefinitionId || CharacterDef::is(classId); }

    virtual int32_t getVersion() const = 0;
    virtual float getFrameRate() const = 0;
    virtual float getWidthPixels() const = 0;
    virtual float getHeightPixels() const = 0;
    int32_t getFrameCount() const { return mFrameCount; }
    int32_t getLoadedFrames() const { return mLoadedFrames; }
    // The tags of a frame; null outside the frame count.
    const Array<ExecuteTag*>* getPlaylist(int32_t frame) const;
    virtual const Array<ExecuteTag*>* getInitActions(int32_t) const { return nullptr; }

    // Labels match ignoring letter case; `frame` is written only when found.
    bool getLabeledFrame(const char* label, int32_t* frame) const;
    // Every label with its frame, by ascending frame.
    void getFrameLabels(Array<FrameLabel>& out) const;
    // The same as a script array of frame labels, built on the first request
    // and the same array afterwards (buildFrameLabelArray).
    ASObject* getFrameLabels();
    int32_t getFrameLabelCount() const { return mLabels.count(); }

    // Dictionary access; a sprite asks its movie.
    virtual CharacterDef* getCharacterDef(int32_t id) = 0;
    virtual CharacterDef* getFont(int32_t id) = 0;
    virtual CharacterDef* getBitmapCharacter(int32_t id) = 0;
    virtual CharacterDef* getSoundSample(int32_t id) = 0;
    virtual CharacterDef* getExportedResource(const char* name) = 0;
    virtual bool getSkipBitmaps() const { return false; }
    // Definitions that keep no glyph outlines (the empty ones of run-time
    // sprites) read fonts for their names and metrics only.
    virtual bool getSkipFontShapes() const { return false; }

    // What the loaders add. A sprite refuses the shared ones with a message.
    virtual void addCharacter(int32_t id, CharacterDef* definition) = 0;
    virtual void addFont(int32_t id, CharacterDef* font) = 0;
    virtual void addBitmapCharacter(int32_t id, CharacterDef* bitmap) = 0;
    virtual void addSoundSample(int32_t id, CharacterDef* sample) = 0;
    virtual void exportResource(const char* name, int32_t id, CharacterDef* resource) = 0;
    virtual void addImport(MovieDefImpl* source, const char* name, int32_t id) = 0;
    virtual void registerSymbolClass(const char* className, int32_t id) = 0;
    virtual void addScene(int32_t frameOffset, const char* name) = 0;
    virtual void addFrameLabelData(int32_t frame, const char* label) = 0;
    virtual void setABC(const char* name, abc_def* abc) = 0;
    virtual void addInitAction(int32_t spriteId, ExecuteTag* tag) = 0;
    virtual void setDebugId(const uint8_t*) {}
    virtual void setFileAttributes(uint32_t) {}
    // Appends to the playlist of the frame being read. Tags of frames past
    // the frame count (more ShowFrames than announced) are destroyed, and
    // the first such frame is logged.
    void addExecuteTag(ExecuteTag* tag);
    // Names the frame being read; a label used again moves to the newer frame.
    virtual void addFrameName(const char* label);
    virtual bool onShowFrame() { return false; }

    // The timeline's stream sound: -1 when the movie has none.
    int32_t getStreamSoundId() const { return mStreamSoundId; }
    int32_t getStreamSoundFormat() const { return mStreamSoundFormat; }
    int32_t getStreamSoundStartFrame() const { return mStreamSoundStartFrame; }
    void setStreamSound(int32_t id, int32_t format)
    {
        mStreamSoundId = id;
        mStreamSoundFormat = format;
    }
    void setStreamSoundStartFrame(int32_t frame) { mStreamSoundStartFrame = frame; }

    // While reading: the matrix and colour transform that the latest place
    // tag gave each depth (pointers into those tags), for the next place
    // tag's undo. Emptied when the tag loop ends.
    struct DepthTransforms {
        const Matrix* matrix = nullptr;
        const ColorTransform* colorTransform = nullptr;
    };
    DepthTransforms& getDepthTransforms(int32_t depth);

    // The ActionScript 2 class that registerClass bound to this definition:
    // observed only, so a class the scripts dropped binds nothing.
    void setRegisteredClass(ASObject* constructor) { mRegisteredClass = constructor; }
    ASObject* getRegisteredClass() { return mRegisteredClass.get(); }

    bool isLoadAborted() const { return mAbortLoading; }
    // True when reading stopped because the data ended before its announced
    // end or could not be inflated; what was read before stays.
    bool isReadCut() const { return mReadCut; }
    // Destroys a tag made by make_execute_tag.
    static void destroyTag(ExecuteTag* tag);

protected:
    // Sizes the playlists; a stored 0 counts as one frame.
    void setFrameCount(int32_t frames);
    // Reads tags until `end`, the loaders getting this definition. With
    // `stopAtEnd`, an End tag that is not at `end` stops reading with a
    // warning. Reading also stops, keeping what was read, when the input
    // stops advancing (data shorter than announced, corrupt compressed
    // data).
    void readTagLoop(Stream& stream, int32_t end, bool stopAtEnd);
    // False, logging once, when the frame being read lies past the count.
    bool frameIsOpen();
    static void destroyTags(Array<Array<ExecuteTag*>>& lists);
    void setLabel(const String* label, int32_t frame);
    const String* findLabel(const String& label, int32_t* frame) const;

    int32_t mFrameCount = 0;
    int32_t mLoadedFrames = 0;
    bool mAbortLoading = false;
    bool mReportedExtraFrames = false;
    bool mReadCut = false;
    int32_t mBytesLoaded = 0;
    int32_t mStreamSoundId = -1;
    int32_t mStreamSoundFormat = 0;
    int32_t mStreamSoundStartFrame = -1;
    Array<Array<ExecuteTag*>> mPlaylists;
    // The inflating stream while a compressed movie is read, else null.
    FileStream* mInflater = nullptr;

private:
    Hash<int32_t, DepthTransforms, IntegerHash, IntegerEqual> mDepthTransforms;
    StrongRef<ASObject> mFrameLabelArray;
    WeakRef<ASObject> mRegisteredClass;
    using LabelTable = Hash<const String*, int32_t, InternedNameHash, InternedEqualNocase>;
    LabelTable mLabels;
};

// Makes an execute tag in player memory; MovieDefinition::destroyTag frees it.
template <class T, class... Args>
T* make_execute_tag(Args&&... args);

}  // namespace swfcore

#include "swfcore/core/Alloc.h"

namespace swfcore {

template <class T, class... Args>
T* make_execute_tag(Args&&... args)
{
    void* memory = swf_new(sizeof(T));
    return memory != nullptr ? new (memory) T(static_cast<Args&&>(args)...) : nullptr;
}

}  // namespace swfcore
