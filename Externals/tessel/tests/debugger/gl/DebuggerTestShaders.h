// The small GLSL programs the engine debugger's window tests draw with: one
// flat colour (the material's diffuse colour), and one texture read at the
// vertices' first coordinates.
#pragma once

namespace debuggertest {

inline constexpr char kFlatVertex[] =
    "attribute highp vec4 Vertex;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "void main(void)\n{\n    gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
inline constexpr char kFlatFragment[] =
    "uniform mediump vec4 DiffuseColor;\n"
    "void main(void)\n{\n    gl_FragColor = DiffuseColor;\n}\n";
inline constexpr char kTexturedFragment[] =
    "uniform sampler2D texture0;\n"
    "varying mediump vec2 uv;\n"
    "void main(void)\n{\n    gl_FragColor = texture2D(texture0, uv);\n}\n";

}  // namespace debuggertest
