/*
 * Presents a frame label to scripts as text and through its frame and name members. Frames are
 * stored from 0 and shown from 1, and a missing name reads as an empty string.
 */
#include "swfcore/script/ASFrameLabel.h"

#include <cstdio>

#include "swfcore/script/ASValue.h"

namespace swfcore {

namespace {

// Standard indices of "frame" and "name".
constexpr int32_t kFrameLabelFrameMember = 87;
constexpr int32_t kFrameLabelNameMember = 13;

}  // namespace

const char* ASFrameLabel::toString()
{
    const char* name = mName != nullptr ? mName->c_str() : "";
    // With no buffer snprintf only measures: frame 0 named "start" gives "[FrameLabel 1:start]",
    // 20 characters, so 21 are reserved for the terminator.
    const int length = std::snprintf(nullptr, 0, "[FrameLabel %d:%s]", int(mFrame) + 1, name);
    Array<char> text;
    text.resize(length + 1);
    std::snprintf(text.data(), size_t(length) + 1, "[FrameLabel %d:%s]", int(mFrame) + 1, name);
    mText = String(text.data());
    return mText.c_str();
}

bool ASFrameLabel::getStandardMember(int32_t index, ASValue& result)
{
    if (index == kFrameLabelFrameMember) {
        result.setNumber(double(mFrame) + 1.0);
        return true;
    }
    if (index == kFrameLabelNameMember) {
        if (mName != nullptr) {
            result.setString(*mName);
        } else {
            result.setString("");
        }
        return true;
    }
    return ASObject::getStandardMember(index, result);
}

}  // namespace swfcore
