#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Game.h"
#include "Game/GameData/DebugMenu.h"
#include "Game/Render/RenderUtils.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/States/TouchTracker.h"
#include "Game/Town/LanePath.h"
#include "Game/Town/TrackItem.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "GameOptions/GameOptions.h"
#include "ZKLegacy/Commons.h"
#include "tessel/core/rect.h"
#include "tessel/core/triangle3d.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"
#include "tessel/gui/CGUITTFont.h"
#include "tessel/gui/CGUITTFontFace.h"
#include "tessel/gui/IGUIFont.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SColor.h"

// The builder's developer drawings over the scene: the track circuit and
// the expansions with their lanes and guide paths, a text panel about the
// touches and the selection, and the tilt-shift blur's debug views. They
// are switched by the "TY_dbg_" and "TY_TSFX_" options and draw in the
// driver's debug state, over whatever the scene left.

namespace gstycoonmodedebugdraw {

using tessel::core::vector2di;
using tessel::core::vector3df;
using tessel::video::SColor;

// Colours are (alpha, red, green, blue).
constexpr SColor kBlack(255, 0, 0, 0);
constexpr SColor kWhite(255, 255, 255, 255);
constexpr SColor kRed(255, 255, 0, 0);
constexpr SColor kGreen(255, 0, 255, 0);
constexpr SColor kBlue(255, 0, 0, 255);
constexpr SColor kOrange(255, 255, 128, 0);
constexpr SColor kPanelGrey(255, 80, 80, 80);

// Footprints: a track piece whose first lane leaves through end b, any
// other track piece, and any other object (see through, the model shows).
constexpr SColor kFootprintExit(255, 255, 161, 0);
constexpr SColor kFootprintTrack(255, 255, 255, 255);
constexpr SColor kFootprintOther(64, 255, 51, 51);
// Lane ends: exit, linked, marked, plain.
constexpr SColor kLaneExit(64, 0, 180, 0);
constexpr SColor kLaneLinked(64, 0, 0, 180);
constexpr SColor kLaneMarked(64, 180, 0, 0);
constexpr SColor kLanePlain(64, 0, 0, 0);

constexpr float kCell = TycoonObject::kCellUnits;
// A footprint square leaves this much of its cell bare on each side, so
// that neighbouring cells stay apart.
constexpr float kFootprintInset = 12.0f;
// Half the side of a lane end's square, and the length of an exit arrow's
// half and of the path's direction vectors.
constexpr float kLaneBoxHalf = 30.0f;
constexpr float kArrowHalf = 100.0f;
constexpr float kArrowWidth = 0.3f;
constexpr float kVectorLength = 100.0f;

// The panel: no narrower than this, its margin, how far its right edge
// stays from the screen's, and its top.
constexpr int32_t kPanelMinWidth = 150;
constexpr int32_t kPanelMargin = 10;
constexpr int32_t kPanelRightGap = 14;
constexpr int32_t kPanelTop = 400;
// A panel line's buffer: at most 399 characters, its line feed included,
// and the terminator.
constexpr size_t kLineSize = 400;

const char* const kOrientations[4] = {"EAST", "SOUTH", "WEST", "NORTH"};

// One panel line from a printf format, cut to fit kLineSize with its line
// feed kept, widened byte by byte (the names are plain ASCII).
void AppendLine(std::wstring& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendLine(std::wstring& text, const char* format, ...)
{
    char line[kLineSize];
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (written < 0) {
        return;
    }
    if (static_cast<size_t>(written) >= sizeof(line)) {
        line[kLineSize - 2] = '\n';
        line[kLineSize - 1] = '\0';
    }
    for (const char* c = line; *c != '\0'; ++c) {
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(*c)));
    }
}

