/*
 * Reads a SWF movie from a file and keeps what it defines in tables keyed by character id or by
 * name. Reading checks the 8-byte header, chooses a plain or an inflating source, takes frame
 * size, rate and count, then hands the stream to the tag loop of the base class, which passes this
 * object to the tag loaders. Names stored here are interned by the player, so without a player the
 * methods that store a name do nothing. Definitions and source movies are held by strong
 * references, while init action tags are plain pointers that this class destroys itself.
 */
#include "swfcore/swf/MovieDefImpl.h"

#include <cmath>
#include <cstring>

#include "swfcore/core/FileStream.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/Stream.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/ExecuteTag.h"
#include "swfcore/swf/Inflater.h"

namespace swfcore {

namespace {

// "a.b.C" is class "C" of package "a.b"; a name without a point is in the
// top-level package.
void split_class_name(const char* qualified, String& packageName, String& className)
{
    // The last point is the one that counts, so a package of several levels stays whole. For
    // "a.b.C" it sits at index 3: the package takes the 3 characters before it and the class
    // starts at index 4.
    const char* dot = std::strrchr(qualified, '.');
    if (dot == nullptr) {
        packageName = String("");
        className = String(qualified);
        return;
    }
    packageName = String(qualified, int32_t(dot - qualified));
    className = String(dot + 1);
}

}  // namespace

MovieDefImpl::MovieDefImpl(Player* player, int32_t skipBitmaps, int32_t skipFontShapes, const char* url)
    : MovieDefinition(player, 0),
      mUrl(url != nullptr ? url : ""),
      mSkipBitmaps(skipBitmaps),
      mSkipFontShapes(skipFontShapes)
{
    if (LibraryContext* context = get_library_context(player)) {
        mSerial = context->nextSerial();
    }
}

MovieDefImpl::~MovieDefImpl()
{
    mAbortLoading = true;
    // The lists hold plain pointers, so the tags have to be destroyed by hand. The base destructor
    // does the same for the playlists afterwards.
    destroyTags(mInitActions);
}

float MovieDefImpl::getWidthPixels() const
{
    // The frame rectangle is already in pixels, and a fraction is rounded up: a width of 550.2 is
    // reported as 551.
    return std::ceil(mFrameSize.xMax - mFrameSize.xMin);
}

float MovieDefImpl::getHeightPixels() const
{
    return std::ceil(mFrameSize.yMax - mFrameSize.yMin);
}

void MovieDefImpl::read(FileStream* file)
{
    // The movie need not begin at offset 0 of the file, so the end of an uncompressed one is
    // measured from here.
    const int32_t start = file->tell();
    uint8_t header[8] = {};
    if (file->readBytes(header, 8) != 8) {
        log_error("MovieDefImpl::read() -- file does not start with a SWF header!\n");
        return;
    }
    const bool fws = header[0] == 'F' && header[1] == 'W' && header[2] == 'S';
    const bool cws = header[0] == 'C' && header[1] == 'W' && header[2] == 'S';
    if (!fws && !cws) {
        log_error("MovieDefImpl::read() -- file does not start with a SWF header!\n");
        return;
    }
    mVersion = header[3];
    // The length is stored with its lowest byte first: 0x10 0x27 0x00 0x00 gives 0x2710, or 10000.
    mFileLength =
        uint32_t(header[4]) | (uint32_t(header[5]) << 8) | (uint32_t(header[6]) << 16) | (uint32_t(header[7]) << 24);
    mCompressed = cws;
    // Ends beyond what 32-bit positions hold are cut there; the loop stops
    // where the data stops anyway.
    const int64_t wanted = cws ? int64_t(mFileLength) - 8 : int64_t(start) + mFileLength;
    // In a compressed movie positions count from the first inflated byte, after the 8 header
    // bytes, so a length of 1000 ends at 992. An uncompressed one that starts at 100 ends at 1100.
    // A compressed length below 8 would be negative and becomes 0, which ends the tag loop before
    // its first tag.
    const int32_t end = wanted < 0 ? 0 : wanted > INT32_MAX ? INT32_MAX : int32_t(wanted);

    // Both kinds are read through the 4096-byte buffer: the tag loop reads
    // a byte at a time, which zlib would otherwise be asked for one by one.
    FileStream inflater = cws ? make_inflater(file) : FileStream();
    FileStream source = create_buffered_stream(cws ? inflater : *file);
    if ((cws && inflater.error) || source.error) {
        log_error("error: can't start reading the movie data\n");
        source.close();
        inflater.close();
        return;
    }
    // Points to a local object, so it is set only for the time of the reading and cleared before
    // that object is closed. The tag loop uses it to tell corrupt compressed data from data that
    // is merely too short.
    mInflater = cws ? &inflater : nullptr;
    {
        // The inner block ends the life of the stream before the source under it is closed.
        Stream stream(&source, cws ? 1 : 0);
        stream.setDataEnd(end);
        mFrameSize.read(stream);
        // The rate is fixed point with 8 fraction bits: 0x1E00 is 7680, and 7680 / 256 gives 30
        // frames per second.
        mFrameRate = stream.readU16() / 256.0f;
        setFrameCount(stream.readU16());
        // Uses the count as corrected by setFrameCount, at least 1, so that init actions and
        // playlists can share the same frame index. It has to come before the tag loop, which may
        // add to both.
        mInitActions.resize(mFrameCount);
        readTagLoop(stream, end, true);
    }
    mInflater = nullptr;
    source.close();
    inflater.close();
}

const Array<ExecuteTag*>* MovieDefImpl::getInitActions(int32_t frame) const
{
    if (frame < 0 || frame >= mInitActions.size()) {
        return nullptr;
    }
    return &mInitActions[frame];
}

// The pointer is borrowed from the strong reference in the table; a caller that keeps it longer
// needs a reference of its own. An unknown id gives null.
CharacterDef* MovieDefImpl::lookup(const Dictionary& table, int32_t id)
{
    const int32_t index = table.find(id);
    return index >= 0 ? table.entryAt(index).value.get() : nullptr;
}

// Gives null without a player, and the callers then leave their tables as they are.
const String* MovieDefImpl::intern(const char* text)
{
    Player* player = getPlayer();
    return player != nullptr ? player->internString(String(text)) : nullptr;
}

CharacterDef* MovieDefImpl::getExportedResource(const char* name)
{
    const String key(name);
    // A local string is enough to search with. Only stored keys need interning, because they
    // outlive the call.
    const int32_t index = mExports.find(&key);
    return index >= 0 ? mExports.entryAt(index).value.definition.get() : nullptr;
}

CharacterDef* MovieDefImpl::getImport(const char* name, int32_t* id) const
{
    const String key(name);
    const int32_t index = mImports.find(&key);
    if (index < 0) {
        return nullptr;
    }
    const Resource& r = mImports.entryAt(index).value;
    // This is the id the importing movie gave the character, not the one it has in the movie it
    // came from. When the name is not found, the caller's variable is left untouched.
    if (id != nullptr) {
        *id = r.id;
    }
    return r.definition.get();
}

const String* MovieDefImpl::getSymbolClass(int32_t id) const
{
    const int32_t index = mSymbolClasses.find(id);
    return index >= 0 ? mSymbolClasses.entryAt(index).value : nullptr;
}

void MovieDefImpl::addCharacter(int32_t id, CharacterDef* definition)
{
    mCharacters.set(id, StrongRef<CharacterDef>(definition));
}

void MovieDefImpl::addFont(int32_t id, CharacterDef* font)
{
    mFonts.set(id, StrongRef<CharacterDef>(font));
}

void MovieDefImpl::addBitmapCharacter(int32_t id, CharacterDef* bitmap)
{
    if (bitmap == nullptr) {
        return;
    }
    mBitmaps.set(id, StrongRef<CharacterDef>(bitmap));
    // The kind is checked before the cast, since the parameter is only known to be a character.
    // The image data, where there is any, is also listed on its own.
    if (bitmap->is(BitmapCharacterDef::kBitmapCharacterDefId)) {
        if (BitmapInfo* info = static_cast<BitmapCharacterDef*>(bitmap)->getBitmapInfo()) {
            mBitmapInfos.push_back(StrongRef<BitmapInfo>(info));
        }
    }
}

void MovieDefImpl::addSoundSample(int32_t id, CharacterDef* sample)
{
    mSounds.set(id, StrongRef<CharacterDef>(sample));
}

void MovieDefImpl::exportResource(const char* name, int32_t id, CharacterDef* resource)
{
    const String* key = intern(name);
    if (key == nullptr) {
        return;
    }
    Resource r;
    r.id = id;
    r.definition = resource;
    mExports.set(key, r);
}

// Looks the name up in the exports of the source movie and records the definition under the id
// used here. A name that is not exported is logged and skipped, so the rest of the movie can still
// load.
void MovieDefImpl::addImport(MovieDefImpl* source, const char* name, int32_t id)
{
    if (source == nullptr) {
        return;
    }
    CharacterDef* exported = source->getExportedResource(name);
    if (exported == nullptr) {
        log_message("import error: '%s' is not exported by '%s'\n", name, source->getUrl().c_str());
        return;
    }
    // A font comes with the text definitions that use it, not by name.
    const String key(name);
    int32_t exportedId = -1;
    const int32_t index = source->mExports.find(&key);
    if (index >= 0) {
        exportedId = source->mExports.entryAt(index).value.id;
    }
    // Comparing the pointers as well as the id matters because fonts and other characters live in
    // separate tables: an equal number alone does not prove that the export is the font.
    if (exportedId >= 0 && source->getFont(exportedId) == exported) {
        return;
    }
    const String* interned = intern(name);
    if (interned == nullptr) {
        return;
    }
    Resource r;
    r.id = id;
    r.definition = exported;
    mImports.set(interned, r);
    // The source movie is kept alive along with the definitions taken from it. Many names can come
    // from one movie, so it is added only if it is not in the list yet.
    for (const StrongRef<MovieDefImpl>& kept : mImportSources) {
        if (kept == source) {
            return;
        }
    }
    mImportSources.push_back(StrongRef<MovieDefImpl>(source));
}

void MovieDefImpl::registerSymbolClass(const char* className, int32_t id)
{
    const String* name = intern(className);
    if (name == nullptr) {
        return;
    }
    // Stored before the script checks below, so that lookups by id or class name work even if the
    // class can't be bound now.
    mSymbolClasses.set(id, name);
    Player* player = getPlayer();
    if (player == nullptr || !player->isAS3()) {
        return;
    }
    String packageName;
    String shortName;
    split_class_name(className, packageName, shortName);
    ClassRegistry& registry = player->getClassRegistry();
    registry.findPackage(packageName, true);
    ASClass* bound = registry.lookupClass(packageName, shortName, false);
    if (bound == nullptr) {
        return;
    }
    // A class keeps the first definition it is linked to; a later symbol with the same class name
    // is logged and changes neither the class nor the exports.
    if (bound->getLinkedDefinition() != nullptr) {
        log_message("symbol class already registered: %s\n", className);
        return;
    }
    CharacterDef* definition = getCharacterDef(id);
    if (definition == nullptr) {
        // A bitmap's class makes BitmapData over the bitmap character.
        definition = getBitmapCharacter(id);
    }
    if (definition == nullptr) {
        return;
    }
    bound->setCharacterId(id);
    bound->setLinkedDefinition(definition);
    // Also exported under its full class name, so that getExportedResource, and through it an
    // import by another movie, finds it.
    exportResource(className, id, definition);
}

void MovieDefImpl::attachSymbolClass(ASObject* instance, int32_t characterId)
{
    // The root (-1) takes the document class, bound to id 0; a script-made
    // sprite, whose id is 0 itself, is never given it.
    if (instance == nullptr || characterId == 0) {
        return;
    }
    const int32_t id = characterId == -1 ? 0 : characterId;
    Player* player = getPlayer();
    if (player == nullptr) {
        return;
    }
    const String* className = getSymbolClass(id);
    if (className == nullptr) {
        return;
    }
    String packageName;
    String shortName;
    split_class_name(className->c_str(), packageName, shortName);
    // If the class is not found, the instance simply stays without its initialisation.
    if (ASClass* bound = player->getClassRegistry().lookupClass(packageName, shortName, true)) {
        bound->initInstance(instance);
    }
}

// Walks the whole symbol table, as that is keyed by id and not by name. The first entry with the
// name decides: if its character is not a timeline the result is null, although the id has been
// written by then.
CharacterDef* MovieDefImpl::findSpriteDefinitionByClassName(const char* className, int32_t* id)
{
    for (const auto& entry : mSymbolClasses) {
        if (std::strcmp(entry.value->c_str(), className) != 0) {
            continue;
        }
        if (id != nullptr) {
            *id = entry.key;
        }
        CharacterDef* definition = getCharacterDef(entry.key);
        return definition != nullptr && definition->is(kTimelineDefinitionId) ? definition : nullptr;
    }
    return nullptr;
}

void MovieDefImpl::addScene(int32_t frameOffset, const char* name)
{
    if (const String* interned = intern(name)) {
        mScenes.push_back(Scene{frameOffset, interned});
    }
}

void MovieDefImpl::addFrameLabelData(int32_t frame, const char* label)
{
    if (const String* interned = intern(label)) {
        mFrameLabelData.push_back(FrameLabel{frame, interned});
    }
}

// The latest block becomes the current one, while earlier blocks stay referenced in the list.
// Passing null clears the current block but releases none of the listed ones.
void MovieDefImpl::setABC(const char* name, abc_def* abc)
{
    mAbcName = name;
    mAbc = abc;
    if (abc != nullptr) {
        mAbcBlocks.push_back(StrongRef<abc_def>(abc));
    }
}

// Takes ownership of the tag. It goes to the frame being loaded, so a tag read before the first
// frame ends lands at index 0. Past the last frame it is destroyed at once.
void MovieDefImpl::addInitAction(int32_t, ExecuteTag* tag)
{
    if (tag == nullptr) {
        return;
    }
    if (!frameIsOpen()) {
        destroyTag(tag);
        return;
    }
    mInitActions[mLoadedFrames].push_back(tag);
    mHasInitActions = true;
}

// The caller must supply at least as many bytes as the field holds; the length is not checked.
void MovieDefImpl::setDebugId(const uint8_t* id)
{
    std::memcpy(mDebugId, id, sizeof mDebugId);
}

}  // namespace swfcore
