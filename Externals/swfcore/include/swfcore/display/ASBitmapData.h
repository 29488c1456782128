#pragma once

#include <cstdint>
#include <vector>

#include "swfcore/core/Array.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Matrix.h"

namespace swfcore {

class ASPackage;
class BitmapCharacterDef;
class Character;

// One queued draw of a BitmapData: what to draw, placed and tinted how.
struct BitmapDrawRequest {
    WeakRef<Character> source;
    Matrix matrix;
    ColorTransform colorTransform;
};

// The ActionScript 3 BitmapData (class id 65): an off-screen render target
// scripts draw display objects into. draw only queues; the root movie
// renders the queue at the start of its next display, and getPixel reads
// the picture read back after that display (read-backs start with the
// first getPixel, so objects nobody reads never cost a GPU read).
class ASBitmapData : public ASObject, public DeferredDrawTarget {
public:
    static constexpr int32_t kBitmapDataId = 65;

    explicit ASBitmapData(Player* player);

    bool is(int32_t classId) const override { return classId == kBitmapDataId || ASObject::is(classId); }
    // Standard members 8 and 9: the width and the height.
    bool getStandardMember(int32_t index, ASValue& result) override;

    // Makes the render target of `width` x `height` pixels unless one
    // exists. A side below 1 or above the driver's largest texture is
    // refused with one logged message: the object keeps no target, draws
    // nothing and reads 0 everywhere.
    void create(int32_t width, int32_t height);
    // Wraps a bitmap made elsewhere (a bitmap character, a loaded texture)
    // instead of a target of its own.
    void setBitmap(BitmapInfo* bitmap, int32_t width, int32_t height);
    // Queues a draw of `source` and asks the root movie for a flush.
    void draw(Character* source, const Matrix& matrix, const ColorTransform& colorTransform);
    // 0xAARRGGBB of the last read-back picture, (0, 0) being the drawing's
    // top-left pixel; 0 outside it or before any read-back.
    // Inline: scripts read pictures pixel by pixel.
    uint32_t getPixel(int32_t x, int32_t y)
    {
        mReadBack = true;
        // Coordinates are any 32-bit integers a script gives: the row is
        // worked out wide so that no subtraction overflows.
        const int64_t row = int64_t(mHeight) - int64_t(y) - 1;
        if (x < 0 || row < 0 || x >= int64_t(mPictureWidth) || row >= int64_t(mPictureHeight)) {
            return 0;
        }
        const uint8_t* p = mPicture.data() + (size_t(row) * size_t(mPictureWidth) + size_t(x)) * 4;
        return (uint32_t(p[3]) << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
    }
    void flushDraws() override;

    int32_t getWidth() const { return mWidth; }
    int32_t getHeight() const { return mHeight; }
    BitmapInfo* getBitmapInfo() const { return mTarget.get(); }
    int32_t getRequestCount() const { return mRequests.size(); }
    bool readsBack() const { return mReadBack; }

protected:
    ~ASBitmapData() override;

private:
    void readBackTarget();

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    Array<BitmapDrawRequest> mRequests;
    StrongRef<BitmapInfo> mTarget;
    // Set by the first getPixel.
    bool mReadBack = false;
    // Only objects with a target of their own are drawn into.
    bool mOwnsTarget = false;
    // The last picture read back, R, G, B, A bytes in rows of
    // mPictureWidth pixels, bottom row first as the target holds it; 0 x 0
    // before any read-back.
    std::vector<uint8_t> mPicture;
    int32_t mPictureWidth = 0;
    int32_t mPictureHeight = 0;
    // What the next read-back reads into, kept from read to read: it
    // becomes the picture only when the read succeeds.
    std::vector<uint8_t> mReadBuffer;
};

// Adds BitmapData, Bitmap and BitmapDataChannel to a flash.display
// package.
void add_bitmap_classes(Player* player, ASPackage* package);

}  // namespace swfcore