// The samples the curve drawings take: k between each two nodes besides
// the nodes themselves; none for a path of fewer than two nodes.
int32_t SampleCount(const TrackPath& path)
{
    const int32_t nodes = path.GetNodeCount();
    if (nodes < 2) {
        return 0;
    }
    const int32_t between = std::max(GameOptions::GetInt("TY_dbg_splinestep"), 0);
    return (nodes - 1) * between + nodes;
}

float SampleParam(int32_t index, int32_t samples)
{
    return static_cast<float>(index) / static_cast<float>(samples - 1);
}

// Every sampled drawing traces its name and sample count, then, given a
// driver and at least two samples, hands each sample's index and curve
// parameter to draw, in order, inside the driver's debug state.
template <typename Draw>
void ForEachSample(tessel::video::IVideoDriver* driver, const char* name, const TrackPath& path, Draw draw)
{
    const int32_t samples = SampleCount(path);
    ZKLegacy::Api::frame_trace("TycoonMode.Debug %s %d", name, static_cast<int>(samples));
    if (driver == nullptr || samples < 2) {
        return;
    }
    RenderUtils::BeginDebugDraw(driver);
    for (int32_t i = 0; i < samples; ++i) {
        draw(i, SampleParam(i, samples));
    }
}

// The curve as a polyline through its samples; colourOf gives the colour
// of the segment that ends at sample i.
template <typename ColourOf>
void DrawSampledCurve(tessel::video::IVideoDriver* driver, const char* name, const TrackPath& path, ColourOf colourOf)
{
    vector3df last;
    ForEachSample(driver, name, path, [&](int32_t i, float t) {
        const vector3df point = path.GetPointAt(t);
        if (i > 0) {
            RenderUtils::DrawDebugLine(driver, last, point, colourOf(i));
        }
        last = point;
    });
}

vector3df Normalised(vector3df v)
{
    return v.getLengthSQ() > 0.0f ? v.normalize() : v;
}

// The point's three vectors, scaled, in red, green and blue.
void DrawFrame(tessel::video::IVideoDriver* driver, const vector3df& point, const vector3df& first,
               const vector3df& second, const vector3df& third)
{
    RenderUtils::DrawDebugLine(driver, point, point + first * kVectorLength, kRed);
    RenderUtils::DrawDebugLine(driver, point, point + second * kVectorLength, kGreen);
    RenderUtils::DrawDebugLine(driver, point, point + third * kVectorLength, kBlue);
}

// Track pieces only; the footprint and lane colours need the lanes.
const TrackItem* AsTrackPiece(const TycoonObject* object)
{
    return object != nullptr ? const_cast<TycoonObject*>(object)->AsTrackItem() : nullptr;
}

}  // namespace gstycoonmodedebugdraw

void GS_TycoonMode::DrawTiltShiftDebug()
{
    const float radius = GameOptions::GetFloat("TY_TSFX_Radius");
    if (radius > 0.0f) {
        ZKLegacy::Api::frame_trace("TycoonMode.Debug tiltshift blur %.2f", radius);
        m_PostEffects.BeginCapture(true);
        DrawScene();
        m_PostEffects.EndCapture();
        m_PostEffects.Downsample();
        m_PostEffects.Composite(m_PostEffects.Blur(radius));
    } else if (m_BlurTexture) {
        // The blur texture over the scene, then the chain's levels of it
        // side by side: how each reduction looks.
        ZKLegacy::Api::frame_trace("TycoonMode.Debug tiltshift levels");
        m_PostEffects.BeginCapture(true);
        DrawScene();
        PostEffectChain::BlitAt(m_Driver, nullptr, m_BlurTexture.get(), 1.0f, tessel::core::vector2di(0, 0));
        m_PostEffects.EndCapture();
        m_PostEffects.Downsample();
        m_PostEffects.DrawLevels();
    } else {
        ZKLegacy::Api::frame_trace("TycoonMode.Debug tiltshift plain");
        DrawScene();
    }
}

