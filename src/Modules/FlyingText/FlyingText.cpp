/*
 * Keeps floating labels in one vector: Add appends, Update ages and moves them, and Draw projects
 * them to the screen and writes them with a shadow and an optional icon. World position and pixel
 * offsets are kept apart, so a label can rise or fly on screen while its anchor follows a node.
 * Experience labels pass from rising to holding to flying, each change made when the lifetime runs
 * below zero, and Fly then steers them until they arrive. The other kinds are simply removed when
 * their time is up.
 */
#include "Modules/FlyingText/FlyingText.h"

#include <cmath>

#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_StateBase.h"
#include "Sprite/SimpleSprite.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/rect.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/gui/IGUISkin.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/IVideoDriver.h"

namespace {

using tessel::core::vector2df;
using tessel::core::vector2di;

constexpr float kLifetime = 1000.0f;
constexpr float kRiseSpeed = 0.02f;  // pixels per millisecond
// An experience label rises at 0.02 x 20 = 0.4 pixels per millisecond but for only 1000 / 50 = 20
// milliseconds. With 16 ms frames it takes two updates, 12.8 pixels in all, before it holds.
constexpr float kExperienceSpeedFactor = 20.0f;
constexpr float kExperienceLifetimeDivisor = 50.0f;
constexpr float kHoldTime = 800.0f;
constexpr float kFlightTime = 1000.0f;
// Negative, so the flight first swings away from the corner sideways. Fly adds dt / 20 to the
// speed, which brings it to zero after 200 ms and then pulls the label in.
constexpr float kFlightStartSpeed = -10.0f;
constexpr float kArrivalDistance = 4.0f;
// The labels' icons were drawn for a screen this wide.
constexpr float kIconScreenWidth = 1136.0f;
constexpr int kIconSize = 32;
// The shadow: black, a little transparent, 2 pixels right and down.
constexpr tessel::video::SColor kShadowColor(155, 0, 0, 0);
constexpr int kShadowOffset = 2;
// The plain 2D material renderer and its option the labels draw with.
constexpr tessel::u32 kPlain2DRenderer = 3;
constexpr tessel::u8 kPlain2DOption = 1;

}  // namespace

// Each early return leaves the remaining pointers null, which the other methods test for: without
// a driver, ScreenSize answers zero and Draw does nothing.
FlyingText::FlyingText()
{
    Game* game = Game::GetInstance();
    if (game == nullptr) {
        return;
    }
    m_driver = game->GetVideoDriver();
    m_sceneManager = game->GetSceneManager();
    if (m_driver == nullptr) {
        return;
    }
    if (m_driver->getMaterialRendererManager() != nullptr) {
        m_material =
            m_driver->getMaterialRendererManager()->createMaterialInstance(m_driver, kPlain2DRenderer, kPlain2DOption);
    }
    // The size comes from the screen width, which ScreenSize reads from m_driver, so the driver
    // must be set by now. It is worked out once; a later change of width does not resize this
    // font.
    if (tessel::io::IReadFile* fontFile = game->GetFontFile()) {
        boost::intrusive_ptr<tessel::gui::CGUITTFontFace> face(new tessel::gui::CGUITTFontFace(fontFile));
        boost::intrusive_ptr<tessel::gui::CGUITTFont> font(
            new tessel::gui::CGUITTFont(m_driver, face.get(), static_cast<tessel::u32>(LabelFontSize(ScreenSize().X))));
        // The labels' shadow is translucent: the font keeps the colour's alpha.
        font->setTransparency(true);
        m_font = font;
    }
}

// Defined here, where CSimpleSprite is a complete type, because destroying a label deletes its
// sprites.
FlyingText::~FlyingText()
{
    Clear();
}

int FlyingText::LabelFontSize(int screenWidth)
{
    // The first division is between integers and drops the remainder: a width of 1136 gives 35,
    // then 57.75, then 57. A width under 32 gives 0.
    return static_cast<int>(static_cast<double>(screenWidth / 32) * 2.2 * 0.75);
}

void FlyingText::SetFont(tessel::gui::IGUIFont* font)
{
    m_font = font;
}

