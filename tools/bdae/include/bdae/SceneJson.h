#pragma once

#include <string>

#include "bdae/Scene.h"

namespace Json {
class Value;
}

namespace bdae {

// Reads a scene description (the input of `bdae-build`). Unknown keys are
// refused so that a misspelt field is not silently dropped; throws
// std::runtime_error naming the path of the bad value.
Scene sceneFromJson(const Json::Value& json);

// Parses JSON text and reads it as above.
Scene sceneFromText(const std::string& text);

}  // namespace bdae
