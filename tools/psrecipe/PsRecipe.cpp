/*
 * Turns a text recipe of particle parameters into values and animation curves inside a particle
 * system. parse checks each line against a table giving the kind of every parameter id, and load
 * does the same for a file. CRecipeCurves then lays each curve out in memory as a channel record
 * and key data, and makes an animation track over them. The two apply functions write the plain
 * values and then the tracks into the system's parameter storage, so the CRecipeCurves object has
 * to outlive the system's use of those tracks.
 */
#include "PsRecipe.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <sstream>

#include "tessel/collada/TrackHandlers.h"
#include "tessel/collada/ps/CParticleCurve.h"

namespace psrecipe {

using tessel::f32;
using tessel::s32;
using tessel::u32;
using tessel::u8;

namespace {

// The kind of every id from 0 to 107. None: engine objects (0, 1, 42, 86,
// 87, 88, 93) and the booking the manager writes (15).
constexpr EKind N = EKind::None, F = EKind::Float, I = EKind::Int, B = EKind::Byte, V3 = EKind::Vec3, V4 = EKind::Vec4,
                C = EKind::Colour, T = EKind::Track;
// Indexed by parameter id. The number beside a row's last entry is the id the row starts from, so
// the T marked 0 is id 9 and the T marked 90 is id 99. Adding or dropping an entry shifts the kind
// of every id after it.
constexpr EKind Kinds[108] = {
    N,  N, I, I, B,  B,  B,  B,  F,
    T,  // 0
    I,  F, F, F, I,  N,  V3, I,  V3,
    V3,  // 10
    V3, T, I, T, F,  T,  F,  C,  V4,
    V4,  // 20
    V4, T, B, I, I,  I,  I,  I,  I,
    F,  // 30
    F,  F, N, B, V3, V3, V3, F,  F,
    F,  // 40
    F,  T, I, F, B,  F,  F,  F,  F,
    T,  // 50
    I,  F, I, F, F,  V3, V3, V3, I,
    I,  // 60
    V3, B, F, F, F,  F,  F,  F,  T,
    I,  // 70
    F,  T, I, F, T,  I,  N,  N,  N,
    B,  // 80
    B,  I, I, N, F,  F,  F,  F,  EKind::Float2,
    T,                           // 90
    T,  T, I, B, V3, V3, B,  I,  // 100
};

}  // namespace

// Ids past the table give None, so callers may ask about any id without a range check.
EKind kindOf(u32 id)
{
    return id < 108 ? Kinds[id] : EKind::None;
}

namespace {

// How many numbers a recipe line must give for the kind. Zero marks the kinds that parse refuses
// to set by value: None has nothing to set, and Track takes a "curve" line instead.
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
    // Keeps the decimal point a point whatever the global locale is; a comma has to stay free to
    // separate the values of a key.
    in.imbue(std::locale::classic());
    in >> out;
    // Anything left after the number refuses the text, so "1.5x" fails at the x. Empty text fails
    // in the extraction itself, and infinities are refused last.
    return !in.fail() && in.peek() == std::char_traits<char>::eof() && std::isfinite(out);
}

bool parameterId(const std::string& text, u32& id)
{
    double value = 0;
    // The id is read as a double, so "9.0" is accepted as 9 while "9.5" is not. The range is
    // tested before the cast to unsigned, which is undefined for values that do not fit.
    if (!number(text, value) || value < 0 || value > 107 || value != std::floor(value)) {
        return false;
    }
    id = static_cast<u32>(value);
    return true;
}

// Returns false every time, so that a caller can set the message and leave in one return
// statement.
bool fail(std::string& error, size_t line, const std::string& what)
{
    error = "line " + std::to_string(line) + ": " + what;
    return false;
}

// "1 float", "3 floats", "4 colour bytes (red, green, blue, alpha)".
std::string describe(const tessel::collada::ps::SCurveValue& value)
{
    if (value.ValueType == tessel::collada::ps::SCurveValue::ColourBytes) {
        return std::to_string(value.Components) + " colour bytes (red, green, blue, alpha)";
    }
    return std::to_string(value.Components) + (value.Components == 1 ? " float" : " floats");
}

// The values of one key, separated by commas: as many as the curve's
// parameter reads, colour bytes whole from 0 to 255.
bool keyValues(const std::string& text, const tessel::collada::ps::SCurveValue& value, std::vector<float>& out,
               std::string& why)
{
    out.clear();
    size_t start = 0;
    // Cuts the text at each comma: "1,0.5,0" gives three parts. An empty part, as in "1,,2" or
    // after a trailing comma, is not a number and refuses the key.
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string part = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        double v = 0;
        // The bound keeps the later cast to float in range.
        if (!number(part, v) || std::fabs(v) > std::numeric_limits<float>::max()) {
            why = "\"" + part + "\" is not a number";
            return false;
        }
        if (value.ValueType == tessel::collada::ps::SCurveValue::ColourBytes &&
            (v != std::floor(v) || v < 0 || v > 255)) {
            why = "colour byte \"" + part + "\" out of range";
            return false;
        }
        out.push_back(static_cast<float>(v));
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (out.size() != value.Components) {
        why = "the parameter reads " + describe(value) + " a key, not " + std::to_string(out.size());
        return false;
    }
    return true;
}

}  // namespace

