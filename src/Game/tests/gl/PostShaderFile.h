#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace postshaderfile {

// The text of one of the data writer's shader sources, for the window
// tests that copy it into their working folder (the game opens its shaders
// from its data folder); empty when the file is missing.
inline std::string ReadPostShader(const std::string& file)
{
    std::ifstream in(std::string(POST_SHADER_DIR) + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace postshaderfile
