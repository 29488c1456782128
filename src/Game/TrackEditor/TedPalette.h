#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game/TrackEditor/UIPopup.h"

class DataManager;
class GS_TrackEditor;

namespace ted {

// The track editor's piece palette: one category label per element type,
// each opening to the names of that type's element templates.
struct CreatePopup : UIPopup {
    // The labels in element-type order: a label's index is the type it lists.
    static constexpr const char* kCategories[] = {
        "LD_Road",      "LD_Dirty_Road", "LD_Building",      "LD_Props",      "Decoration_1x1", "Decoration_2x2",
        "Building_3x3", "Building_4x5",  "SpeRoad_Straight", "SpeRoad_Curve", "SpeRoad_Uturn",
    };

    void FillCategories(UIWindow* root) override;
    void FillCategory(UINode* node) override;
    // Keeps the editor and takes the game's driver with the size of the
    // render target it draws to.
    virtual void Attach(GS_TrackEditor* owner);

    // The names of the templates of one element type, in the template
    // table's (name) order.
    static std::vector<std::string> TemplateNames(const DataManager& templates, int32_t elementType);

    GS_TrackEditor* editor = nullptr;
};

}  // namespace ted