void GS_TycoonMode::DrawTrackDebug()
{
    ZKLegacy::Api::frame_trace("TycoonMode.Debug track");
    std::vector<TycoonObject*> circuit;
    CollectCircuit(circuit);
    DrawCircuitDebug(circuit, m_TrackLoopPath);
}

void GS_TycoonMode::DrawExpansionsDebug()
{
    ZKLegacy::Api::frame_trace("TycoonMode.Debug expansions");
    BuildExpansionPaths();
    for (size_t i = 0; i < m_Expansions.size(); ++i) {
        const std::vector<TrackItem*>& area = m_TrackNetwork.GetExpansionPieces(static_cast<int32_t>(i));
        const std::vector<TycoonObject*> pieces(area.begin(), area.end());
        DrawCircuitDebug(pieces, m_Expansions[i].Path);
    }
}

void GS_TycoonMode::DrawCircuitDebug(const std::vector<TycoonObject*>& pieces, const TrackPath& path)
{
    if (GameOptions::GetBool("TY_dbg_grid")) {
        ZKLegacy::Api::frame_trace("TycoonMode.Debug grid %d", static_cast<int>(pieces.size()));
        for (const TycoonObject* piece : pieces) {
            DrawObjectDebug(piece);
        }
    }
    if (GameOptions::GetBool("TY_dbg_splineline")) {
        DrawPathSegments(path);
        DrawPathCurve(path);
    }
    if (GameOptions::GetBool("TY_dbg_splinenodes")) {
        DrawPathNodeFrames(path);
        DrawPathNodeNumbers(path);
    }
    // One sample drawing at a time: they overlay the same points.
    if (GameOptions::GetBool("TY_dbg_splineinfo1")) {
        DrawPathInfo1(path);
    } else if (GameOptions::GetBool("TY_dbg_splineinfo2")) {
        DrawPathInfo2(path);
    } else if (GameOptions::GetBool("TY_dbg_splinedensity")) {
        DrawPathDensity(path);
    }
}

tessel::video::SColor GS_TycoonMode::GetFootprintColor(const TycoonObject* object)
{
    using namespace gstycoonmodedebugdraw;
    const TrackItem* piece = AsTrackPiece(object);
    if (piece == nullptr) {
        return kFootprintOther;
    }
    const bool exitAtB = !piece->GetSegments().empty() && piece->GetSegments().front()->startConnector.exit == 1;
    return exitAtB ? kFootprintExit : kFootprintTrack;
}

tessel::video::SColor GS_TycoonMode::GetLaneEndColor(const PieceConnector& end)
{
    using namespace gstycoonmodedebugdraw;
    if (end.exit == 1) {
        return kLaneExit;
    }
    if (end.link != nullptr) {
        return kLaneLinked;
    }
    if (end.status > 0) {
        return kLaneMarked;
    }
    return kLanePlain;
}

void GS_TycoonMode::DrawObjectDebug(const TycoonObject* object)
{
    if (object == nullptr) {
        return;
    }
    DrawFootprint(object, GetFootprintColor(object));
    if (const TrackItem* piece = gstycoonmodedebugdraw::AsTrackPiece(object)) {
        for (const std::unique_ptr<PieceSegment>& lane : piece->GetSegments()) {
            DrawLaneBox(lane->endConnector, GetLaneEndColor(lane->endConnector));
            DrawLaneBox(lane->startConnector, GetLaneEndColor(lane->startConnector));
        }
    }
}

