#pragma once

#include <cstddef>

namespace tessel::video {

class CShaderReplacementList;

// The keyword of the engine's parameter macro. Identifiers holding "__" are
// reserved in GLSL, so the word never names anything in shader code.
//
//   __tessel_parameter(name, (semantic = S, texcoord = T, id = 2, instancing = 1))
//
// becomes "#define name name_tesselprops_semS_tcT_id2_inst1" (the properties
// present, always in that order), which the program link reads back from the
// uniform name GL reports.
inline constexpr const char SHADER_PARAMETER_MACRO[] = "__tessel_parameter";

// Clears `list`, then records one replacement per whole-word macro call in
// [text, text + length). False on the first error, logged at error level;
// the list then holds the calls found before it.
bool preprocessShaderSource(const char* text, size_t length, CShaderReplacementList& list);

}  // namespace tessel::video
