#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swfwrite {

// Builds a movie: FileAttributes (with the AS3 bit unless as3 is off) first,
// then the tags in the order they are added, then End. The same class
// collects the tags of a DefineSprite (addSprite takes another writer's tags
// and frames). Fields left at their defaults write a well-formed file; the
// others make the malformed variants the reader's tests need.
class SwfWriter {
public:
    static constexpr uint16_t kTagEnd = 0;
    static constexpr uint16_t kTagShowFrame = 1;
    static constexpr uint16_t kTagDoAction = 12;
    static constexpr uint16_t kTagDoInitAction = 59;
    static constexpr uint16_t kTagFileAttributes = 69;
    static constexpr uint16_t kTagSymbolClass = 76;
    static constexpr uint16_t kTagDoAbc = 82;
    // The same block in the skippable layout that our assembler writes.
    static constexpr uint16_t kTagDoAbcOptimized = 300;
    static constexpr uint16_t kTagSetBackgroundColor = 9;
    static constexpr uint16_t kTagDefineSprite = 39;
    static constexpr uint16_t kTagFrameLabel = 43;
    static constexpr uint16_t kTagExportAssets = 56;
    static constexpr uint16_t kTagImportAssets = 57;
    static constexpr uint16_t kTagDebugId = 63;
    static constexpr uint16_t kTagImportAssets2 = 71;
    static constexpr uint16_t kTagSceneAndFrameLabels = 86;

    uint8_t version = 10;
    // Off: the FileAttributes tag leaves the ActionScript 3 bit clear, for
    // movies whose scripts are action records.
    bool as3 = true;
    // Frame size in pixels, frame rate in frames a second.
    int32_t width = 550, height = 400;
    double frameRate = 24.0;
    // Every tag header in the long form, even for short bodies.
    bool longHeaders = false;
    // The frame count written in the header (-1: the ShowFrames counted).
    int32_t frameCountOverride = -1;
    // Off: no FileAttributes tag first.
    bool fileAttributes = true;
    // Off: no End tag last (and no ShowFrame added to a frameless movie).
    bool endTag = true;

    // DoABC and tag 300 bodies: the flags word, the name and the block.
    void addAbc(const std::vector<uint8_t>& block, const std::string& name, bool optimized, uint32_t flags = 1);
    // One SymbolClass tag naming the class of each character id.
    void addSymbols(const std::vector<std::pair<uint16_t, std::string>>& symbols);
    void showFrame();
    // Action tags of the frame being built: the bodies as tools/as2asm
    // writes them (a DoInitAction body starts with its sprite id).
    void addDoAction(const std::vector<uint8_t>& body) { addTag(kTagDoAction, body); }
    void addDoInitAction(const std::vector<uint8_t>& body) { addTag(kTagDoInitAction, body); }
    // Any tag with its body, in the short header when it fits (and
    // longHeaders is off) or when `forceLong` is false.
    void addTag(uint16_t code, const std::vector<uint8_t>& body, bool forceLong = false);
    // Raw bytes appended as they are (a tag header claiming what it likes).
    void addRaw(const std::vector<uint8_t>& bytes);

    void addFrameLabel(const std::string& name) { addTag(kTagFrameLabel, stringBody(name)); }
    void setBackgroundColor(uint8_t r, uint8_t g, uint8_t b) { addTag(kTagSetBackgroundColor, {r, g, b}); }
    void addExports(const std::vector<std::pair<uint16_t, std::string>>& exports);
    // ImportAssets, or ImportAssets2 with its two reserved bytes.
    void addImports(const std::string& url, const std::vector<std::pair<uint16_t, std::string>>& imports,
                    bool version2);
    void addSceneAndFrameLabels(const std::vector<std::pair<uint32_t, std::string>>& scenes,
                                const std::vector<std::pair<uint32_t, std::string>>& labels);
    void addDebugId(const std::vector<uint8_t>& id16) { addTag(kTagDebugId, id16); }
    // A DefineSprite holding `inner`'s tags, its frame count (or override)
    // and, when inner.endTag is on, an End tag.
    void addSprite(uint16_t id, const SwfWriter& inner);