void GS_TycoonMode::DrawFootprint(const TycoonObject* object, tessel::video::SColor color)
{
    using namespace gstycoonmodedebugdraw;
    if (object == nullptr || m_Driver == nullptr) {
        return;
    }
    ZKLegacy::Api::frame_trace("TycoonMode.Debug footprint %d", static_cast<int>(object->GetId()));
    RenderUtils::BeginDebugDraw(m_Driver);
    const TycoonObject::Footprint& size = object->GetFootprint();
    const bool track = AsTrackPiece(object) != nullptr;
    const int32_t countX = std::max(size.x, 1);
    const int32_t countY = track ? 1 : std::max(size.y, 1);
    const int32_t countZ = std::max(size.z, 1);
    // The footprint's corner, in cells: the object stands at its middle.
    const vector3df& anchor = object->GetPosition();
    const float cornerX = anchor.X - static_cast<float>(size.x) / 2.0f;
    const float cornerZ = anchor.Z - static_cast<float>(size.z) / 2.0f;
    for (int32_t y = 0; y < countY; ++y) {
        for (int32_t z = 0; z < countZ; ++z) {
            for (int32_t x = 0; x < countX; ++x) {
                const vector3df cell(cornerX + static_cast<float>(x), static_cast<float>(y),
                                     cornerZ + static_cast<float>(z));
                const vector3df from = cell * kCell + vector3df(kFootprintInset, 0.0f, kFootprintInset);
                const vector3df to =
                    (cell + vector3df(1.0f, 0.0f, 1.0f)) * kCell - vector3df(kFootprintInset, 0.0f, kFootprintInset);
                RenderUtils::DrawDebugQuad(m_Driver, from, vector3df(to.X, from.Y, to.Z), color);
            }
        }
    }
}

void GS_TycoonMode::DrawLaneBox(const PieceConnector& end, tessel::video::SColor color)
{
    using namespace gstycoonmodedebugdraw;
    if (end.owner == nullptr || m_Driver == nullptr) {
        return;
    }
    RenderUtils::BeginDebugDraw(m_Driver);
    const vector3df centre = end.owner->GetPosition() * kCell;
    const vector3df point = TycoonObjectManager::ConnectorPoint(end) * kCell;
    if (end.exit != 1) {
        RenderUtils::DrawDebugQuad(m_Driver, point - vector3df(kLaneBoxHalf, 0.0f, kLaneBoxHalf),
                                   point + vector3df(kLaneBoxHalf, 0.0f, kLaneBoxHalf), color);
        return;
    }
    // An arrow pointing away from the piece along its main axis.
    const vector3df d = Normalised(point - centre);
    vector3df along;
    vector3df across;
    if (std::fabs(d.X) > std::fabs(d.Z)) {
        along = vector3df(d.X < 0.0f ? -kArrowHalf : kArrowHalf, 0.0f, 0.0f);
        across = vector3df(0.0f, 0.0f, kArrowWidth * along.X);
    } else {
        along = vector3df(0.0f, 0.0f, d.Z < 0.0f ? -kArrowHalf : kArrowHalf);
        across = vector3df(-kArrowWidth * along.Z, 0.0f, 0.0f);
    }
    RenderUtils::DrawDebugTriangle(
        m_Driver, tessel::core::triangle3df(point + along, point - along - across, point - along + across), color);
}

void GS_TycoonMode::DrawPathSegments(const TrackPath& path)
{
    using namespace gstycoonmodedebugdraw;
    ZKLegacy::Api::frame_trace("TycoonMode.Debug pathsegments %d", static_cast<int>(path.GetNodeCount()));
    if (m_Driver == nullptr) {
        return;
    }
    RenderUtils::BeginDebugDraw(m_Driver);
    for (int32_t i = 0; i + 1 < path.GetNodeCount(); ++i) {
        RenderUtils::DrawDebugLine(m_Driver, path.GetNodePosition(i), path.GetNodePosition(i + 1), kBlack);
    }
}

void GS_TycoonMode::DrawPathCurve(const TrackPath& path)
{
    using namespace gstycoonmodedebugdraw;
    DrawSampledCurve(m_Driver, "pathcurve", path, [](int32_t) { return kOrange; });
}

