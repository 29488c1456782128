/*
 * Turns shader uniform names into numeric semantics, suffixes, array indices and light names. A
 * name is first normalised, losing its prefix, digits, bracketed parts and upper case, and the
 * result is then found by binary search in two constant tables, one of suffixes and one of full
 * names. Since normalising throws the digits away, the index functions go back to the original
 * name and read the number from there. Each thread memoises semantics by the name as written.
 * Defaults for a parameter are worked out from an alternative name, then its own name, and finally
 * its value type.
 */
#include "tessel/video/ShaderParameterSemanticNames.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "tessel/core/ProcessBuffer.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/SShaderParameterDef.h"

namespace tessel::video {

namespace {

// One table row. The view points at a string literal, so rows own nothing and can be constexpr.
struct SSemanticKey {
    std::string_view key;
    // Written as a plain number that has to agree with E_SHADER_PARAMETER_SEMANTIC, because
    // callers compare the result with ESPS_ constants.
    u8 semantic;
};

// Both tables are sorted by byte order for a binary search. Keys hold only
// what normalisation can produce: lower case, no digits.
constexpr SSemanticKey SEMANTIC_SUFFIXES[] = {
    {"alpha", 70},     {"alphachannel", 71}, {"alphachannelmask", 72},
    {"bias", 59},      {"depth", 67},        {"depthinv", 68},
    {"height", 65},    {"heightinv", 66},    {"mipmapcount", 69},
    {"offset", 57},    {"scale", 56},        {"scaleoffset", 55},
    {"size", 60},      {"sizeinv", 61},      {"sizeplusinv", 62},
    {"texoffset", 73}, {"texscale", 74},     {"texscaleoffset", 75},
    {"transform", 3},  {"width", 63},        {"widthinv", 64},
};

// The light lookup tables have, besides their display names, keys a GLSL
// identifier can spell ("Light0_attenuation_lookuptable", or a member of a
// "Light0" struct): a display name holds spaces, so no uniform could take
// those semantics by name or by a "sem" property.
constexpr SSemanticKey SEMANTIC_NAMES[] = {
    {"alpha ref", 12},
    {"alpha_ref", 12},
    {"alpharef", 12},
    {"alternatecolornormalize", 123},
    {"ambient color", 5},
    {"ambient_light", 48},
    {"ambient_light_model", 48},
    {"ambientcolor", 5},
    {"ambientcolormaterial", 5},
    {"ambientlight", 48},
    {"ambientlightmodel", 48},
    {"basiscolors", 144},
    {"binormalnormalize", 118},
    {"binormalsnormalize", 118},
    {"bone matrices", 13},
    {"bone quaternions", 16},
    {"bone texture", 14},
    {"bone texture params", 15},
    {"bone_matrices", 13},
    {"bone_quat", 16},
    {"bone_texture", 14},
    {"bone_texture_params", 15},
    {"bonematrices", 13},
    {"bonequat", 16},
    {"bonetexture", 14},
    {"bonetextureparams", 15},
    {"buffer color", 25},
    {"cam_ird", 143},
    {"camera near and far", 105},
    {"camera_ird", 143},
    {"camera_irradiance", 143},
    {"camera_pos", 106},
    {"camera_position", 106},
    {"camera_positionos", 107},
    {"camera_posos", 107},
    {"camerapos", 106},
    {"cameraposition", 106},
    {"camerapositionos", 107},
    {"cameraposos", 107},
    {"camnearandfar", 105},
    {"clip plane", 58},
    {"clip_plane", 58},
    {"clipplane", 58},
    {"color", 1},
    {"color matrix", 49},
    {"colorcorrectionmatrix", 49},
    {"colorgen constant color", 18},
    {"colorgencolor", 18},
    {"colormatrix", 49},
    {"colornormalize", 122},
    {"constant", 0},
    {"coordnormalize", 124},
    {"diffuse color", 6},
    {"diffusecolor", 6},
    {"diffusecolormaterial", 6},
    {"diffusenormalize", 122},
    {"emissioncolor", 9},
    {"emissioncolormaterial", 9},
    {"emsission color", 9},
    {"eye position", 106},
    {"eye position in object space", 107},
    {"eye_pos", 106},
    {"eye_position", 106},
    {"eye_positionos", 107},
    {"eye_posos", 107},
    {"eyepos", 106},
    {"eyeposition", 106},
    {"eyepositionos", 107},
    {"eyeposos", 107},
    {"fog color", 50},
    {"fog density", 51},
    {"fog start end", 52},
    {"fog.color", 50},
    {"fog.density", 51},
    {"fog.start_end", 52},
    {"fog.startend", 52},
    {"fog_color", 50},
    {"fog_density", 51},
    {"fog_start_end", 52},
    {"fog_startend", 52},
    {"fogcolor", 50},
    {"fogdensity", 51},
    {"fogstartend", 52},
    {"framebuffer color", 53},
    {"framebuffer depth", 54},
    {"framebuffer.color", 53},
    {"framebuffer.depth", 54},
    {"framebuffer_color", 53},
    {"framebuffer_depth", 54},
    {"framebuffercolor", 53},
    {"framebufferdepth", 54},
    {"gi basis colors", 144},
    {"gi hotspot color", 146},
    {"gi hotspot position", 145},
    {"gibasiscolors", 144},
    {"gihotspotcolor", 146},
    {"gihotspotposition", 145},
    {"hotspotcolor", 146},
    {"hotspotposition", 145},
    {"instance table", 26},
    {"instance_table", 26},
    {"instancetable", 26},
    {"ird_cab", 136},
    {"ird_cag", 135},
    {"ird_car", 134},
    {"ird_cbb", 139},
    {"ird_cbg", 138},
    {"ird_cbr", 137},
    {"ird_cc", 140},
    {"ird_specdir", 141},
    {"ird_specintensity", 142},
    {"irdcab", 136},
    {"irdcag", 135},
    {"irdcar", 134},
    {"irdcbb", 139},
    {"irdcbg", 138},
    {"irdcbr", 137},
    {"irdcc", 140},
    {"irdspecdir", 141},
    {"irdspecintensity", 142},
    {"irradiance cab", 136},
    {"irradiance cag", 135},
    {"irradiance camera", 143},
    {"irradiance car", 134},
    {"irradiance cbb", 139},
    {"irradiance cbg", 138},
    {"irradiance cbr", 137},
    {"irradiance cc", 140},
    {"irradiance specular direction", 141},
    {"irradiance specular intensity", 142},
    {"irradiance_cab", 136},
    {"irradiance_cag", 135},
    {"irradiance_car", 134},
    {"irradiance_cbb", 139},
    {"irradiance_cbg", 138},
    {"irradiance_cbr", 137},
    {"irradiance_cc", 140},
    {"irradiance_specdir", 141},
    {"irradiance_specintensity", 142},
    {"light", 27},
    {"light ambient color", 34},
    {"light atenuation lookuptable", 46},
    {"light attenuation", 32},
    {"light cone angles", 45},
    {"light diffuse color", 35},
    {"light direction", 30},
    {"light direction in object space", 31},
    {"light intensity", 33},
    {"light position", 28},
    {"light position in object space", 29},
    {"light second specular color", 37},
    {"light specular color", 36},
    {"light spot cutoff", 44},
    {"light spot exponent", 43},
    {"light spotlight lookuptable", 47},
    {"light.ambient_color", 34},
    {"light.ambient_color_multiplied", 38},
    {"light.ambientcolor", 34},
    {"light.ambientcolormultiplied", 38},
    {"light.attenuation", 32},
    {"light.attenuation_lookuptable", 46},
    {"light.attenuationlookuptable", 46},
    {"light.castshadow", 42},
    {"light.diffuse_color", 35},
    {"light.diffuse_color_multiplied", 39},
    {"light.diffusecolor", 35},
    {"light.diffusecolormultiplied", 39},
    {"light.direction", 30},
    {"light.directionos", 31},
    {"light.intensity", 33},
    {"light.position", 28},
    {"light.positionos", 29},
    {"light.second_specular_color", 37},
    {"light.second_specular_color_multiplied", 41},
    {"light.secondspecularcolor", 37},
    {"light.secondspecularcolormultiplied", 41},
    {"light.shadowed", 42},
    {"light.specular_color", 36},
    {"light.specular_color_multiplied", 40},
    {"light.specularcolor", 36},
    {"light.specularcolormultiplied", 40},
    {"light.spot_cutoff", 44},
    {"light.spot_exponent", 43},
    {"light.spot_lookuptable", 47},
    {"light.spotcutoff", 44},
    {"light.spotexponent", 43},
    {"light.spotlookuptable", 47},
    {"light_ambient_color", 34},
    {"light_ambient_color_multiplied", 38},
    {"light_attenuation", 32},
    {"light_attenuation_lookuptable", 46},
    {"light_cast_shadow", 42},
    {"light_diffuse_color", 35},
    {"light_diffuse_color_multiplied", 39},
    {"light_direction", 30},
    {"light_directionos", 31},
    {"light_intensity", 33},
    {"light_position", 28},
    {"light_positionos", 29},
    {"light_second_specular_color", 37},
    {"light_second_specular_color_multiplied", 41},
    {"light_shadowed", 42},
    {"light_specular_color", 36},
    {"light_specular_color_multiplied", 40},
    {"light_spot_cutoff", 44},
    {"light_spot_exponent", 43},
    {"light_spot_lookuptable", 47},
    {"lightambientcolor", 34},
    {"lightambientcolormultiplied", 38},
    {"lightattenuation", 32},
    {"lightattenuationlookuptable", 46},
    {"lightcolor", 35},
    {"lightcolormultiplied", 39},
    {"lightdiffusecolor", 35},
    {"lightdiffusecolormultiplied", 39},
    {"lightdir", 30},
    {"lightdirection", 30},
    {"lightdirectionos", 31},
    {"lightdiros", 31},
    {"lightintensity", 33},
    {"lightpos", 28},
    {"lightposition", 28},
    {"lightpositionos", 29},
    {"lightposos", 29},
    {"lightsecondspecularcolor", 37},
    {"lightsecondspecularcolormultiplied", 41},
    {"lightshadowed", 42},
    {"lightspecularcolor", 36},
    {"lightspecularcolormultiplied", 40},
    {"lightspotcutoff", 44},
    {"lightspotexponent", 43},
    {"lightspotlookuptable", 47},
    {"material fresnel lookuptable", 24},
    {"material reflection b lookuptable", 23},
    {"material reflection g lookuptable", 22},
    {"material reflection r lookuptable", 21},
    {"matmodel", 80},
    {"matmodeli", 84},
    {"matmodelinv", 84},
    {"matmodelit", 89},
    {"matmodelt", 95},
    {"matmodeltrans", 95},
    {"matmodelview", 81},
    {"matmodelviewi", 87},
    {"matmodelviewinv", 87},
    {"matmodelviewit", 93},
    {"matmodelviewprojection", 82},
    {"matmodelviewprojectioni", 88},
    {"matmodelviewprojectioninv", 88},
    {"matmodelviewprojectionit", 94},
    {"matmodelviewprojectiont", 98},
    {"matmodelviewprojectiontrans", 98},
    {"matmodelviewt", 97},
    {"matmodelviewtrans", 97},
    {"matprojection", 78},
    {"matprojectionci", 102},
    {"matprojectioncinv", 102},
    {"matprojectioncit", 104},
    {"matprojectioncompensation", 77},
    {"matprojectioncompensationi", 102},
    {"matprojectioncompensationinv", 102},
    {"matprojectioncompensationit", 104},
    {"matprojectioncompensationt", 103},
    {"matprojectioncompensationtrans", 103},
    {"matprojectioncprojectioncompensationmatrix", 77},
    {"matprojectionct", 103},
    {"matprojectionctrans", 103},
    {"matprojectioni", 99},
    {"matprojectioninv", 99},
    {"matprojectionit", 101},
    {"matprojectiont", 100},
    {"matprojectiontrans", 100},
    {"mattexcoord", 3},
    {"matview", 79},
    {"matviewi", 85},
    {"matviewinv", 85},
    {"matviewit", 90},
    {"matviewprojection", 83},
    {"matviewprojectioni", 86},
    {"matviewprojectioninv", 86},
    {"matviewprojectionit", 91},
    {"matviewprojectiont", 92},
    {"matviewt", 96},
    {"matviewtrans", 96},
    {"matworld", 80},
    {"matworldi", 84},
    {"matworldinv", 84},
    {"matworldit", 89},
    {"matworldt", 95},
    {"matworldtrans", 95},
    {"matworldview", 81},
    {"matworldviewi", 87},
    {"matworldviewinv", 87},
    {"matworldviewit", 93},
    {"matworldviewprojection", 82},
    {"matworldviewprojectioni", 88},
    {"matworldviewprojectioninv", 88},
    {"matworldviewprojectionit", 94},
    {"matworldviewprojectiont", 98},
    {"matworldviewprojectiontrans", 98},
    {"matworldviewt", 97},
    {"matworldviewtrans", 97},
    {"matwvp", 82},
    {"model matrix", 80},
    {"model matrix inverse", 84},
    {"model matrix inverse transpose", 89},
    {"model matrix transpose", 95},
    {"model view inverse", 87},
    {"model view matrix", 81},
    {"model view matrix inverse transpose", 93},
    {"model view matrix transpose", 97},
    {"model view projection inverse", 88},
    {"model view projection inverse transpose", 94},
    {"model view projection matrix", 82},
    {"model view projection matrix transpose", 98},
    {"modeli", 84},
    {"modelinv", 84},
    {"modelinverse", 84},
    {"modelinversetransposed", 89},
    {"modelt", 95},
    {"modeltrans", 95},
    {"modeltransposed", 95},
    {"modelview", 81},
    {"modelviewi", 87},
    {"modelviewinv", 87},
    {"modelviewinverse", 87},
    {"modelviewinversetransposed", 93},
    {"modelviewit", 93},
    {"modelviewmatrix", 81},
    {"modelviewprojection", 82},
    {"modelviewprojectioni", 88},
    {"modelviewprojectioninv", 88},
    {"modelviewprojectioninverse", 88},
    {"modelviewprojectioninversetransposed", 94},
    {"modelviewprojectionit", 94},
    {"modelviewprojectiont", 98},
    {"modelviewprojectiontrans", 98},
    {"modelviewprojectiontransposed", 98},
    {"modelviewt", 97},
    {"modelviewtrans", 97},
    {"modelviewtransposed", 97},
    {"normal vertex attribute normalizer", 113},
    {"normalnormalize", 113},
    {"normalsnormalize", 113},
    {"point size", 76},
    {"pointsize", 76},
    {"position vertex attribute normalizer", 112},
    {"positionnormalize", 112},
    {"posnormalize", 112},
    {"premultiplied light ambient color", 38},
    {"premultiplied light diffuse color", 39},
    {"premultiplied light second specular color", 41},
    {"premultiplied light specular color", 40},
    {"projection", 78},
    {"projection compensation matrix", 77},
    {"projection compensation matrix inverse", 102},
    {"projection compensation matrix inverse transpose", 104},
    {"projection compensation matrix transpose", 103},
    {"projection matrix", 78},
    {"projection matrix inverse", 99},
    {"projection matrix inverse transpose", 101},
    {"projection matrix transpose", 100},
    {"projectionc", 77},
    {"projectionci", 102},
    {"projectioncinv", 102},
    {"projectioncinverse", 102},
    {"projectioncinversetransposed", 104},
    {"projectioncit", 104},
    {"projectioncmatrix", 77},
    {"projectioncompensation", 77},
    {"projectioncompensationinverse", 102},
    {"projectioncompensationinversetransposed", 104},
    {"projectioncompensationit", 104},
    {"projectioncompensationtransposed", 103},
    {"projectionctransposed", 103},
    {"projectioni", 99},
    {"projectioninv", 99},
    {"projectioninverse", 99},
    {"projectioninversetransposed", 101},
    {"projectionit", 101},
    {"projectionmatrix", 78},
    {"projectiont", 100},
    {"projectiontrans", 100},
    {"projectiontransposed", 100},
    {"sampler", 2},
    {"scene ambient light", 48},
    {"scene_ambient", 48},
    {"scene_ambient_light", 48},
    {"sceneambient", 48},
    {"sceneambientlight", 48},
    {"second shininess", 11},
    {"second specular color", 8},
    {"secondarycolornormalize", 123},
    {"secondspecularcolor", 8},
    {"shininess", 10},
    {"shininesscolormaterial", 10},
    {"skin indices vertex attribute normalizer", 133},
    {"skin weights vertex attribute normalizer", 132},
    {"skinindexnormalize", 133},
    {"skinindicesnormalize", 133},
    {"skinweightnormalize", 132},
    {"skinweightsnormalize", 132},
    {"specular color", 7},
    {"specularcolor", 7},
    {"specularcolormaterial", 7},
    {"specularpower", 10},
    {"systemtime", 111},
    {"tangentnormalize", 114},
    {"tangentsnormalize", 114},
    {"texcoord offset", 57},
    {"texcoord scale", 56},
    {"texcoord scale offset", 55},
    {"texcoordnormalize", 124},
    {"texture", 2},
    {"texture alpha", 70},
    {"texture alpha channel", 71},
    {"texture alpha channel mask", 72},
    {"texture bias", 59},
    {"texture depth", 67},
    {"texture depth inv", 68},
    {"texture env color", 4},
    {"texture height", 65},
    {"texture height inv", 66},
    {"texture matrix", 3},
    {"texture mipmap count", 69},
    {"texture offset", 73},
    {"texture scale", 74},
    {"texture scale offset", 75},
    {"texture size", 60},
    {"texture size inv", 61},
    {"texture size plus inv", 62},
    {"texture width", 63},
    {"texture width inv", 64},
    {"texture_matrix", 3},
    {"textureenvcolor", 4},
    {"texturematrix", 3},
    {"time", 111},
    {"use light for shadow", 42},
    {"vertexnormalize", 112},
    {"verticesnormalize", 112},
    {"view", 79},
    {"view matrix", 79},
    {"view matrix inverse", 85},
    {"view matrix inverse transpose", 90},
    {"view matrix transpose", 96},
    {"view projection matrix", 83},
    {"view projection matrix inverse", 86},
    {"view projection matrix inverse transpose", 91},
    {"view projection matrix transpose", 92},
    {"viewi", 85},
    {"viewinv", 85},
    {"viewinverse", 85},
    {"viewinversetransposed", 90},
    {"viewit", 90},
    {"viewmatrix", 79},
    {"viewport", 108},
    {"viewport dimensions", 109},
    {"viewport dimensions inverse", 110},
    {"viewportdimension", 109},
    {"viewportdimensioni", 110},
    {"viewportdimensioninv", 110},
    {"viewportsize", 109},
    {"viewprojection", 83},
    {"viewprojectioni", 86},
    {"viewprojectioninv", 86},
    {"viewprojectioninverse", 86},
    {"viewprojectioninversetransposed", 91},
    {"viewprojectionit", 91},
    {"viewprojectiont", 92},
    {"viewprojectiontransposed", 92},
    {"viewt", 96},
    {"viewtrans", 96},
    {"weight mask", 17},
    {"weight_mask", 17},
    {"weightmask", 17},
    {"world", 80},
    {"worldi", 84},
    {"worldinv", 84},
    {"worldinverse", 84},
    {"worldinversetransposed", 89},
    {"worldit", 89},
    {"worldmatrix", 80},
    {"worldt", 95},
    {"worldtrans", 95},
    {"worldtransposed", 95},
    {"worldview", 81},
    {"worldviewi", 87},
    {"worldviewinv", 87},
    {"worldviewinverse", 87},
    {"worldviewinversetransposed", 93},
    {"worldviewit", 93},
    {"worldviewmatrix", 81},
    {"worldviewprojection", 82},
    {"worldviewprojectioni", 88},
    {"worldviewprojectioninv", 88},
    {"worldviewprojectioninverse", 88},
    {"worldviewprojectioninversetransposed", 94},
    {"worldviewprojectionit", 94},
    {"worldviewprojectionmatrix", 82},
    {"worldviewprojectiont", 98},
    {"worldviewprojectiontrans", 98},
    {"worldviewprojectiontransposed", 98},
    {"worldviewt", 97},
    {"worldviewtrans", 97},
    {"worldviewtransposed", 97},
    {"wvp", 82},
    {"wvpt", 98},
};

// Checks at compile time that each key is strictly greater than the one before it, so a duplicate
// key is refused as well as a misplaced one. Byte order puts a space before a dot, a dot before an
// underscore and an underscore before letters: "light position", "light.position",
// "light_position", "lightposition".
constexpr bool isSortedByBytes(const SSemanticKey* begin, const SSemanticKey* end)
{
    for (const SSemanticKey* entry = begin + 1; entry < end; ++entry) {
        if (!(entry[-1].key < entry->key)) {
            return false;
        }
    }
    return true;
}

// The same 21 words are spelled out again in getParameterSemanticSuffix, four in its switch and
// seventeen in its array, so a suffix added here needs its counterpart there.
static_assert(std::size(SEMANTIC_SUFFIXES) == 21);
static_assert(isSortedByBytes(std::begin(SEMANTIC_SUFFIXES), std::end(SEMANTIC_SUFFIXES)));
// An entry put in the wrong place would make the binary search miss keys that are present, so it
// stops the build instead.
static_assert(isSortedByBytes(std::begin(SEMANTIC_NAMES), std::end(SEMANTIC_NAMES)));

// Looks up an already normalised key in a sorted table and gives ESPS_NONE when it is absent.
u8 findSemanticKey(const SSemanticKey* begin, const SSemanticKey* end, std::string_view key)
{
    const SSemanticKey* found =
        std::lower_bound(begin, end, key, [](const SSemanticKey& entry, std::string_view k) { return entry.key < k; });
    // The lower bound is only the first key not less than the one sought, so equality still has to
    // be tested: "scal" lands on "scale" and must not match it. The cast gives both branches the
    // type u8.
    return found != end && found->key == key ? found->semantic : u8(ESPS_NONE);
}

// Bytes above 127 pass through unchanged, whether char is signed or not.
char lowerAscii(char c)
{
    // ASCII only, whatever the locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isDigitAscii(char c)
{
    // The terminating zero is not a digit, which is what ends the digit loops below at the end of
    // a string.
    return c >= '0' && c <= '9';
}

// Names shorter than this are normalised on the stack.
constexpr size_t kLocalKeyLength = 128;
// What one thread's memo of looked-up names may hold (about 64 KB with the
// map's nodes) before it starts again.
constexpr size_t kMemoNamesPerThread = 1024;

// Together with std::equal_to<>, the is_transparent tag lets the map be searched with a
// string_view, so a hit needs no temporary std::string.
struct SNameHash {
    using is_transparent = void;
    // Stored strings convert to a view and go through this same function, so a stored name and a
    // searched one with equal characters hash alike.
    size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>()(name); }
};

// A name as written to its semantic, one map per value of "full names only".
using SSemanticMemo = std::unordered_map<std::string, u8, SNameHash, std::equal_to<>>;

// Builds the lookup key and searches the tables. For example "tessel_Light[2].Position0" loses its
// prefix, then "[2]" and "0", and becomes "light.position", which gives 28. With fullNamesOnly the
// suffix table is not consulted.
u8 semanticOfNormalisedName(const char* name, bool fullNamesOnly)
{
    // Compared before lowering, so only the exact lower-case prefix is removed, and only once. Its
    // underscore would otherwise count as a suffix separator: "tessel_scale" becomes "scale",
    // which matches no full name, instead of being taken for something ending in "_scale".
    if (std::strncmp(name, "tessel_", 7) == 0) {
        name += 7;
    }
    // Uniform names are short: the key is built on the stack, and only a
    // longer name takes scratch memory, which must not fail the lookup.
    const size_t length = std::strlen(name);
    char local[kLocalKeyLength];
    char* key = local;
    // Declared outside the block below so that a heap or scratch buffer stays alive until the
    // searches at the end are done.
    std::optional<core::SScopedProcessArray<char>> scratch;
    // A name of 127 characters still uses the local array, and one of 128 takes the scratch path.
    if (length >= sizeof(local)) {
        // The order matters: the restore object exists before the flag is changed, and the flag is
        // changed before the array is requested.
        core::ScopedThreadFlagRestore restore;
        core::setProcessBufferHeapFallbackEnabled(true);
        scratch.emplace(length + 1);
        key = scratch->get();
        if (!key) {
            // The caller sees the same answer as for an unknown name.
            return ESPS_NONE;
        }
    }
    size_t keyLength = 0;
    // Counts open brackets, so nested ones are skipped as a whole. "Bone_Matrices[12]" becomes
    // "bone_matrices" and gives 13.
    int depth = 0;
    for (const char* c = name; *c; ++c) {
        if (*c == '[') {
            ++depth;
        } else if (*c == ']') {
            // Held at zero so that a stray closing bracket does not hide the characters after it.
            // An opening bracket that is never closed drops the rest of the name.
            depth = depth > 0 ? depth - 1 : 0;
        } else if (depth == 0 && !isDigitAscii(*c)) {
            // At most one character is written for each one read, so the key cannot outgrow a
            // buffer sized from the name.
            key[keyLength++] = lowerAscii(*c);
        }
    }
    // The key has no terminating zero; its length travels with the view.
    const std::string_view whole(key, keyLength);
    if (!fullNamesOnly) {
        const size_t underscore = whole.rfind('_');
        // An underscore in first position has no stem before it, so "_scale" is only tried as a
        // full name.
        if (underscore != std::string_view::npos && underscore != 0) {
            // Only the part after the last underscore counts: "uv0_ScaleOffset" is normalised to
            // "uv_scaleoffset", and "scaleoffset" gives 55. A suffix that is not in the table
            // falls through to the full names, as with "fog_density", where "density" is unknown
            // and the whole key gives 51.
            const u8 semantic = findSemanticKey(std::begin(SEMANTIC_SUFFIXES), std::end(SEMANTIC_SUFFIXES),
                                                whole.substr(underscore + 1));
            if (semantic != ESPS_NONE) {
                return semantic;
            }
        }
    }
    return findSemanticKey(std::begin(SEMANTIC_NAMES), std::end(SEMANTIC_NAMES), whole);
}

}  // namespace

// Answers from the calling thread's memo when it can and normalises the name otherwise. A null
// name gives ESPS_NONE.
u8 getParameterSemanticFromName(const char* name, bool fullNamesOnly)
{
    if (!name) {
        return ESPS_NONE;
    }
    // Every program link asks for each of its uniforms, and the same names
    // come back program after program: each thread keeps what it found for
    // the names as written. The answer depends on the name and the flag
    // alone, so a remembered one is what normalising would give again. Long
    // names are not kept (their lookup may fail for want of scratch memory).
    const std::string_view written(name);
    // This limit equals the local key size, so a name that is memoised never needed scratch
    // memory, and no stored string reaches 128 characters.
    if (written.size() >= kLocalKeyLength) {
        return semanticOfNormalisedName(name, fullNamesOnly);
    }
    // Being thread_local, the maps need no lock. There are two because the flag can change the
    // answer for one name: "framebuffer_depth" gives 67 through its suffix "depth", but 54 when
    // only full names count.
    thread_local SSemanticMemo memos[2];
    SSemanticMemo& memo = memos[fullNamesOnly ? 1 : 0];
    // Unknown names are remembered too, as ESPS_NONE, so a custom uniform costs the table searches
    // only the first time.
    if (const auto found = memo.find(written); found != memo.end()) {
        return found->second;
    }
    const u8 semantic = semanticOfNormalisedName(name, fullNamesOnly);
    // Emptied before the insertion, so a map never holds more than 1024 names and the newest one
    // survives the reset.
    if (memo.size() >= kMemoNamesPerThread) {
        memo.clear();
    }
    // The map builds its own std::string from the view, so the entry does not depend on the
    // caller's buffer.
    memo.emplace(written, semantic);
    return semantic;
}

// Does the reverse of the suffix table, returning the normalised word for a semantic, or null when
// it has none. The strings are literals, so the caller never frees them.
const char* getParameterSemanticSuffix(u8 semantic)
{
    // Texture Bias (59) to Texture Scale Offset (75), in semantic order.
    constexpr const char* TEXTURE_SUFFIXES[] = {
        "bias",      "size",     "sizeinv",        "sizeplusinv", "width", "widthinv",     "height",
        "heightinv", "depth",    "depthinv",       "mipmapcount", "alpha", "alphachannel", "alphachannelmask",
        "texoffset", "texscale", "texscaleoffset",
    };
    // The array is indexed by distance from ESPS_TEXTURE_BIAS, so a constant added to or removed
    // from that range has to be matched by an entry at the same position.
    static_assert(std::size(TEXTURE_SUFFIXES) == ESPS_TEXTURE_SCALE_OFFSET - ESPS_TEXTURE_BIAS + 1);
    // These four lie outside the contiguous range served by the array and are picked one by one.
    switch (semantic) {
    case ESPS_TEXTURE_MATRIX:
        return "transform";
    case ESPS_TEXCOORD_SCALE_OFFSET:
        return "scaleoffset";
    case ESPS_TEXCOORD_SCALE:
        return "scale";
    case ESPS_TEXCOORD_OFFSET:
        return "offset";
    default:
        break;
    }
    if (semantic >= ESPS_TEXTURE_BIAS && semantic <= ESPS_TEXTURE_SCALE_OFFSET) {
        // For example width is 63, so 63 - 59 selects entry 4, "width".
        return TEXTURE_SUFFIXES[semantic - ESPS_TEXTURE_BIAS];
    }
    return nullptr;
}

// Fills in a semantic only where the parameter has none, and stores it in the parameter as well as
// returning it. The order of the sources is the order of preference, with the value type as the
// last resort.
u8 getDefaultParameterSemantic(SShaderParameterDef& parameter, const char* alternativeName)
{
    // A semantic that was set explicitly, or by an earlier call, wins over anything the names
    // suggest.
    if (parameter.semantic != ESPS_NONE) {
        return parameter.semantic;
    }
    // Passing false lets suffixes count, so a name such as "base_scale" is recognised here.
    u8 semantic = alternativeName ? getParameterSemanticFromName(alternativeName, false) : u8(ESPS_NONE);
    if (semantic == ESPS_NONE) {
        // The parameter's own name may be null, which the lookup answers with ESPS_NONE.
        semantic = getParameterSemanticFromName(parameter.getName(), false);
    }
    if (semantic == ESPS_NONE) {
        // This range test relies on the sampler types being numbered without a gap or a stranger
        // between ESPT_SAMPLER1D and ESPT_SAMPLERRECT.
        const bool sampler = parameter.valueType >= ESPT_SAMPLER1D && parameter.valueType <= ESPT_SAMPLERRECT;
        semantic = sampler ? ESPS_TEXTURE : ESPS_CONSTANT;
    }
    // Stored even when it came from the type alone, so the next call returns at the first test
    // without searching again.
    parameter.semantic = semantic;
    return semantic;
}

// Finds the first occurrence of the word in the name, ignoring the name's case, and reads the
// first run of digits anywhere after it. "uLight2Pos" with "light" gives 2, and so does
// "Light_color2". The answer 255 means that the word or the number was not found, or that there
// was no memory. The word itself must be lower case, since only the name is lowered.
u8 readNumberAfter(const char* name, const char* word)
{
    if (!name || !word) {
        return 255;
    }
    core::ScopedThreadFlagRestore restore;
    core::setProcessBufferHeapFallbackEnabled(true);
    const size_t length = std::strlen(name);
    core::SScopedProcessArray<char> lower(length + 1);
    if (!lower) {
        return 255;
    }
    // Runs up to and including the terminating zero, which the search below depends on.
    for (size_t i = 0; i <= length; ++i) {
        lower[i] = lowerAscii(name[i]);
    }
    // Digits in front of the word are ignored this way: "pass3_light1" gives 1.
    const char* found = std::strstr(lower.get(), word);
    if (!found) {
        return 255;
    }
    const char* c = found + std::strlen(word);
    // The number need not touch the word; any characters between them are passed over.
    while (*c && !isDigitAscii(*c)) {
        ++c;
    }
    if (!*c) {
        return 255;
    }
    // Reads decimal digits from the left, so "12" goes through 1 and then 1 * 10 + 2. The first
    // character that is not a digit ends the number.
    u8 value = 0;
    for (; isDigitAscii(*c); ++c) {
        value = static_cast<u8>(value * 10 + (*c - '0'));
    }
    return value;
}

// Picks the word to search for by semantic, and what a missing number means. It needs the name as
// written, since a normalised one has no digits left.
u8 getParameterIndexFromName(const char* name, u8 semantic)
{
    // For lights, clip planes, fog and framebuffers an unnumbered name means the first one, so
    // "lightPosition" yields 0.
    const auto orZero = [](u8 index) { return index == 255 ? u8(0) : index; };
    // Every semantic between these two constants is read as a property of a numbered light, so the
    // enumeration has to keep them together.
    if (semantic >= ESPS_LIGHT_POSITION && semantic <= ESPS_LIGHT_SPOTLIGHT_LOOKUP_TABLE) {
        return orZero(readNumberAfter(name, "light"));
    }
    if (semantic == ESPS_CLIP_PLANE) {
        // The two spellings need separate searches because the underscore splits the word:
        // "clip_plane2" does not contain "clipplane", and only the second search gives 2.
        u8 index = readNumberAfter(name, "clipplane");
        if (index == 255) {
            index = readNumberAfter(name, "clip_plane");
        }
        return orZero(index);
    }
    if (semantic == ESPS_BONE_QUATERNIONS) {
        const u8 index = readNumberAfter(name, "bonequat");
        // Here a missing number stays 255 rather than becoming 0, so the caller can tell an
        // unnumbered name from one numbered 0.
        return index != 255 ? index : readNumberAfter(name, "bone_quat");
    }
    if (semantic >= ESPS_FOG_COLOR && semantic <= ESPS_FOG_START_END) {
        return orZero(readNumberAfter(name, "fog"));
    }
    if (semantic == ESPS_FRAMEBUFFER_COLOR || semantic == ESPS_FRAMEBUFFER_DEPTH) {
        return orZero(readNumberAfter(name, "framebuffer"));
    }
    // The remaining semantics carry no index.
    return 255;
}

// Reduces a uniform name to the light it belongs to: "Light0.position" and "myLight_0_color" both
// become "light0", so the members of one light share a name. Without digits the result is just
// "light". A null name, a name without the word, or a failed allocation gives a
// default-constructed string.
core::SSharedString makeLightName(const char* name)
{
    if (!name) {
        return {};
    }
    core::ScopedThreadFlagRestore restore;
    core::setProcessBufferHeapFallbackEnabled(true);
    const size_t length = std::strlen(name);
    core::SScopedProcessArray<char> text(length + 1);
    if (!text) {
        return {};
    }
    for (size_t i = 0; i <= length; ++i) {
        text[i] = lowerAscii(name[i]);
    }
    const char* found = std::strstr(text.get(), "light");
    if (!found) {
        return {};
    }
    // Skips the five letters of "light". As in readNumberAfter, the digits may come later in the
    // name.
    const char* digits = found + 5;
    while (*digits && !isDigitAscii(*digits)) {
        ++digits;
    }
    const char* end = digits;
    while (isDigitAscii(*end)) {
        ++end;
    }
    // Built in place over the lowered copy: "light" then the digits.
    char* out = text.get();
    // The digits start at offset 5 or beyond, since the word occupies five characters before them,
    // so writing these five bytes cannot overwrite them.
    std::memcpy(out, "light", 5);
    // Source and target may overlap, hence memmove: in "alight12x" the digits move from offset 6
    // to offset 5.
    std::memmove(out + 5, digits, static_cast<size_t>(end - digits));
    // The result is never longer than the lowered copy, so the terminator stays inside the buffer.
    out[5 + (end - digits)] = '\0';
    return core::SSharedString(out);
}

}  // namespace tessel::video
