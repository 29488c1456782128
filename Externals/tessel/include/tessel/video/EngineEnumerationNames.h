#pragma once

#include "tessel/video/SPixelFormatDesc.h"

namespace tessel::video {

// The names the engine prints and writes into attribute dumps for its
// enumerations, by value. Each table ends with a null.

// E_BUFFER_USAGE kinds: "Static" to "None".
const char* const* getBufferUsageNames();
// E_VERTEX_ATTRIBUTE: "Position", "TexCoord0" ... "InstanceId".
const char* const* getVertexAttributeNames();
// E_COMPONENT_TYPE: "Byte" ... "Float".
const char* const* getComponentTypeNames();
// The pixel format names are read from the pixel format table
// (SPixelFormatDesc.h: getPixelFormatNames, getPixelFormatName).
// The texture's state fields: types ("1D" ... "Projection"), texel layouts,
// filters, wrap modes and depth compare modes.
const char* const* getTextureTypeNames();
// E_CUBE_MAP_FACE: "Position X" ... "Negative Z".
const char* const* getCubeMapFaceNames();
const char* const* getTextureLayoutNames();
const char* const* getTextureFilterNames();
const char* const* getTextureWrapNames();
const char* const* getTextureCompareModeNames();
// Shader targets: "vs_1_1" ... "CG Fragment".
const char* const* getShaderTargetNames();
// The engine GUI's element types ("button" ... "window") and alignments.
const char* const* getGUIElementTypeNames();
const char* const* getGUIAlignmentNames();

// GPU query types: "Samples Passed" ... "Elapsed server time".
const char* const* getQueryTypeNames();
// The name of one query type; "unknown" for 255 and anything past the table.
const char* getQueryTypeName(unsigned type);

}  // namespace tessel::video