void GS_TycoonMode::DrawPathNodeFrames(const TrackPath& path)
{
    using namespace gstycoonmodedebugdraw;
    ZKLegacy::Api::frame_trace("TycoonMode.Debug pathframes %d", static_cast<int>(path.GetNodeCount()));
    if (m_Driver == nullptr) {
        return;
    }
    RenderUtils::BeginDebugDraw(m_Driver);
    for (const GuidePathNode& node : path.GetNodes()) {
        DrawFrame(m_Driver, node.position, node.axisZ, node.negatedAxisX, node.axisY);
    }
}

void GS_TycoonMode::DrawPathNodeNumbers(const TrackPath& path)
{
    using namespace gstycoonmodedebugdraw;
    ZKLegacy::Api::frame_trace("TycoonMode.Debug pathnumbers %d", static_cast<int>(path.GetNodeCount()));
    if (m_Driver == nullptr) {
        return;
    }
    RenderUtils::BeginDebugDraw(m_Driver);
    tessel::gui::IGUIFont* font = GetDebugFont();
    for (int32_t i = 0; i < path.GetNodeCount(); ++i) {
        vector2di screen;
        if (!RenderUtils::ProjectToScreen(m_Driver, path.GetNodePosition(i), screen)) {
            continue;
        }
        const std::wstring label = std::to_wstring(i);
        // A black shadow keeps the white digits readable over any ground.
        RenderUtils::DrawDebugText(m_Driver, font, screen + vector2di(1, 1), kBlack, label.c_str());
        RenderUtils::DrawDebugText(m_Driver, font, screen, kWhite, label.c_str());
    }
}

// The vectors the curve itself gives: its direction, the side across it
// and the up that makes the two a right-handed frame; where they part from
// the nodes' frames (DrawPathInfo2) the pieces' lane points disagree with
// their own road.
void GS_TycoonMode::DrawPathInfo1(const TrackPath& path)
{
    using namespace gstycoonmodedebugdraw;
    ForEachSample(m_Driver, "pathinfo1", path, [&](int32_t, float t) {
        const vector3df tangent = Normalised(path.GetTangentAt(t));
        const vector3df side = path.GetSideVectorAt(t);
        DrawFrame(m_Driver, path.GetPointAt(t), tangent, side, Normalised(side.crossProduct(tangent)));
    });
}

// The nodes' frames interpolated along the path.
void GS_TycoonMode::DrawPathInfo2(const TrackPath& path)
{
    using namespace gstycoonmodedebugdraw;
    ForEachSample(m_Driver, "pathinfo2", path, [&](int32_t, float t) {
        DrawFrame(m_Driver, path.GetPointAt(t), path.GetAxisZAt(t), path.GetNegatedAxisXAt(t), path.GetAxisYAt(t));
    });
}

void GS_TycoonMode::DrawPathDensity(const TrackPath& path)
{
    using namespace gstycoonmodedebugdraw;
    // Alternate colours show how far apart the samples fall along the curve.
    DrawSampledCurve(m_Driver, "pathdensity", path, [](int32_t i) { return (i % 2) != 0 ? kBlack : kWhite; });
}

