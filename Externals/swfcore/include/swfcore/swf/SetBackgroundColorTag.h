#pragma once

#include "swfcore/swf/ExecuteTag.h"
#include "swfcore/swf/RGBA.h"

namespace swfcore {

// SetBackgroundColor (9): the colour the root movie clears to once its frame
// is shown. Applying it is the root movie's, which reads getColor.
class SetBackgroundColorTag : public ExecuteTag {
public:
    static constexpr int kCode = 9;
    explicit SetBackgroundColorTag(const RGBA& color) : mColor(color) {}

    void execute(SpriteInstance*) override {}
    int getCode() const override { return kCode; }
    const RGBA& getColor() const { return mColor; }

private:
    RGBA mColor;
};

}  // namespace swfcore
