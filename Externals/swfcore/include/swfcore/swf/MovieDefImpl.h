#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/swf/MovieDefinition.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

class FileStream;
class RootMovie;
class abc_def;

// The definition of a whole movie, read at once from a SWF file (FWS, or
// CWS through the inflating adapter): header values, the dictionaries by
// character id, the playlists and init actions of every frame, labels,
// exports, imports and symbol classes. Immutable once read.
class MovieDefImpl : public MovieDefinition {
public:
    struct Resource {
        int32_t id = 0;
        StrongRef<CharacterDef> definition;
    };
    struct Scene {
        int32_t frameOffset;
        const String* name;
    };

    MovieDefImpl(Player* player, int32_t skipBitmaps, int32_t skipFontShapes, const char* url);
    ~MovieDefImpl() override;

    bool is(int32_t classId) const override { return classId == kMovieDefinitionId || MovieDefinition::is(classId); }

    // Reads the header from the file's current position, then every tag.
    // A bad signature leaves the definition empty (frame count 0). The
    // file stays the caller's.
    void read(FileStream* file);
    bool hasHeader() const { return mFrameCount > 0; }
    bool isCompressed() const { return mCompressed; }
    // The header's file length.
    uint32_t getFileLength() const { return mFileLength; }
    int32_t getBytesLoaded() const { return mBytesLoaded; }

    int32_t getVersion() const override { return mVersion; }
    float getFrameRate() const override { return mFrameRate; }
    void setFrameRate(float fps) { mFrameRate = fps; }
    float getWidthPixels() const override;
    float getHeightPixels() const override;
    const Rect& getFrameSize() const { return mFrameSize; }
    const Array<ExecuteTag*>* getInitActions(int32_t frame) const override;
    bool hasInitActions() const { return mHasInitActions; }

    CharacterDef* getCharacterDef(int32_t id) override { return lookup(mCharacters, id); }
    CharacterDef* getFont(int32_t id) override { return lookup(mFonts, id); }
    // Every font the movie defines, for the developer tools.
    void collectFonts(Array<CharacterDef*>& out) const
    {
        for (const auto& entry : mFonts) {
            out.push_back(entry.value.get());
        }
    }
    bool getSkipFontShapes() const override { return mSkipFontShapes != 0; }
    CharacterDef* getBitmapCharacter(int32_t id) override { return lookup(mBitmaps, id); }
    CharacterDef* getSoundSample(int32_t id) override { return lookup(mSounds, id); }
    // Names match ignoring letter case.
    CharacterDef* getExportedResource(const char* name) override;
    bool getSkipBitmaps() const override { return mSkipBitmaps != 0; }
    // Names match exactly.
    CharacterDef* getImport(const char* name, int32_t* id) const;
    // The class name bound to a character id, or null.
    const String* getSymbolClass(int32_t id) const;
    int32_t getSymbolClassCount() const { return mSymbolClasses.count(); }
    int32_t getExportCount() const { return mExports.count(); }
    int32_t getImportCount() const { return mImports.count(); }
    int32_t getCharacterCount() const { return mCharacters.count(); }
    // The bitmaps of every bitmap character, in definition order.
    int32_t getBitmapInfoCount() const { return mBitmapInfos.size(); }
    BitmapInfo* getBitmapInfo(int32_t i) const { return mBitmapInfos[i].get(); }
    abc_def* getABC() const { return mAbc.get(); }
    // The entry script of the bytecode runs once per definition: true on
    // the first call only, while there is bytecode.
    bool takeEntryScript()
    {
        const bool due = mAbc.get() != nullptr && !mEntryScriptTaken;
        mEntryScriptTaken = true;
        return due;
    }
    // The running instance: a root movie whose root sprite is a new sprite
    // of this definition (its own root, id -1), "$version" set to "WIN".
    // With the Player's instance cache on, the root made before while it
    // lives: the definition only observes it, as the root holds the
    // definition.
    StrongRef<RootMovie> createInstance();
    const String& getAbcName() const { return mAbcName; }
    const String& getUrl() const { return mUrl; }
    const uint8_t* getDebugId() const { return mDebugId; }
    // Taken from the library context's counter when the definition is made
    // (0 without a context): the debugger names the root movie's definition
    // by it.
    int32_t getSerial() const { return mSerial; }
    uint32_t getFileAttributes() const { return mFileAttributes; }
    const Array<Scene>& getScenes() const { return mScenes; }
    const Array<FrameLabel>& getFrameLabelData() const { return mFrameLabelData; }
    // Visits every export: name, id, definition.
    template <class F>
    void forEachExport(F&& visit) const
    {
        for (const auto& entry : mExports) {
            visit(entry.key, entry.value.id, entry.value.definition.get());
        }
    }