// A null text becomes an empty one. The new label goes to the back, so a caller that wants to set
// its value, colour or followed node finds it at GetLabelCount() - 1. A kind other than coins or
// experience gets no icon and the plain rise.
void FlyingText::Add(const tessel::core::vector3df& position, const wchar_t* text, int32_t kind)
{
    Label label;
    label.text = text != nullptr ? text : L"";
    label.lifetime = kind == kCoins ? DataManager::GetInstance()->GetCoinTextLifetime() : kLifetime;
    label.position = position;
    label.previousPosition = position;
    label.lastScreenPosition = kNeverDrawn;
    label.kind = kind;
    label.verticalSpeed = kRiseSpeed;
    const tessel::core::recti iconArea(0, 0, kIconSize, kIconSize);
    if (kind == kCoins) {
        label.icon = std::make_unique<CSimpleSprite>("coinIcon", "coinsTextIcon.png", iconArea);
    } else if (kind == kExperience) {
        label.icon = std::make_unique<CSimpleSprite>("XPIcon", "XP-star.png", iconArea);
        label.verticalSpeed *= kExperienceSpeedFactor;
        label.lifetime /= kExperienceLifetimeDivisor;
    }
    m_labels.push_back(std::move(label));
}

vector2di FlyingText::ScreenSize() const
{
    return m_driver != nullptr ? m_driver->getScreenSize() : vector2di(0, 0);
}

// Gives the anchor's pixel without the label's offsets, which the callers add themselves. Without
// a collision manager the answer is the upper-left corner.
vector2di FlyingText::ScreenPoint(const Label& label) const
{
    if (label.fixedOnScreen) {
        return label.fixedScreenPosition;
    }
    Game* game = Game::GetInstance();
    tessel::scene::CCollisionManager* collision = game ? game->GetCollisionManager() : nullptr;
    if (collision == nullptr) {
        return vector2di(0, 0);
    }
    tessel::scene::ICameraSceneNode* camera = m_sceneManager ? m_sceneManager->getActiveCamera().get() : nullptr;
    return collision->getScreenPointFromPosition(label.position, camera);
}

// Later labels move down one place, so references into the vector must not be used afterwards and
// the same index now names the next label.
void FlyingText::Remove(size_t index)
{
    m_labels.erase(m_labels.begin() + static_cast<std::ptrdiff_t>(index));
}

// Steers from the label's visible point toward (0, 0). For a label seen at (600, 800) the
// direction is (-0.6, -0.8); a first step of 16 ms raises the speeds to -9.2 across and 0.8 down
// the screen, which moves it about 8.8 pixels right and 1 pixel up.
bool FlyingText::Fly(size_t index, float dt)
{
    Label& label = m_labels[index];
    const vector2di screen = ScreenPoint(label);
    const vector2df offsets(label.horizontalOffset, label.verticalOffset);
    vector2df direction =
        vector2df(0.0f, 0.0f) - (vector2df(static_cast<float>(screen.X), static_cast<float>(screen.Y)) + offsets);
    direction.normalize();
    label.verticalSpeed += dt / 20.0f;
    label.horizontalSpeed += dt / 20.0f;
    label.horizontalOffset += dt * direction.X * label.horizontalSpeed / 10.0f;
    label.verticalOffset += dt * direction.Y * label.verticalSpeed / 10.0f;

    // Arrived within a few pixels of the corner, or inside the corner's box
    // (the same share of every screen). The distance is the label's own: a
    // label that is not fixed would otherwise arrive wherever its offsets
    // happen to pass near zero, at the very start of its flight for one.
    const vector2di size = ScreenSize();
    // On a 1136 x 640 screen the box is about 111 x 83 pixels. The test has no lower bound, so a
    // label that overshoots past both edges in one long frame still arrives.
    const float cornerX = static_cast<float>(size.X) * 100.0f / 1024.0f;
    const float cornerY = static_cast<float>(size.Y) * 100.0f / 768.0f;
    const vector2df point(static_cast<float>(screen.X) + label.horizontalOffset,
                          static_cast<float>(screen.Y) + label.verticalOffset);
    const bool arrived = point.getLength() <= kArrivalDistance || (point.X < cornerX && point.Y < cornerY);
    if (!arrived) {
        return false;
    }
    // Copied first, because Remove ends the life of the label this reference names. The state is
    // told last, when no label is touched any more, so its handler may add or clear labels; Update
    // checks the index against the size again.
    const int32_t value = label.value;
    Remove(index);
    auto* state = dynamic_cast<GS_StateBase*>(ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState());
    if (state != nullptr && !state->IsStateBeingReleased()) {
        state->OnRewardArrived(value);
    }
    return true;
}

