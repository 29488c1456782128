#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swfwrite {

// Builds a movie: FileAttributes (with the AS3 bit unless as3 is off) first,
// then the tags in the order they are added, then End. The display tags come
// with the movie reader.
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

    uint8_t version = 10;
    // Off: the FileAttributes tag leaves the ActionScript 3 bit clear, for
    // movies whose scripts are action records.
    bool as3 = true;
    // Frame size in pixels, frame rate in frames a second.
    int32_t width = 550, height = 400;
    double frameRate = 24.0;

    // DoABC and tag 300 bodies: the flags word, the name and the block.
    void addAbc(const std::vector<uint8_t>& block, const std::string& name, bool optimized, uint32_t flags = 1);
    // One SymbolClass tag naming the class of each character id.
    void addSymbols(const std::vector<std::pair<uint16_t, std::string>>& symbols);
    void showFrame();
    // Action tags of the frame being built: the bodies as tools/as2asm
    // writes them (a DoInitAction body starts with its sprite id).
    void addDoAction(const std::vector<uint8_t>& body) { addTag(kTagDoAction, body); }
    void addDoInitAction(const std::vector<uint8_t>& body) { addTag(kTagDoInitAction, body); }
    // Any tag with its body, in the short header when it fits.
    void addTag(uint16_t code, const std::vector<uint8_t>& body);

    // The whole file: "FWS", or "CWS" with everything after the first eight
    // bytes deflated by zlib. Movies without a ShowFrame get one at the end.
    std::vector<uint8_t> finish(bool compressed) const;

private:
    std::vector<uint8_t> mTags;
    uint16_t mFrames = 0;
};

}  // namespace swfwrite
