#pragma once

#include "swfcore/core/StrongRef.h"
#include "swfcore/render/BitmapInfo.h"
#include "swfcore/swf/CharacterDef.h"

namespace swfcore {

// A bitmap in a movie's dictionary: one render-handler bitmap.
class BitmapCharacterDef : public CharacterDef {
public:
    static constexpr int32_t kBitmapCharacterDefId = 38;

    BitmapCharacterDef(Player* player, int32_t id, BitmapInfo* bitmap) : CharacterDef(player, id), mBitmap(bitmap) {}

    bool is(int32_t classId) const override { return classId == kBitmapCharacterDefId || CharacterDef::is(classId); }
    BitmapInfo* getBitmapInfo() const { return mBitmap.get(); }

private:
    StrongRef<BitmapInfo> mBitmap;
};

}  // namespace swfcore
