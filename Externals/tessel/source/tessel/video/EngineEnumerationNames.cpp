#include "tessel/video/EngineEnumerationNames.h"

namespace tessel::video {

namespace {

constexpr const char* kBufferUsageNames[] = {"Static", "Dynamic", "Stream", "System", "None", nullptr};

constexpr const char* kVertexAttributeNames[] = {
    "Position",  "TexCoord0", "TexCoord1",   "TexCoord2",   "TexCoord3",  "TexCoord4",  "TexCoord5",  "TexCoord6",
    "TexCoord7", "TexCoord8", "TexCoord9",   "TexCoord10",  "TexCoord11", "TexCoord12", "TexCoord13", "Normal",
    "Color0",    "Color1",    "Tangent0",    "Tangent1",    "Tangent2",   "Tangent3",   "Binormal0",  "Binormal1",
    "Binormal2", "Binormal3", "SkinWeights", "SkinIndices", "Custom",     "InstanceId", nullptr,
};

constexpr const char* kComponentTypeNames[] = {
    "Byte", "Unsigned Byte", "Short", "Unsigned Short", "Int", "Unsigned Int", "Float", nullptr,
};

// Printed as the engine has always printed them: formats 31 and 32 share a
// name and 36 lacks its first letter. Dumps and logs compare these texts.
constexpr const char* kPixelFormatNames[] = {
    "L8",
    "L16",
    "A8",
    "A8L8",
    "L8A8",
    "R5G6B5",
    "A4R4G4B4",
    "R4G4B4A4",
    "B4G4R4A4",
    "A1R5G5B5",
    "R5G5B5A1",
    "R8G8B8",
    "B8G8R8",
    "A8R8G8B8",
    "B8G8R8A8",
    "R8G8B8A8",
    "A8B8G8R8",
    "B8G8R8X8",
    "A2B10G10R10",
    "COMPRESSED_RGB_S3TC_DXT1",
    "COMPRESSED_RGBA_S3TC_DXT1",
    "COMPRESSED_RGBA_S3TC_DXT3",
    "COMPRESSED_RGBA_S3TC_DXT5",
    "COMPRESSED_RGB_PVRTC_2BPP",
    "COMPRESSED_RGBA_PVRTC_2BPP",
    "COMPRESSED_RGB_PVRTC_4BPP",
    "COMPRESSED_RGBA_PVRTC_4BPP",
    "COMPRESSED_RGB_PVRTCII_2BPP",
    "COMPRESSED_RGBA_PVRTCII_2BPP",
    "COMPRESSED_RGB_PVRTCII_4BPP",
    "COMPRESSED_RGBA_PVRTCII_4BPP",
    "COMPRESSED_RGB8_ETC",
    "COMPRESSED_RGB8_ETC",
    "COMPRESSED_RGB8_A4_ETC",
    "COMPRESSED_ATC_RGB",
    "COMPRESSED_ATC_RGBA_EXPLICIT_ALPHA",
    "OMPRESSED_ATC_RGBA_INTERPOLATED_ALPHA",
    "COMPRESSED_3DC_X",
    "COMPRESSED_3DC_XY",
    "RGBA32I",
    "RGB16F",
    "RGBA16F",
    "RGB32F",
    "RGBA32F",
    "EPF_LF",
    "DEPTH16",
    "DEPTH16_NONLINEAR",
    "DEPTH24",
    "DEPTH32",
    "DEPTH32F",
    "DEPTH24_STENCIL8",
    "STENCIL1",
    "STENCIL4",
    "STENCIL8",
    nullptr,
};

static_assert(sizeof(kPixelFormatNames) / sizeof(kPixelFormatNames[0]) == PIXEL_FORMAT_NAME_COUNT + 1);

constexpr const char* kTextureTypeNames[] = {
    "1D", "2D", "3D", "Cube Map", "Rectangle", "Shadow 2D", "Shadow Cube", "Projection", nullptr,
};

constexpr const char* kTextureLayoutNames[] = {
    "Linear", "Linear Uniform Pitch", "Tiled 32", "Swizzled", "PSP2 Raw", nullptr,
};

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

constexpr const char* kTextureCompareModeNames[] = {
    "Never", "Less", "Equal", "Less or Equal", "Greater", "Not Equal", "Greater or Equal", "Always", nullptr,
};

constexpr const char* kShaderTargetNames[] = {
    "vs_1_1",           "vs_2_0",           "vs_2_a",      "vs_3_0", "vs_4_0", "vs_4_0_level_9_3",
    "GLSL ES Vertex",   "CG Vertex",        "3DS Vertex",  "ps_1_1", "ps_1_2", "ps_1_3",
    "ps_1_4",           "ps_2_0",           "ps_2_a",      "ps_2_b", "ps_3_0", "ps_4_0",
    "ps_4_0_level_9_3", "GLSL ES Fragment", "CG Fragment", nullptr,
};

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

const char* const* getQueryTypeNames()
{
    return kQueryTypeNames;
}

const char* getQueryTypeName(unsigned type)
{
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

const char* const* getPixelFormatNames()
{
    return kPixelFormatNames;
}

const char* getPixelFormatName(unsigned format)
{
    return format < PIXEL_FORMAT_NAME_COUNT ? kPixelFormatNames[format] : "unknown";
}

const char* const* getTextureTypeNames()
{
    return kTextureTypeNames;
}

const char* const* getTextureLayoutNames()
{
    return kTextureLayoutNames;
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
