/*
 * Turns parsed JSON values into floats and fixed-size float arrays, and throws Failure through
 * Refuse for whatever does not fit. OnlyKeys belongs first on an object, because it proves that
 * the value is one before fields are looked up by key. Numbers checks the length and hands each
 * element to Number with its index added to the path.
 */
#pragma once

#include <json/json.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <limits>
#include <string>

#include "Modelkit.h"

// The checked readers of the model kit's JSON descriptions: every refusal
// names the path of the value it refuses.
namespace modelkit::json {

[[noreturn]] inline void Refuse(const std::string& path, const std::string& why)
{
    throw Failure(path + ": " + why);
}

// Says nothing of keys that are missing; the reader of each field decides whether it is required.
inline void OnlyKeys(const Json::Value& value, const std::string& path, std::initializer_list<const char*> keys)
{
    if (!value.isObject()) {
        Refuse(path, "expected an object");
    }
    for (const std::string& member : value.getMemberNames()) {
        bool known = false;
        for (const char* key : keys) {
            known = known || member == key;
        }
        if (!known) {
            Refuse(path, "unknown key \"" + member + "\"");
        }
    }
}

inline float Number(const Json::Value& value, const std::string& path)
{
    if (!value.isNumeric()) {
        Refuse(path, "expected a number");
    }
    const double number = value.asDouble();
    // The range is tested as a double, before the cast: 1e39 is finite there but beyond the
    // largest float, about 3.4e38.
    if (!std::isfinite(number) || std::fabs(number) > std::numeric_limits<float>::max()) {
        Refuse(path, "the number does not fit a float");
    }
    return static_cast<float>(number);
}

template <size_t N>
std::array<float, N> Numbers(const Json::Value& value, const std::string& path)
{
    if (!value.isArray() || value.size() != N) {
        Refuse(path, "expected " + std::to_string(N) + " numbers");
    }
    std::array<float, N> numbers{};
    for (Json::ArrayIndex i = 0; i < N; ++i) {
        numbers[i] = Number(value[i], path + "[" + std::to_string(i) + "]");
    }
    return numbers;
}

}  // namespace modelkit::json
