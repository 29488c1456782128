#include "PsRecipe.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

namespace psrecipe {

using tessel::f32;
using tessel::s32;
using tessel::u32;
using tessel::u8;

EKind kindOf(u32 id)
{
    switch (id) {
    case 8:
    case 11:
    case 12:
    case 13:
    case 24:
    case 26:
    case 39:
    case 40:
    case 41:
    case 47:
    case 48:
    case 49:
    case 50:
    case 53:
    case 55:
    case 56:
    case 57:
    case 58:
    case 61:
    case 63:
    case 64:
    case 72:
    case 73:
    case 74:
    case 75:
    case 76:
    case 77:
    case 80:
    case 83:
    case 94:
    case 95:
    case 96:
    case 97:
        return EKind::Float;
    case 98:
        return EKind::Float2;
    case 2:
    case 3:
    case 10:
    case 14:
    case 17:
    case 22:
    case 33:
    case 34:
    case 35:
    case 36:
    case 37:
    case 38:
    case 52:
    case 60:
    case 62:
    case 68:
    case 69:
    case 79:
    case 82:
    case 85:
    case 91:
    case 92:
    case 102:
    case 107:
        return EKind::Int;
    case 4:
    case 5:
    case 6:
    case 7:
    case 32:
    case 43:
    case 54:
    case 71:
    case 89:
    case 90:
    case 103:
    case 106:
        return EKind::Byte;
    case 16:
    case 18:
    case 19:
    case 20:
    case 44:
    case 45:
    case 46:
    case 65:
    case 66:
    case 67:
    case 70:
    case 104:
    case 105:
        return EKind::Vec3;
    case 28:
    case 29:
    case 30:
        return EKind::Vec4;
    case 27:
        return EKind::Colour;
    case 9:
    case 21:
    case 23:
    case 25:
    case 31:
    case 51:
    case 59:
    case 78:
    case 81:
    case 84:
    case 99:
    case 100:
    case 101:
        return EKind::Track;
    default:
        // 0, 1, 15 (written by the manager), 42, 86 to 88, 93: engine objects.
        return EKind::None;
    }
}

namespace {

size_t countOf(EKind kind)
{
    switch (kind) {
    case EKind::Float2:
        return 2;
    case EKind::Vec3:
        return 3;
    case EKind::Vec4:
    case EKind::Colour:
        return 4;
    case EKind::None:
    case EKind::Track:
        return 0;
    default:
        return 1;
    }
}

// A number in the "C" locale's form, all of `text`.
bool number(const std::string& text, double& out)
{
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    in >> out;
    return !in.fail() && in.peek() == std::char_traits<char>::eof() && std::isfinite(out);
}

bool parameterId(const std::string& text, u32& id)
{
    double value = 0;
    if (!number(text, value) || value < 0 || value > 107 || value != std::floor(value)) {
        return false;
    }
    id = static_cast<u32>(value);
    return true;
}

bool fail(std::string& error, size_t line, const std::string& what)
{
    error = "line " + std::to_string(line) + ": " + what;
    return false;
}

}  // namespace

bool parse(const std::string& text, SRecipe& out, std::string& error)
{
    out = SRecipe();
    std::istringstream lines(text);
    std::string line;
    size_t number_ = 0;
    while (std::getline(lines, line)) {
        ++number_;
        const size_t hash = line.find('#');
        if (hash != std::string::npos) {
            line.resize(hash);
        }
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string w; words >> w;) {
            tokens.push_back(w);
        }
        if (tokens.empty()) {
            continue;
        }
        if (tokens[0] == "curve") {
            SCurve curve;
            if (tokens.size() < 3 || !parameterId(tokens[1], curve.id)) {
                return fail(error, number_, "a curve needs a parameter id and keys");
            }
            if (kindOf(curve.id) != EKind::Track) {
                return fail(error, number_, "parameter " + tokens[1] + " is not a curve");
            }
            for (size_t k = 2; k < tokens.size(); ++k) {
                const size_t colon = tokens[k].find(':');
                double t = 0;
                double v = 0;
                if (colon == std::string::npos || !number(tokens[k].substr(0, colon), t) ||
                    !number(tokens[k].substr(colon + 1), v) || t != std::floor(t) || std::fabs(t) > 1e9 ||
                    std::fabs(v) > std::numeric_limits<float>::max()) {
                    return fail(error, number_, "bad key \"" + tokens[k] + "\" (milliseconds:value)");
                }
                if (!curve.keys.empty() && t <= curve.keys.back().timeMs) {
                    return fail(error, number_, "key times must increase");
                }
                curve.keys.push_back({static_cast<s32>(t), static_cast<float>(v)});
            }
            out.curves.push_back(std::move(curve));
            continue;
        }
        SValue value;
        if (!parameterId(tokens[0], value.id)) {
            return fail(error, number_, "\"" + tokens[0] + "\" is not a parameter id (0 to 107)");
        }
        const EKind kind = kindOf(value.id);
        const size_t count = countOf(kind);
        if (count == 0) {
            return fail(error, number_, "parameter " + tokens[0] + " cannot be set by value");
        }
        if (tokens.size() - 1 != count) {
            return fail(error, number_, "parameter " + tokens[0] + " takes " + std::to_string(count) + " value(s)");
        }
        for (size_t k = 1; k < tokens.size(); ++k) {
            double v = 0;
            if (!number(tokens[k], v)) {
                return fail(error, number_, "\"" + tokens[k] + "\" is not a number");
            }
            const bool whole = v == std::floor(v);
            if ((kind == EKind::Int && (!whole || v < -2147483648.0 || v > 2147483647.0)) ||
                (kind == EKind::Byte && (!whole || v < 0 || v > 1)) ||
                (kind == EKind::Colour && (!whole || v < 0 || v > 255)) ||
                (kind != EKind::Int && std::fabs(v) > std::numeric_limits<float>::max())) {
                return fail(error, number_, "value \"" + tokens[k] + "\" out of range for parameter " + tokens[0]);
            }
            value.values.push_back(v);
        }
        out.values.push_back(std::move(value));
    }
    return true;
}

bool load(const std::string& path, SRecipe& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = path + ": cannot be read";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!parse(text.str(), out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

bool apply(const SRecipe& recipe, tessel::collada::ps::IColladaParticleSystem& system, std::string& error)
{
    for (const SValue& v : recipe.values) {
        void* at = system.getParameterPointer(v.id);
        if (at == nullptr) {
            error = "parameter " + std::to_string(v.id) + " has no storage";
            return false;
        }
        switch (kindOf(v.id)) {
        case EKind::Int: {
            const auto word = static_cast<s32>(v.values[0]);
            std::memcpy(at, &word, sizeof word);
            break;
        }
        case EKind::Byte:
            *static_cast<u8*>(at) = static_cast<u8>(v.values[0]);
            break;
        case EKind::Colour: {
            const tessel::video::SColor colour(static_cast<u32>(v.values[3]), static_cast<u32>(v.values[0]),
                                               static_cast<u32>(v.values[1]), static_cast<u32>(v.values[2]));
            std::memcpy(at, &colour, sizeof colour);
            break;
        }
        default:
            for (size_t k = 0; k < v.values.size(); ++k) {
                const auto f = static_cast<f32>(v.values[k]);
                std::memcpy(static_cast<u8*>(at) + k * sizeof f, &f, sizeof f);
            }
            break;
        }
    }
    return true;
}

}  // namespace psrecipe
