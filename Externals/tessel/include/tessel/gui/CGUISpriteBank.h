#pragma once

#include "tessel/gui/IGUISpriteBank.h"

namespace tessel::gui {

class IGUIEnvironment;

// A sprite bank of the environment. It starts empty and has no sprites to
// add yet, so it draws nothing.
class CGUISpriteBank : public IGUISpriteBank {
public:
    explicit CGUISpriteBank(IGUIEnvironment* environment) : m_Environment(environment) {}

    u32 getSpriteCount() const override { return 0; }
    void draw2DSprite(u32 /*index*/, const core::vector2di& /*position*/, const core::recti* /*clip*/,
                      video::SColor /*color*/, u32 /*startTime*/, u32 /*currentTime*/, bool /*loop*/,
                      bool /*center*/) override
    {
    }
    IGUIEnvironment* getEnvironment() const { return m_Environment; }

private:
    IGUIEnvironment* m_Environment;
};

}  // namespace tessel::gui