    // DefineBitsLossless (20) or, with `alpha`, DefineBitsLossless2 (36):
    // `data` is the palette (format 3) and the padded rows as the format
    // stores them, deflated here. `paletteEntries` goes in format 3 only.
    void addLossless(uint16_t id, bool alpha, uint8_t format, uint16_t width, uint16_t height,
                     const std::vector<uint8_t>& data, int paletteEntries = 0);
    // DefineBits (6), DefineBitsJPEG2 (21) or DefineBitsJPEG3 (35): the id
    // and the bytes as they are (tag 35 with its alpha offset).
    void addJpeg(uint16_t code, uint16_t id, const std::vector<uint8_t>& data);
    // Tag 200: an encoded image file, raw or deflated.
    void addNativeImage(uint16_t id, uint16_t width, uint16_t height, const std::vector<uint8_t>& file,
                        bool compressed);
    // DefineSound (14): format, rate, size and type in the flags byte.
    void addDefineSound(uint16_t id, uint8_t flags, uint32_t sampleCount, const std::vector<uint8_t>& data);
    void addStartSound(uint16_t id) { addTag(15, {uint8_t(id), uint8_t(id >> 8), 0}); }
    // SoundStreamHead (18) or SoundStreamHead2 (45).
    void addSoundStreamHead(bool version2, uint8_t flags, uint16_t sampleCount);
    void addSoundStreamBlock(const std::vector<uint8_t>& data) { addTag(19, data); }

    // PlaceObject (version 1), PlaceObject2 or PlaceObject3: each field
    // is written when set (characterId and the numbers at -1, strings and
    // lists empty are unset).
    struct PlaceObject {
        struct ClipAction {
            uint32_t events = 0;
            // Written when the events hold the key-press bit (0x20000).
            uint8_t keyCode = 0;
            std::vector<uint8_t> actions;
        };
        int version = 2;
        bool move = false;
        uint16_t depth = 1;
        int32_t characterId = -1;
        bool hasMatrix = false;
        double a = 1, b = 0, c = 0, d = 1;
        int32_t tx = 0, ty = 0;  // twips
        // Multiply (8.8) and add terms; version 1 writes three channels.
        std::vector<int32_t> colorMul, colorAdd;
        int32_t ratio = -1;
        std::string name;
        int32_t clipDepth = -1;
        std::string className;
        // A whole FILTERLIST, its count first.
        std::vector<uint8_t> filterList;
        int32_t blendMode = -1;
        int32_t cacheAsBitmap = -1;
        std::vector<ClipAction> clipActions;
        // Event flags in 32 bits (movies of version 6 on) or 16.
        bool wideEvents = true;
    };
    void addPlaceObject(const PlaceObject& place);
    // RemoveObject with a character id, RemoveObject2 without (-1).
    void addRemoveObject(uint16_t depth, int32_t characterId = -1);

    // A PNG file of RGBA pixels (rows from the top), made with libpng.
    static std::vector<uint8_t> makePng(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba);
    static std::vector<uint8_t> deflate(const std::vector<uint8_t>& data);
    static std::vector<uint8_t> stringBody(const std::string& text);
    // One tag, header and body.
    static std::vector<uint8_t> tagBytes(uint16_t code, const std::vector<uint8_t>& body, bool forceLong = false);
    uint16_t frameCount() const { return mFrames; }

    // The whole file: "FWS", or "CWS" with everything after the first eight
    // bytes deflated by zlib. Movies without a ShowFrame get one at the end.
    std::vector<uint8_t> finish(bool compressed) const;
    // Where the tags written so far end, counted from the first tag; and
    // where the first tag will stand in the uncompressed file (after the
    // header and the FileAttributes tag). Together they place a tag's body
    // in the file, as a debugger names actions.
    size_t tagsSize() const { return mTags.size(); }
    size_t firstTagPosition() const;

private:
    std::vector<uint8_t> mTags;
    uint16_t mFrames = 0;
};

}  // namespace swfwrite
