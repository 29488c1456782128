#pragma once

#include "tessel/gui/IGUIInOutFader.h"

namespace tessel::gui {

// The in/out fader (type name "inOutFader"). A fade-in ends by itself at
// the first draw after its end; a finished fade-out keeps covering the
// rectangle with the full colour until another fade starts.
class CGUIInOutFader : public IGUIInOutFader {
public:
    CGUIInOutFader(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::recti& rectangle);

    video::SColor getColor() const override { return m_TransColor; }
    void setColor(video::SColor full, video::SColor transparent) override;
    void setColor(video::SColor color) override;
    void fadeIn(u32 time) override;
    void fadeOut(u32 time) override;
    bool isReady() const override;

    video::SColor getFullColor() const { return m_FullColor; }

    void draw() override;
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    // Leaves a running fade's colours alone.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    enum EAction : s32 { kNone = 0, kFadeIn = 1, kFadeOut = 2 };

    void start(u32 time, EAction action);

    u32 m_StartTime = 0;
    u32 m_EndTime = 0;
    s32 m_Action = kNone;
    video::SColor m_FullColor{255, 0, 0, 0};
    video::SColor m_TransColor{0u};
    video::SColor m_FromColor{0u};
    video::SColor m_ToColor{0u};
};

}  // namespace tessel::gui
