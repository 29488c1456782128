/*
 * Fills the piece palette: the fixed category labels first, then, for an opened category, the
 * names of the templates of that element type. Attach has to supply the driver and screen size
 * through Init.
 */
#include "Game/TrackEditor/TedPalette.h"

#include <cstring>

#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "tessel/core/rect.h"
#include "tessel/video/IVideoDriver.h"

namespace ted {

namespace {

// A template record starts with its name in a field of this many bytes.
constexpr size_t kTemplateNameWidth = 64;

}  // namespace

void CreatePopup::FillCategories(UIWindow* categoryRoot)
{
    std::vector<std::string> labels(std::begin(kCategories), std::end(kCategories));
    UIText::AddItems(font.get(), categoryRoot, labels);
}

void CreatePopup::FillCategory(UINode* node)
{
    // The node's position among its siblings serves as the element type, so reordering or
    // inserting labels would list the wrong templates.
    UIText::AddItems(font.get(), node, TemplateNames(*DataManager::GetInstance(), UINode::IndexInParent(node)));
}

void CreatePopup::Attach(GS_TrackEditor* owner)
{
    editor = owner;
    Game* game = Game::GetInstance();
    tessel::video::IVideoDriver* videoDriver = game != nullptr ? game->GetVideoDriver() : nullptr;
    tessel::core::vector2di screen(0, 0);
    if (videoDriver != nullptr) {
        const tessel::core::recti area = videoDriver->getCurrentRenderTargetArea();
        // An area without width falls back to the driver's screen size. Without a game the driver
        // is null and the size stays 0 by 0.
        screen = area.getWidth() > 0 ? tessel::core::vector2di(area.getWidth(), area.getHeight())
                                     : videoDriver->getScreenSize();
    }
    Init(videoDriver, screen);
}

std::vector<std::string> CreatePopup::TemplateNames(const DataManager& templates, int32_t elementType)
{
    std::vector<std::string> names;
    const int32_t count = templates.GetElementTemplateCount();
    for (int32_t i = 0; i < count; ++i) {
        const auto* record = reinterpret_cast<const char*>(templates.GetElementTemplateByIndex(i));
        if (record == nullptr) {
            continue;
        }
        // strnlen stops at 64 bytes, so a name that fills its field without a terminator does not
        // run into the rest of the record.
        std::string name(record, strnlen(record, kTemplateNameWidth));
        if (templates.GetElementType(name) == elementType) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

}  // namespace ted
