/*
 * Looks up shader-style attribute names through a table of spellings and expected attributes.
 * Several aliases lead to one attribute, letter case does not matter, and numbered names are
 * offset from the first of their kind.
 */
#include <gtest/gtest.h>

#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/VertexAttributeNames.h"

using namespace tessel::video;

TEST(VertexAttributeNamesTest, NamesAreComparedIgnoringCase)
{
    // 255 is the answer for no match, which also covers a null, empty or overlong name and an
    // index past the last texture coordinate.
    const struct {
        const char* name;
        int attribute;
    } cases[] = {
        {"position", EVA_POSITION},
        {"Pos", EVA_POSITION},
        {"VERTEX", EVA_POSITION},
        {"sv_Position", EVA_POSITION},
        {"TEXCOORD0", EVA_TEXCOORD0},
        {"coord", EVA_TEXCOORD0},
        {"TexCoord13", EVA_TEXCOORD13},
        {"texcoord14", 255},
        {"Normals", EVA_NORMAL},
        {"diffuse", EVA_COLOR0},
        {"SecondaryColor", EVA_COLOR1},
        {"tangent3", EVA_TANGENT0 + 3},
        {"Binormal2", EVA_BINORMAL0 + 2},
        {"SkinWeights", EVA_SKIN_WEIGHTS},
        {"skinIndex", EVA_SKIN_INDICES},
        {"customvxattribute", EVA_CUSTOM},
        {"SV_InstanceID", EVA_INSTANCE_ID},
        {"u_colour", 255},
        {"", 255},
        {nullptr, 255},
        {"positionpositionpositionpositionposition", 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getVertexAttributeFromName(c.name), c.attribute) << (c.name ? c.name : "(null)");
    }
}