// Works line by line: drops what follows a '#', splits the rest at white space and lets the first
// word choose between a curve and a plain value. The first bad line ends the parse with its number
// in the error; out is reset at the start but then keeps the entries read before that line, so use
// it only on success.
bool parse(const std::string& text, SRecipe& out, std::string& error)
{
    out = SRecipe();
    std::istringstream lines(text);
    std::string line;
    size_t number_ = 0;
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so that the number in an error
        // matches the line in the file.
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
            // Checked before getCurveValue is asked, so the layout is looked up only for ids that
            // the table calls tracks.
            if (kindOf(curve.id) != EKind::Track) {
                return fail(error, number_, "parameter " + tokens[1] + " is not a curve");
            }
            const tessel::collada::ps::SCurveValue value = tessel::collada::ps::getCurveValue(curve.id);
            for (size_t k = 2; k < tokens.size(); ++k) {
                const size_t colon = tokens[k].find(':');
                double t = 0;
                // Key times are whole milliseconds, and negative ones are allowed. The limit of
                // 1e9 either way keeps the cast to s32 below in range. For example, "250:1,0.5,0"
                // is a key at 250 ms with three values.
                if (colon == std::string::npos || !number(tokens[k].substr(0, colon), t) || t != std::floor(t) ||
                    std::fabs(t) > 1e9) {
                    return fail(error, number_, "bad key \"" + tokens[k] + "\" (milliseconds:value[,value...])");
                }
                SCurveKey key;
                key.timeMs = static_cast<s32>(t);
                std::string why;
                if (!keyValues(tokens[k].substr(colon + 1), value, key.values, why)) {
                    return fail(error, number_, "bad key \"" + tokens[k] + "\" of curve " + tokens[1] + ": " + why);
                }
                // Equal times are refused too, so each key of a curve has its own time and the
                // keys are stored in ascending order.
                if (!curve.keys.empty() && key.timeMs <= curve.keys.back().timeMs) {
                    return fail(error, number_, "key times must increase");
                }
                curve.keys.push_back(std::move(key));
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
        // The first word is the id and the rest are values: a Vec3 line needs exactly four words.
        if (tokens.size() - 1 != count) {
            return fail(error, number_, "parameter " + tokens[0] + " takes " + std::to_string(count) + " value(s)");
        }
        for (size_t k = 1; k < tokens.size(); ++k) {
            double v = 0;
            if (!number(tokens[k], v)) {
                return fail(error, number_, "\"" + tokens[k] + "\" is not a number");
            }
            const bool whole = v == std::floor(v);
            // These ranges are what the casts in apply rely on: an Int has to fit s32, a Byte is 0
            // or 1, a colour part is 0 to 255, and the float kinds have to fit a float. Int has
            // the tighter limit and so skips the float test.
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

namespace {

// Byte access to an image kept in 32-bit words, so every record in it is
// aligned for the words the track reads.
template <class T>
void put(std::vector<u32>& words, u32 at, T value)
{
    // The position counts bytes, not words, and is not checked: the caller has to size the vector
    // first so that the whole value fits. Copying bytes also allows the 8-bit and 16-bit fields to
    // be written into the word storage.
    std::memcpy(reinterpret_cast<u8*>(words.data()) + at, &value, sizeof value);
}

// A self-relative offset at `field` to `target`.
void link(std::vector<u32>& words, u32 field, u32 target)
{
    // The offset counts from the field itself, not from the start of the image: a field at 8
    // pointing to 32 stores 24. An image can therefore be moved as a whole without changing its
    // links.
    put<s32>(words, field, static_cast<s32>(target) - static_cast<s32>(field));
}

// Key encoding of 32-bit milliseconds and linear interpolation.
constexpr s32 MillisecondKeys = 4;
constexpr s32 LinearKeys = 1;

// How a channel stores a curve's value: the target type whose track handler
// gives that value, the stored component type and its size.
struct SChannelValue {
    s32 targetType = 0;
    s32 componentType = 0;
    // In bytes; build multiplies it by the component count to get the size of one key's value.
    u32 componentSize = 0;
};

// Returns false for a layout with no matching target type here, such as two floats, and leaves out
// untouched. build then refuses the curve.
bool channelValue(const tessel::collada::ps::SCurveValue& value, SChannelValue& out)
{
    if (value.ValueType == tessel::collada::ps::SCurveValue::ColourBytes && value.Components == 4) {
        out = {83, 1, 1};  // red, green, blue and alpha bytes
        return true;
    }
    if (value.ValueType != tessel::collada::ps::SCurveValue::Floats) {
        return false;
    }
    switch (value.Components) {
    case 1:
        out = {93, 6, 4};
        return true;
    case 3:
        out = {36, 6, 4};
        return true;
    case 4:
        out = {88, 6, 4};
        return true;
    case 5:
        out = {77, 6, 4};
        return true;
    default:
        return false;
    }
}

}  // namespace

// Replaces all earlier channels, so pointers that track() gave out before are dead after this
// call. It is all or nothing: any failing curve clears the channels already made.
bool CRecipeCurves::build(const std::vector<SCurve>& curves, std::string& error)
{
    m_Channels.clear();
    for (const SCurve& curve : curves) {
        const tessel::collada::ps::SCurveValue value = tessel::collada::ps::getCurveValue(curve.id);
        SChannelValue stored;
        if (curve.keys.empty() || kindOf(curve.id) != EKind::Track || !channelValue(value, stored)) {
            error = "curve " + std::to_string(curve.id) + " is not a curve with keys";
            m_Channels.clear();
            return false;
        }
        for (const SCurveKey& key : curve.keys) {
            // The copy loop below reads value.Components entries from each key, so a shorter key
            // would be read past its end. Recipes that come from parse already satisfy this, but
            // curves can also be passed in directly.
            if (key.values.size() != value.Components) {
                error = "curve " + std::to_string(curve.id) + " has a key of " + std::to_string(key.values.size()) +
                        " value(s); its parameter reads " + describe(value);
                m_Channels.clear();
                return false;
            }
        }
        // Each channel is allocated on its own and keeps its two buffers beside the track that is
        // given pointers into them, so growing m_Channels does not move them.
        auto channel = std::make_unique<SChannel>();
        channel->id = curve.id;

        // The channel record (32 bytes), its sampler (32) and its target (12).
        constexpr u32 Sampler = 32;
        constexpr u32 Target = 64;
        std::vector<u32>& record = channel->record;
        // 76 bytes, or 19 words. Fields not written below stay zero.
        record.assign((Target + 12) / 4, 0);
        link(record, 8, Sampler);
        link(record, 16, Target);
        // Bytes per key: three floats take 12, four colour bytes take 4.
        const u32 stride = value.Components * stored.componentSize;
        put<s32>(record, Sampler, LinearKeys);
        put<s32>(record, Sampler + 4, MillisecondKeys);
        put<s32>(record, Sampler + 16, stored.componentType);
        put<s32>(record, Sampler + 20, static_cast<s32>(value.Components));
        put<s32>(record, Sampler + 24, 1);
        put<tessel::u16>(record, Sampler + 28, 0);
        put<tessel::u16>(record, Sampler + 30, static_cast<tessel::u16>(stride));
        put<s32>(record, Target + 4, stored.targetType);

        // The key data: a table of two buffers, the key times then the values
        // (in whole words).
        const auto count = static_cast<u32>(curve.keys.size());
        constexpr u32 Times = 24;
        // The values follow the 24-byte table and the times directly. With two keys of three
        // floats, the times start at 24, the values at 32, and the image is 56 bytes or 14 words.
        const u32 values = Times + count * 4;
        const u32 valueBytes = count * stride;
        std::vector<u32>& keyData = channel->keyData;
        // Adding 3 rounds up to whole words, for values whose bytes do not fill the last one.
        keyData.assign((values + valueBytes + 3) / 4, 0);
        // The table is the buffer count, a link to the first entry, and then a byte size and a
        // link for each buffer, with the times before the values.
        put<u32>(keyData, 0, 2);
        link(keyData, 4, 8);
        put<u32>(keyData, 8, count * 4);
        link(keyData, 12, Times);
        put<u32>(keyData, 16, valueBytes);
        link(keyData, 20, values);
        for (u32 k = 0; k < count; ++k) {
            put<s32>(keyData, Times + k * 4, curve.keys[k].timeMs);
            for (u32 c = 0; c < value.Components; ++c) {
                // Keys lie one stride apart with their components packed together: with three
                // floats, component 2 of key 1 is 12 + 8 = 20 bytes into the values.
                const u32 at = values + k * stride + c * stored.componentSize;
                if (stored.componentSize == 1) {
                    put<u8>(keyData, at, static_cast<u8>(curve.keys[k].values[c]));
                } else {
                    put<f32>(keyData, at, curve.keys[k].values[c]);
                }
            }
        }

        const auto* recordBytes = reinterpret_cast<const u8*>(record.data());
        const auto recordSize = static_cast<u32>(record.size() * 4);
        // Binding reads the record, so the sampler, target and links have to be in place by now.
        // The handler it picks is written back into the record before the track is created over
        // it.
        const tessel::collada::ETrackHandler kind =
            tessel::collada::bindTrackHandler(recordBytes, recordBytes, recordSize);
        put<u32>(record, 20, static_cast<u32>(kind));
        channel->track = std::make_unique<tessel::collada::CAnimationTrack>(
            recordBytes, reinterpret_cast<const u8*>(keyData.data()), static_cast<u32>(keyData.size() * 4));
        // The last test asks whether the finished track gives the kind of value that this
        // parameter reads, because a track can be valid and still give another one.
        if (kind == tessel::collada::ETrackHandler::None || !channel->track->isValid() ||
            !tessel::collada::ps::givesCurveValue(curve.id, *channel->track)) {
            error = "curve " + std::to_string(curve.id) + " does not make a track";
            m_Channels.clear();
            return false;
        }
        m_Channels.push_back(std::move(channel));
    }
    return true;
}

// The track still belongs to this object and lasts until the next build or the object's end. The
// result is null when no curve has the id.
const tessel::collada::CAnimationTrack* CRecipeCurves::track(u32 id) const
{
    // A later curve for the same parameter wins, as a later value does.
    for (auto channel = m_Channels.rbegin(); channel != m_Channels.rend(); ++channel) {
        if ((*channel)->id == id) {
            return (*channel)->track.get();
        }
    }
    return nullptr;
}

bool apply(const SRecipe& recipe, tessel::collada::ps::IColladaParticleSystem& system, CRecipeCurves& curves,
           std::string& error)
{
    // The plain values go in first, and all curves are built before any track is written, so a
    // curve that cannot be built leaves the track fields untouched. Values already written stay in
    // the system on failure.
    if (!apply(recipe, system, error) || !curves.build(recipe.curves, error)) {
        return false;
    }
    for (const SCurve& curve : recipe.curves) {
        void* at = system.getParameterPointer(curve.id);
        if (at == nullptr) {
            error = "parameter " + std::to_string(curve.id) + " has no storage";
            return false;
        }
        // If an id has two curves, both rounds of the loop fetch the later one's track, so the
        // field ends up the same.
        const tessel::collada::ps::SParticleTrack track = curves.track(curve.id);
        // The stage writes the track's value over its field as it is.
        if (track == nullptr || !tessel::collada::ps::givesCurveValue(curve.id, *track)) {
            error = "curve " + std::to_string(curve.id) + " does not give the value its parameter reads (" +
                    describe(tessel::collada::ps::getCurveValue(curve.id)) + ")";
            return false;
        }
        std::memcpy(at, &track, sizeof track);
    }
    return true;
}

// Writes in recipe order, so the last of several values for one id stays. A parameter without
// storage stops the loop, and the values before it remain written.
bool apply(const SRecipe& recipe, tessel::collada::ps::IColladaParticleSystem& system, std::string& error)
{
    for (const SValue& v : recipe.values) {
        void* at = system.getParameterPointer(v.id);
        if (at == nullptr) {
            error = "parameter " + std::to_string(v.id) + " has no storage";
            return false;
        }
        switch (kindOf(v.id)) {
        // The width written follows the kind: four bytes here, but a single byte for Byte, so that
        // the storage next to it is left alone.
        case EKind::Int: {
            const auto word = static_cast<s32>(v.values[0]);
            std::memcpy(at, &word, sizeof word);
            break;
        }
        case EKind::Byte:
            *static_cast<u8*>(at) = static_cast<u8>(v.values[0]);
            break;
        case EKind::Colour: {
            // A recipe lists red, green, blue, alpha, while the constructor takes alpha first: "10
            // 20 30 255" becomes SColor(255, 10, 20, 30).
            const tessel::video::SColor colour(static_cast<u32>(v.values[3]), static_cast<u32>(v.values[0]),
                                               static_cast<u32>(v.values[1]), static_cast<u32>(v.values[2]));
            std::memcpy(at, &colour, sizeof colour);
            break;
        }
        default:
            // The float kinds differ only in count: their components are written one after
            // another, so a Vec3 fills 12 bytes from the parameter's address.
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
