#pragma once

#include <string_view>

#include "tessel/scene/ISceneNode.h"
#include "tessel/video/SColor.h"

namespace tessel::scene {

inline constexpr u32 ESNT_TEXT = makeSceneNodeType('t', 'e', 'x', 't');

// A line of text shown flat at the screen position of a point in the scene.
class ITextSceneNode : public ISceneNode {
public:
    using ISceneNode::ISceneNode;

    // Each byte becomes one wide character on its own: no multi-byte
    // decoding, so n bytes give n characters.
    virtual void setText(std::string_view text) = 0;
    virtual void setText(const wchar_t* text) = 0;
    virtual void setTextColor(video::SColor color) = 0;
};

}  // namespace tessel::scene
