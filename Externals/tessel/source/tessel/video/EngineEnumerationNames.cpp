/*
 * Holds the printable names of the engine's enumerations in constant tables and hands them out as
 * plain pointers. The getters return no length, so each table ends in a null pointer at which a
 * caller stops. getQueryTypeName is the one checked lookup by value; with the other tables the
 * caller has to keep the index in range.
 */
#include "tessel/video/EngineEnumerationNames.h"

namespace tessel::video {

namespace {

// Position matters in these tables: inserting or moving a name shifts the index of each one after
// it.
constexpr const char* kBufferUsageNames[] = {"Static", "Dynamic", "Stream", "System", "None", nullptr};

// "Position" is entry 0, the texture coordinates take 1 to 14, and "Normal" follows at 15; the
// terminator is at 30.
constexpr const char* kVertexAttributeNames[] = {
    "Position",  "TexCoord0", "TexCoord1",   "TexCoord2",   "TexCoord3",  "TexCoord4",  "TexCoord5",  "TexCoord6",
    "TexCoord7", "TexCoord8", "TexCoord9",   "TexCoord10",  "TexCoord11", "TexCoord12", "TexCoord13", "Normal",
    "Color0",    "Color1",    "Tangent0",    "Tangent1",    "Tangent2",   "Tangent3",   "Binormal0",  "Binormal1",
    "Binormal2", "Binormal3", "SkinWeights", "SkinIndices", "Custom",     "InstanceId", nullptr,
};

constexpr const char* kComponentTypeNames[] = {
    "Byte", "Unsigned Byte", "Short", "Unsigned Short", "Int", "Unsigned Int", "Float", nullptr,
};

constexpr const char* kTextureTypeNames[] = {
    "1D", "2D", "3D", "Cube Map", "Rectangle", "Shadow 2D", "Shadow Cube", "Projection", nullptr,
};

constexpr const char* kTextureLayoutNames[] = {
    "Linear", "Linear Uniform Pitch", "Tiled 32", "Swizzled", "PSP2 Raw", nullptr,
};

// "Position" is how the positive faces have always been printed.
constexpr const char* kCubeMapFaceNames[] = {
    "Position X", "Negative X", "Position Y", "Negative Y", "Position Z", "Negative Z", nullptr,
};

// The first two entries filter without mipmaps; the other four name the filter within a level
// first and the one between levels second.
constexpr const char* kTextureFilterNames[] = {
    "Nearest",
    "Linear",
    "Nearest Mipmap Nearest",
    "Linear Mipmap Nearest",
    "Nearest Mipmap Linear",
    "Linear Mipmap Linear",
    nullptr,
};

constexpr const char* kTextureWrapNames[] = {
    "Repeat", "Clamp", "Clamp to Edge", "Clamp to Border", "Mirror", nullptr,
};

// Follows the order of OpenGL's comparison constants, from GL_NEVER to GL_ALWAYS.
constexpr const char* kTextureCompareModeNames[] = {
    "Never", "Less", "Equal", "Less or Equal", "Greater", "Not Equal", "Greater or Equal", "Always", nullptr,
};

// Vertex targets fill entries 0 to 8, and the pixel and fragment targets run from "ps_1_1" at 9 to
// 20.
constexpr const char* kShaderTargetNames[] = {
    "vs_1_1",           "vs_2_0",           "vs_2_a",      "vs_3_0", "vs_4_0", "vs_4_0_level_9_3",
    "GLSL ES Vertex",   "CG Vertex",        "3DS Vertex",  "ps_1_1", "ps_1_2", "ps_1_3",
    "ps_1_4",           "ps_2_0",           "ps_2_a",      "ps_2_b", "ps_3_0", "ps_4_0",
    "ps_4_0_level_9_3", "GLSL ES Fragment", "CG Fragment", nullptr,
};

// Written in camel case without spaces, so code that compares these names as text depends on the
// exact spelling.
constexpr const char* kGUIElementTypeNames[] = {
    "button",     "checkBox",    "comboBox",       "contextMenu",
    "menu",       "editBox",     "fileOpenDialog", "colorSelectDialog",
    "inOutFader", "image",       "listBox",        "meshViewer",
    "messageBox", "modalScreen", "scrollBar",      "spinBox",
    "staticText", "tab",         "tabControl",     "table",
    "toolbar",    "window",      nullptr,
};

constexpr const char* kGUIAlignmentNames[] = {"upperLeft", "lowerRight", "center", "scale", nullptr};

constexpr const char* kQueryTypeNames[] = {
    "Samples Passed", "Any Samples Passed", "Any Samples Passed Conservative",
    "Emitted vertex", "Primitives-written", "Elapsed server time",
    nullptr,
};

}  // namespace

// The pointer refers to static storage: it stays valid for the whole run and must not be freed.
const char* const* getQueryTypeNames()
{
    return kQueryTypeNames;
}

const char* getQueryTypeName(unsigned type)
{
    // The terminator is left out of the count, so type 5 gives "Elapsed server time" and type 6
    // gives "unknown" instead of a null pointer. The count follows the table when names are added.
    constexpr unsigned count = sizeof(kQueryTypeNames) / sizeof(kQueryTypeNames[0]) - 1;
    return type < count ? kQueryTypeNames[type] : "unknown";
}

const char* const* getBufferUsageNames()
{
    return kBufferUsageNames;
}

const char* const* getVertexAttributeNames()
{
    return kVertexAttributeNames;
}

const char* const* getComponentTypeNames()
{
    return kComponentTypeNames;
}

const char* const* getTextureTypeNames()
{
    return kTextureTypeNames;
}

const char* const* getTextureLayoutNames()
{
    return kTextureLayoutNames;
}

const char* const* getCubeMapFaceNames()
{
    return kCubeMapFaceNames;
}

const char* const* getTextureFilterNames()
{
    return kTextureFilterNames;
}

const char* const* getTextureWrapNames()
{
    return kTextureWrapNames;
}

const char* const* getTextureCompareModeNames()
{
    return kTextureCompareModeNames;
}

const char* const* getShaderTargetNames()
{
    return kShaderTargetNames;
}

const char* const* getGUIElementTypeNames()
{
    return kGUIElementTypeNames;
}

const char* const* getGUIAlignmentNames()
{
    return kGUIAlignmentNames;
}

}  // namespace tessel::video
