#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace swfwrite {

// Builds an ActionScript 3 movie: FileAttributes with the AS3 bit first,
// then the tags in the order they are added, then End. The display tags come
// with the movie reader.
class SwfWriter {
public:
    static constexpr uint16_t kTagEnd = 0;
    static constexpr uint16_t kTagShowFrame = 1;
    static constexpr uint16_t kTagFileAttributes = 69;
    static constexpr uint16_t kTagSymbolClass = 76;
    static constexpr uint16_t kTagDoAbc = 82;
    // The same block in the skippable layout that our assembler writes.
    static constexpr uint16_t kTagDoAbcOptimized = 300;

    uint8_t version = 10;
    // Frame size in pixels, frame rate in frames a second.
    int32_t width = 550, height = 400;
    double frameRate = 24.0;

    // DoABC and tag 300 bodies: the flags word, the name and the block.
    void addAbc(const std::vector<uint8_t>& block, const std::string& name, bool optimized, uint32_t flags = 1);
    // One SymbolClass tag naming the class of each character id.
    void addSymbols(const std::vector<std::pair<uint16_t, std::string>>& symbols);
    void showFrame();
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