void FlyingText::Update(float dt)
{
    size_t index = 0;
    // The index advances only past a label that stays; after a removal the next label already sits
    // at the same index.
    while (index < m_labels.size()) {
        Label& label = m_labels[index];
        // A flying label is moved by Fly alone and ends by arriving, not by age.
        if (label.kind == kExperience && label.phase == kFlying) {
            if (!Fly(index, dt)) {
                ++index;
            }
            continue;
        }
        // Each update covers half of the way left to the node: a gap of 8 units becomes 4, then 2,
        // whatever dt is. The node is read through a plain pointer, so it must live as long as the
        // label follows it.
        if (label.followedNode != nullptr) {
            label.previousPosition = label.position;
            label.position =
                (label.followedNode->getAbsolutePosition() + label.followOffset + label.previousPosition) / 2.0f;
        }
        label.verticalOffset -= dt * label.verticalSpeed;
        label.lifetime -= dt;
        if (label.lifetime >= 0.0f) {
            ++index;
            continue;
        }
        // Zero speed keeps the offset still during the hold. The lifetime starts afresh, and the
        // time by which the rise overran is dropped.
        if (label.kind == kExperience && label.phase == kRising) {
            label.phase = kHolding;
            label.verticalSpeed = 0.0f;
            label.lifetime = kHoldTime;
            ++index;
            continue;
        }
        if (label.kind == kExperience && label.phase == kHolding) {
            label.phase = kFlying;
            label.verticalSpeed = 0.0f;
            label.horizontalSpeed = kFlightStartSpeed;
            label.lifetime = kFlightTime;
            ++index;
            continue;
        }
        Remove(index);
    }
}

void FlyingText::Draw()
{
    if (m_driver == nullptr) {
        return;
    }
    tessel::gui::IGUIFont* font = m_font.get();
    // If no font is found here either, the loop still records screen positions but writes nothing.
    if (font == nullptr) {
        tessel::gui::CGUIEnvironment* environment = m_driver->get2DGUIEnvironment();
        tessel::gui::IGUISkin* skin = environment ? environment->getSkin() : nullptr;
        font = skin ? skin->getFont(tessel::gui::IGUISkin::kDefaultTextFont) : nullptr;
    }
    // The caller's batching setting is kept and put back after the 2D block.
    const bool batching = m_driver->getOption(tessel::video::EDO_DYNAMIC_BATCHING);
    m_driver->setOption(tessel::video::EDO_DYNAMIC_BATCHING, false);
    m_driver->setMaterial(m_material);
    m_driver->begin2DMode();
    m_driver->setTransform(tessel::video::ETS_WORLD, tessel::core::IdentityMatrix);
    const float iconScale = static_cast<float>(ScreenSize().X) / kIconScreenWidth;
    for (Label& label : m_labels) {
        vector2di screen = ScreenPoint(label);
        // Smooths the anchor by halving the way to its new place: last drawn at 100 and now at
        // 120, it is drawn at 110, then 115. The first draw must skip this, or the marker position
        // would drag the label off the screen.
        if (label.lastScreenPosition != kNeverDrawn) {
            screen =
                vector2di((screen.X + label.lastScreenPosition.X) / 2, (screen.Y + label.lastScreenPosition.Y) / 2);
        }
        // Stored without the offsets, so the smoothing does not slow the rise or the flight.
        label.lastScreenPosition = screen;
        if (font == nullptr) {
            continue;
        }
        const tessel::core::dimension2di textSize = font->getDimension(label.text.c_str());
        const tessel::core::dimension2di oneSize = font->getDimension(L"1");
        // The anchor is the middle of the text; x and y are its upper-left corner.
        const int x = static_cast<int>(static_cast<float>(screen.X) + label.horizontalOffset -
                                       static_cast<float>(textSize.Width / 2));
        const int y = static_cast<int>(static_cast<float>(screen.Y) + label.verticalOffset -
                                       static_cast<float>(textSize.Height / 2));
        const tessel::core::vector2di shadowCorner(x + kShadowOffset, y + kShadowOffset);
        // The shadow goes first so that the text covers it.
        font->draw(label.text.c_str(),
                   tessel::core::recti(shadowCorner, shadowCorner + vector2di(textSize.Width, textSize.Height)),
                   kShadowColor);
        const tessel::core::vector2di corner(x, y);
        font->draw(label.text.c_str(), tessel::core::recti(corner, corner + vector2di(textSize.Width, textSize.Height)),
                   label.color);
        if (label.icon) {
            // Drawing at (position / s) under a uniform scale s puts the
            // icon's corner at the position, s times its size.
            label.icon->DrawAt(x - oneSize.Width / 2, y - 17, iconScale);
        }
    }
    m_driver->end2DMode();
    m_driver->setOption(tessel::video::EDO_DYNAMIC_BATCHING, batching);
}

void FlyingText::Clear()
{
    m_labels.clear();
}