std::wstring GS_TycoonMode::BuildDebugText()
{
    using gstycoonmodedebugdraw::AppendLine;
    std::wstring text;
    const TouchTracker& touches = GetTouchTracker();
    for (int i = 0; i < touches.GetTouchCount(); ++i) {
        const tessel::core::vector2di at = touches.GetTouchPosition(i);
        AppendLine(text, "touch %d: (%d,%d)\n", i, at.X, at.Y);
    }
    if (touches.GetTouchCount() > 0) {
        const tessel::core::vector2di at = touches.GetTouchPosition(0);
        const tessel::core::vector3df ground =
            m_Camera.screenToGround(tessel::core::vector2df(static_cast<float>(at.X), static_cast<float>(at.Y)));
        AppendLine(text, "ground: (%d,%d,%d)\n", static_cast<int>(ground.X), static_cast<int>(ground.Y),
                   static_cast<int>(ground.Z));
    }
    if (const TycoonObject* selected = m_SelectedObject) {
        const tessel::scene::ISceneNode* node = selected->GetSceneNode();
        const int32_t rotation = selected->GetRotationIndex();
        const tessel::core::vector3df& anchor = selected->GetPosition();
        const tessel::core::vector3df world = selected->GetWorldPosition();
        AppendLine(text, "selection:\n");
        AppendLine(text, "| id: %d\n", static_cast<int>(selected->GetId()));
        AppendLine(text, "| node name: <%s>\n", node != nullptr ? node->getName().c_str() : "");
        AppendLine(text, "| element: <%s>\n", selected->GetTemplateName().c_str());
        AppendLine(text, "| group id: %d\n", static_cast<int>(selected->GetGroupId()));
        AppendLine(text, "| anchor coord: (%.2f,%.2f)\n", static_cast<double>(anchor.X), static_cast<double>(anchor.Z));
        AppendLine(text, "| world coord: (%.2f,%.2f)\n", static_cast<double>(world.X), static_cast<double>(world.Z));
        AppendLine(text, "| orientation: %s\n",
                   rotation >= 0 && rotation < 4 ? gstycoonmodedebugdraw::kOrientations[rotation] : "?");
    } else {
        AppendLine(text, "No selection.\n");
    }
    AppendLine(text, "#expansions: %d\n", static_cast<int>(m_Expansions.size()));
    AppendLine(text, "#unlocked-exp: %d\n", static_cast<int>(CountCompletedExpansions()));
    AppendLine(text, "#villagers: %d\n", static_cast<int>(m_Villagers.size()));
    if (!text.empty() && text.back() == L'\n') {
        text.pop_back();
    }
    return text;
}

void GS_TycoonMode::DrawDebugText()
{
    using namespace gstycoonmodedebugdraw;
    ZKLegacy::Api::frame_trace("TycoonMode.Debug text");
    if (m_Driver == nullptr) {
        return;
    }
    const std::wstring text = BuildDebugText();
    RenderUtils::BeginDebugDraw(m_Driver);
    tessel::gui::IGUIFont* font = GetDebugFont();
    const vector2di size = RenderUtils::MeasureDebugText(m_Driver, font, text.c_str());
    const int32_t width = std::max(size.X, kPanelMinWidth);
    const int32_t left = m_ScreenWidth - width - kPanelRightGap;
    RenderUtils::DrawDebugRectangle(
        m_Driver, tessel::core::recti(left, kPanelTop, left + width + kPanelMargin, kPanelTop + size.Y), kPanelGrey);
    RenderUtils::DrawDebugText(m_Driver, font, vector2di(left + kPanelMargin / 2, kPanelTop), kWhite, text.c_str());
}

tessel::gui::IGUIFont* GS_TycoonMode::GetDebugFont()
{
    Game* game = Game::GetInstance();
    tessel::io::IReadFile* file = game != nullptr ? game->GetFontFile() : nullptr;
    if (m_Driver == nullptr || file == nullptr) {
        m_DebugFont.reset();
        return nullptr;
    }
    // The overlay's text size keeps the developer texts alike.
    const int32_t size = std::max(DebugMenu::GetFontSize(m_ScreenWidth), 1);
    if (!m_DebugFont || m_DebugFontDriver != m_Driver || m_DebugFontSize != size) {
        boost::intrusive_ptr<tessel::gui::CGUITTFontFace> face(new tessel::gui::CGUITTFontFace(file));
        boost::intrusive_ptr<tessel::gui::CGUITTFont> font(
            new tessel::gui::CGUITTFont(m_Driver, face.get(), static_cast<tessel::u32>(size)));
        // The pointer keeps the engine's own reference until the state
        // lets the font go.
        m_DebugFont = std::shared_ptr<tessel::gui::IGUIFont>(font.get(), [keep = font](tessel::gui::IGUIFont*) {});
        m_DebugFontDriver = m_Driver;
        m_DebugFontSize = size;
    }
    return m_DebugFont.get();
}