    // Visits every dictionary entry: "character", "font" or "bitmap", id,
    // definition.
    template <class F>
    void forEachDefinition(F&& visit) const
    {
        const struct {
            const char* kind;
            const Dictionary* table;
        } tables[] = {{"character", &mCharacters}, {"font", &mFonts}, {"bitmap", &mBitmaps}, {"sound", &mSounds}};
        for (const auto& t : tables) {
            for (const auto& entry : *t.table) {
                visit(t.kind, entry.key, entry.value.get());
            }
        }
    }
    // Visits every import: name, id, definition.
    template <class F>
    void forEachImport(F&& visit) const
    {
        for (const auto& entry : mImports) {
            visit(entry.key, entry.value.id, entry.value.definition.get());
        }
    }
    // Visits every symbol class: id, class name.
    template <class F>
    void forEachSymbolClass(F&& visit) const
    {
        for (const auto& entry : mSymbolClasses) {
            visit(entry.key, entry.value);
        }
    }

    void addCharacter(int32_t id, CharacterDef* definition) override;
    void addFont(int32_t id, CharacterDef* font) override;
    void addBitmapCharacter(int32_t id, CharacterDef* bitmap) override;
    void addSoundSample(int32_t id, CharacterDef* sample) override;
    void exportResource(const char* name, int32_t id, CharacterDef* resource) override;
    // Records `name` when the source exports it as a definition other than a
    // font; the source is kept alive with this movie.
    void addImport(MovieDefImpl* source, const char* name, int32_t id) override;
    // Records the class name for the id. In an ActionScript 3 player a class
    // of that name that exists already is bound to the id's definition (a
    // bitmap character when the id names no other definition), which is
    // exported under the class name; a class bound before keeps its binding.
    void registerSymbolClass(const char* className, int32_t id) override;
    // The class bound to the id is looked up (its static initialisation run
    // when due) and given to the instance with its instance traits; the
    // constructor is the caller's to run. A root's id -1 counts as 0, and
    // id 0 gets nothing.
    void attachSymbolClass(ASObject* instance, int32_t characterId) override;
    // Names compare exactly.
    CharacterDef* findSpriteDefinitionByClassName(const char* className, int32_t* id) override;
    void addScene(int32_t frameOffset, const char* name) override;
    void addFrameLabelData(int32_t frame, const char* label) override;
    void setABC(const char* name, abc_def* abc) override;
    void addInitAction(int32_t spriteId, ExecuteTag* tag) override;
    void setDebugId(const uint8_t* id) override;
    void setFileAttributes(uint32_t flags) override { mFileAttributes = flags; }

private:
    using Dictionary = Hash<int32_t, StrongRef<CharacterDef>, IntegerHash, IntegerEqual>;
    using NameTable = Hash<const String*, Resource, InternedNameHash, InternedEqualNocase>;
    using ExactNameTable = Hash<const String*, Resource, InternedNameHash, InternedEqualBytes>;

    static CharacterDef* lookup(const Dictionary& table, int32_t id);
    const String* intern(const char* text);

    Dictionary mCharacters;
    Dictionary mFonts;
    Dictionary mBitmaps;
    Dictionary mSounds;
    Array<Array<ExecuteTag*>> mInitActions;
    NameTable mExports;
    ExactNameTable mImports;
    Array<StrongRef<MovieDefImpl>> mImportSources;
    Array<StrongRef<BitmapInfo>> mBitmapInfos;
    Hash<int32_t, const String*, IntegerHash, IntegerEqual> mSymbolClasses;
    Array<Scene> mScenes;
    Array<FrameLabel> mFrameLabelData;
    StrongRef<abc_def> mAbc;
    // Every bytecode block of the movie, the last one (mAbc) included: the
    // classes of an earlier block reach their methods only through their
    // block, so it lives as long as the movie.
    Array<StrongRef<abc_def>> mAbcBlocks;
    String mAbcName;
    String mUrl;
    Rect mFrameSize;
    float mFrameRate = 30.0f;
    int32_t mVersion = 0;
    uint32_t mFileLength = 0;
    uint32_t mFileAttributes = 0;
    int32_t mSkipBitmaps;
    int32_t mSkipFontShapes;
    bool mCompressed = false;
    bool mHasInitActions = false;
    bool mEntryScriptTaken = false;
    uint8_t mDebugId[16] = {};
    int32_t mSerial = 0;
    WeakRef<RootMovie> mInstance;
};

}  // namespace swfcore
