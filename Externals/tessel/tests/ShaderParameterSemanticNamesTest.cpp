/*
 * Checks how shader parameter names are turned into semantics, indices and light names. A name is
 * normalised, then searched among full keys and, unless full names are demanded, matched by its
 * suffix; 255 stands for no match. Index lookup reads the number that follows a word chosen by the
 * semantic. For a parameter without a semantic, a fallback tries its own or an alternative name,
 * then its value type. Semantic lookups keep a memory per thread, which must not influence their
 * answers.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <thread>

#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/SShaderParameterDef.h"
#include "tessel/video/ShaderParameterSemanticNames.h"
#include "zktest/tessel/SharedStringHeapScope.h"

using namespace tessel;
using namespace tessel::video;

namespace {

// A lookup and its expected semantic, shared by the tests of normalisation and of repeated
// lookups. The name may be null.
struct SSemanticNameCase {
    const char* name;
    // True demands a whole key and switches the suffix match off: "DiffuseTexture_size" gives 60
    // without it and 255 with it.
    bool fullNamesOnly;
    int semantic;
};

// Every key of the name table by semantic, '|' between keys, written out
// independently of the sorted table the lookup searches.
struct SSemanticKeys {
    int semantic;
    // Keys are in normalised form, lower case and without digits, while spaces, dots and
    // underscores stay part of the key. "fog color", "fog.color" and "fog_color" are therefore
    // separate keys, each with its own entry.
    const char* keys;
};

// Adjacent literals are joined by the language, so a key may run across two source lines: "light
// second specular " and "color" form one key, and the trailing space matters. Semantics without a
// key, such as 19, 20 and 115 to 117, have no row. Changing the lookup's keys means changing this
// list and the total checked below.
constexpr SSemanticKeys SEMANTIC_KEYS[] = {
    {0, "constant"},
    {1, "color"},
    {2, "sampler|texture"},
    {3, "mattexcoord|texture matrix|texture_matrix|texturematrix"},
    {4, "texture env color|textureenvcolor"},
    {5, "ambient color|ambientcolor|ambientcolormaterial"},
    {6, "diffuse color|diffusecolor|diffusecolormaterial"},
    {7, "specular color|specularcolor|specularcolormaterial"},
    {8, "second specular color|secondspecularcolor"},
    {9, "emissioncolor|emissioncolormaterial|emsission color"},
    {10, "shininess|shininesscolormaterial|specularpower"},
    {11, "second shininess"},
    {12, "alpha ref|alpha_ref|alpharef"},
    {13, "bone matrices|bone_matrices|bonematrices"},
    {14, "bone texture|bone_texture|bonetexture"},
    {15, "bone texture params|bone_texture_params|bonetextureparams"},
    {16, "bone quaternions|bone_quat|bonequat"},
    {17, "weight mask|weight_mask|weightmask"},
    {18, "colorgen constant color|colorgencolor"},
    {21, "material reflection r lookuptable"},
    {22, "material reflection g lookuptable"},
    {23, "material reflection b lookuptable"},
    {24, "material fresnel lookuptable"},
    {25, "buffer color"},
    {26, "instance table|instance_table|instancetable"},
    {27, "light"},
    {28, "light position|light.position|light_position|lightpos|lightposition"},
    {29, "light position in object space|light.positionos|light_positionos|lightpositionos|lightposos"},
    {30, "light direction|light.direction|light_direction|lightdir|lightdirection"},
    {31, "light direction in object space|light.directionos|light_directionos|lightdirectionos|lightdiros"},
    {32, "light attenuation|light.attenuation|light_attenuation|lightattenuation"},
    {33, "light intensity|light.intensity|light_intensity|lightintensity"},
    {34, "light ambient color|light.ambient_color|light.ambientcolor|light_ambient_color|lightambientcolor"},
    {35, "light diffuse color|light.diffuse_color|light.diffusecolor|light_diffuse_color|lightcolor|lightdiffusecolor"},
    {36, "light specular color|light.specular_color|light.specularcolor|light_specular_color|lightspecularcolor"},
    {37,
     "light second specular "
     "color|light.second_specular_color|light.secondspecularcolor|light_second_specular_color|"
     "lightsecondspecularcolor"},
    {38,
     "light.ambient_color_multiplied|light.ambientcolormultiplied|light_ambient_color_multiplied|"
     "lightambientcolormultiplied|premultiplied light ambient color"},
    {39,
     "light.diffuse_color_multiplied|light.diffusecolormultiplied|light_diffuse_color_multiplied|lightcolormultiplied|"
     "lightdiffusecolormultiplied|premultiplied light diffuse color"},
    {40,
     "light.specular_color_multiplied|light.specularcolormultiplied|light_specular_color_multiplied|"
     "lightspecularcolormultiplied|premultiplied light specular color"},
    {41,
     "light.second_specular_color_multiplied|light.secondspecularcolormultiplied|light_second_specular_color_"
     "multiplied|lightsecondspecularcolormultiplied|premultiplied light second specular color"},
    {42, "light.castshadow|light.shadowed|light_cast_shadow|light_shadowed|lightshadowed|use light for shadow"},
    {43, "light spot exponent|light.spot_exponent|light.spotexponent|light_spot_exponent|lightspotexponent"},
    {44, "light spot cutoff|light.spot_cutoff|light.spotcutoff|light_spot_cutoff|lightspotcutoff"},
    {45, "light cone angles"},
    {46,
     "light atenuation "
     "lookuptable|light.attenuation_lookuptable|light.attenuationlookuptable|light_attenuation_lookuptable|"
     "lightattenuationlookuptable"},
    {47,
     "light spotlight "
     "lookuptable|light.spot_lookuptable|light.spotlookuptable|light_spot_lookuptable|lightspotlookuptable"},
    {48,
     "ambient_light|ambient_light_model|ambientlight|ambientlightmodel|scene ambient "
     "light|scene_ambient|scene_ambient_light|sceneambient|sceneambientlight"},
    {49, "color matrix|colorcorrectionmatrix|colormatrix"},
    {50, "fog color|fog.color|fog_color|fogcolor"},
    {51, "fog density|fog.density|fog_density|fogdensity"},
    {52, "fog start end|fog.start_end|fog.startend|fog_start_end|fog_startend|fogstartend"},
    {53, "framebuffer color|framebuffer.color|framebuffer_color|framebuffercolor"},
    {54, "framebuffer depth|framebuffer.depth|framebuffer_depth|framebufferdepth"},
    {55, "texcoord scale offset"},
    {56, "texcoord scale"},
    {57, "texcoord offset"},
    {58, "clip plane|clip_plane|clipplane"},
    {59, "texture bias"},
    {60, "texture size"},
    {61, "texture size inv"},
    {62, "texture size plus inv"},
    {63, "texture width"},
    {64, "texture width inv"},
    {65, "texture height"},
    {66, "texture height inv"},
    {67, "texture depth"},
    {68, "texture depth inv"},
    {69, "texture mipmap count"},
    {70, "texture alpha"},
    {71, "texture alpha channel"},
    {72, "texture alpha channel mask"},
    {73, "texture offset"},
    {74, "texture scale"},
    {75, "texture scale offset"},
    {76, "point size|pointsize"},
    {77,
     "matprojectioncompensation|matprojectioncprojectioncompensationmatrix|projection compensation "
     "matrix|projectionc|projectioncmatrix|projectioncompensation"},
    {78, "matprojection|projection|projection matrix|projectionmatrix"},
    {79, "matview|view|view matrix|viewmatrix"},
    {80, "matmodel|matworld|model matrix|world|worldmatrix"},
    {81, "matmodelview|matworldview|model view matrix|modelview|modelviewmatrix|worldview|worldviewmatrix"},
    {82,
     "matmodelviewprojection|matworldviewprojection|matwvp|model view projection "
     "matrix|modelviewprojection|worldviewprojection|worldviewprojectionmatrix|wvp"},
    {83, "matviewprojection|view projection matrix|viewprojection"},
    {84,
     "matmodeli|matmodelinv|matworldi|matworldinv|model matrix "
     "inverse|modeli|modelinv|modelinverse|worldi|worldinv|worldinverse"},
    {85, "matviewi|matviewinv|view matrix inverse|viewi|viewinv|viewinverse"},
    {86,
     "matviewprojectioni|matviewprojectioninv|view projection matrix "
     "inverse|viewprojectioni|viewprojectioninv|viewprojectioninverse"},
    {87,
     "matmodelviewi|matmodelviewinv|matworldviewi|matworldviewinv|model view "
     "inverse|modelviewi|modelviewinv|modelviewinverse|worldviewi|worldviewinv|worldviewinverse"},
    {88,
     "matmodelviewprojectioni|matmodelviewprojectioninv|matworldviewprojectioni|matworldviewprojectioninv|model view "
     "projection "
     "inverse|modelviewprojectioni|modelviewprojectioninv|modelviewprojectioninverse|worldviewprojectioni|"
     "worldviewprojectioninv|worldviewprojectioninverse"},
    {89, "matmodelit|matworldit|model matrix inverse transpose|modelinversetransposed|worldinversetransposed|worldit"},
    {90, "matviewit|view matrix inverse transpose|viewinversetransposed|viewit"},
    {91,
     "matviewprojectionit|view projection matrix inverse transpose|viewprojectioninversetransposed|viewprojectionit"},
    {92, "matviewprojectiont|view projection matrix transpose|viewprojectiont|viewprojectiontransposed"},
    {93,
     "matmodelviewit|matworldviewit|model view matrix inverse "
     "transpose|modelviewinversetransposed|modelviewit|worldviewinversetransposed|worldviewit"},
    {94,
     "matmodelviewprojectionit|matworldviewprojectionit|model view projection inverse "
     "transpose|modelviewprojectioninversetransposed|modelviewprojectionit|worldviewprojectioninversetransposed|"
     "worldviewprojectionit"},
    {95,
     "matmodelt|matmodeltrans|matworldt|matworldtrans|model matrix "
     "transpose|modelt|modeltrans|modeltransposed|worldt|worldtrans|worldtransposed"},
    {96, "matviewt|matviewtrans|view matrix transpose|viewt|viewtrans"},
    {97,
     "matmodelviewt|matmodelviewtrans|matworldviewt|matworldviewtrans|model view matrix "
     "transpose|modelviewt|modelviewtrans|modelviewtransposed|worldviewt|worldviewtrans|worldviewtransposed"},
    {98,
     "matmodelviewprojectiont|matmodelviewprojectiontrans|matworldviewprojectiont|matworldviewprojectiontrans|model "
     "view projection matrix "
     "transpose|modelviewprojectiont|modelviewprojectiontrans|modelviewprojectiontransposed|worldviewprojectiont|"
     "worldviewprojectiontrans|worldviewprojectiontransposed|wvpt"},
    {99, "matprojectioni|matprojectioninv|projection matrix inverse|projectioni|projectioninv|projectioninverse"},
    {100,
     "matprojectiont|matprojectiontrans|projection matrix transpose|projectiont|projectiontrans|projectiontransposed"},
    {101, "matprojectionit|projection matrix inverse transpose|projectioninversetransposed|projectionit"},
    {102,
     "matprojectionci|matprojectioncinv|matprojectioncompensationi|matprojectioncompensationinv|projection "
     "compensation matrix inverse|projectionci|projectioncinv|projectioncinverse|projectioncompensationinverse"},
    {103,
     "matprojectioncompensationt|matprojectioncompensationtrans|matprojectionct|matprojectionctrans|projection "
     "compensation matrix transpose|projectioncompensationtransposed|projectionctransposed"},
    {104,
     "matprojectioncit|matprojectioncompensationit|projection compensation matrix inverse "
     "transpose|projectioncinversetransposed|projectioncit|projectioncompensationinversetransposed|"
     "projectioncompensationit"},
    {105, "camera near and far|camnearandfar"},
    {106, "camera_pos|camera_position|camerapos|cameraposition|eye position|eye_pos|eye_position|eyepos|eyeposition"},
    {107,
     "camera_positionos|camera_posos|camerapositionos|cameraposos|eye position in object "
     "space|eye_positionos|eye_posos|eyepositionos|eyeposos"},
    {108, "viewport"},
    {109, "viewport dimensions|viewportdimension|viewportsize"},
    {110, "viewport dimensions inverse|viewportdimensioni|viewportdimensioninv"},
    {111, "systemtime|time"},
    {112, "position vertex attribute normalizer|positionnormalize|posnormalize|vertexnormalize|verticesnormalize"},
    {113, "normal vertex attribute normalizer|normalnormalize|normalsnormalize"},
    {114, "tangentnormalize|tangentsnormalize"},
    {118, "binormalnormalize|binormalsnormalize"},
    {122, "colornormalize|diffusenormalize"},
    {123, "alternatecolornormalize|secondarycolornormalize"},
    {124, "coordnormalize|texcoordnormalize"},
    {132, "skin weights vertex attribute normalizer|skinweightnormalize|skinweightsnormalize"},
    {133, "skin indices vertex attribute normalizer|skinindexnormalize|skinindicesnormalize"},
    {134, "ird_car|irdcar|irradiance car|irradiance_car"},
    {135, "ird_cag|irdcag|irradiance cag|irradiance_cag"},
    {136, "ird_cab|irdcab|irradiance cab|irradiance_cab"},
    {137, "ird_cbr|irdcbr|irradiance cbr|irradiance_cbr"},
    {138, "ird_cbg|irdcbg|irradiance cbg|irradiance_cbg"},
    {139, "ird_cbb|irdcbb|irradiance cbb|irradiance_cbb"},
    {140, "ird_cc|irdcc|irradiance cc|irradiance_cc"},
    {141, "ird_specdir|irdspecdir|irradiance specular direction|irradiance_specdir"},
    {142, "ird_specintensity|irdspecintensity|irradiance specular intensity|irradiance_specintensity"},
    {143, "cam_ird|camera_ird|camera_irradiance|irradiance camera"},
    {144, "basiscolors|gi basis colors|gibasiscolors"},
    {145, "gi hotspot position|gihotspotposition|hotspotposition"},
    {146, "gi hotspot color|gihotspotcolor|hotspotcolor"},
};

}  // namespace

TEST(ShaderParameterSemanticNamesTest, NamesNormaliseAndMatchSuffixesAndFullKeys)
{
    // The prefix tessel_ is skipped, but TESSEL_ is not taken for it, so TESSEL_view misses the
    // key "view". Digits and a bracketed part are dropped: Light3Position becomes lightposition,
    // 28, and WorldViewProjection[bone[3]] gives 82. A suffix is matched whatever its case but
    // needs text in front of it, so _size alone gives 255. The second row gives 255 because
    // modelviewprojectionmatrix is no key, although worldviewprojectionmatrix is one.
    const SSemanticNameCase cases[] = {
        {"tessel_WorldViewProjection", false, 82},
        {"tessel_ModelViewProjectionMatrix", false, 255},
        {"DiffuseTexture_size", false, 60},
        {"DiffuseTexture_size", true, 255},
        {"Light3Position", false, 28},
        {"light_position", false, 28},
        {"tessel_LightPosition", false, 28},
        {"shadow[2]", false, 255},
        {"WorldViewProjection[bone[3]]", false, 82},
        {"TESSEL_view", false, 255},
        {"_size", false, 255},
        {"tex_SCALEOFFSET", false, 55},
        {"tex_unknown", false, 255},
        {"Texture Matrix", true, 3},
        {"", false, 255},
        {nullptr, false, 255},
    };
    for (const SSemanticNameCase& c : cases) {
        EXPECT_EQ(getParameterSemanticFromName(c.name, c.fullNamesOnly), c.semantic)
            << (c.name ? c.name : "(null)") << " full names only " << c.fullNamesOnly;
    }
}

// Looked-up names are remembered per thread: the answer to a name never
// depends on what was asked before, on either flag, past the memo's bound
// (1024 names), for names too long to keep, or on another thread.
TEST(ShaderParameterSemanticNamesTest, RepeatedLookupsGiveTheSameAnswer)
{
    // 205 characters, for the case of names too long to keep; the suffix still has to be found.
    // The table below stores its c_str(), so the string has to stay unchanged until the thread is
    // joined.
    const std::string longName = std::string(200, 'x') + "_size";
    // The same names are asked with both flags: an answer remembered without its flag would return
    // 60 where 255 is due for DiffuseTexture_size.
    const SSemanticNameCase cases[] = {
        {"DiffuseTexture_size", false, 60}, {"DiffuseTexture_size", true, 255}, {"Light3Position", false, 28},
        {"Light3Position", true, 28},       {"unknown_thing", false, 255},      {longName.c_str(), false, 60},
        {longName.c_str(), true, 255},
    };
    // Captures by reference and also runs on the second thread; the join at the end keeps the
    // captured table alive long enough.
    auto checkAll = [&] {
        for (const SSemanticNameCase& c : cases) {
            EXPECT_EQ(getParameterSemanticFromName(c.name, c.fullNamesOnly), c.semantic)
                << c.name << " full names only " << c.fullNamesOnly;
        }
    };
    checkAll();
    // The second round asks for names already looked up on this thread.
    checkAll();
    for (int i = 0; i < 3000; ++i) {
        // Each i gives a new name, so 3000 go well past the bound of 1024. Light5Position_5x loses
        // its digits and becomes lightposition_x, neither a key nor a known suffix, so both flags
        // give 255.
        const std::string name = "Light" + std::to_string(i) + "Position_" + std::to_string(i % 7) + "x";
        ASSERT_EQ(getParameterSemanticFromName(name.c_str(), true), 255) << name;
        ASSERT_EQ(getParameterSemanticFromName(name.c_str(), false), 255) << name;
    }
    // Asks the first names again after the memory has been pushed past its bound.
    checkAll();
    // A new thread starts without anything remembered on this one. It must be joined before it
    // goes out of scope, as destroying a joinable std::thread ends the program.
    std::thread other(checkAll);
    other.join();
}

TEST(ShaderParameterSemanticNamesTest, EveryTableKeyGivesItsSemantic)
{
    int count = 0;
    for (const SSemanticKeys& entry : SEMANTIC_KEYS) {
        std::istringstream keys(entry.keys);
        for (std::string key; std::getline(keys, key, '|'); ++count) {
            // Full names only, so a key cannot pass by way of its suffix. In the second check
            // "tessel_fogcolor7", for example, is reduced to "fogcolor" and gives 50.
            EXPECT_EQ(getParameterSemanticFromName(key.c_str(), true), entry.semantic) << key;
            // The prefix is skipped and digits never reach the key.
            EXPECT_EQ(getParameterSemanticFromName(("tessel_" + key + "7").c_str(), true), entry.semantic) << key;
        }
    }
    // The loop alone would not notice a key or row missing from the list; the total does. It has
    // to be updated with each key added or removed.
    EXPECT_EQ(count, 507);
}

TEST(ShaderParameterSemanticNamesTest, IndicesComeFromTheNumberAfterTheSemanticWord)
{
    // The semantic chooses the word to look for and what a missing number means. Light, clip plane
    // and fog names default to 0, so LightPosition is light 0, while BoneQuat without a number
    // gives 255. The number need not touch the word: light_spot_cutoff12 gives 12. A diffuse color
    // has no index, so the 3 in Diffuse3Color is ignored and the result is 255.
    const struct {
        const char* name;
        u8 semantic;
        int index;
    } cases[] = {
        {"Light3Position", ESPS_LIGHT_POSITION, 3},
        {"LightPosition", ESPS_LIGHT_POSITION, 0},
        {"light_spot_cutoff12", ESPS_LIGHT_SPOT_CUTOFF, 12},
        {"ClipPlane2", ESPS_CLIP_PLANE, 2},
        {"clip_plane5", ESPS_CLIP_PLANE, 5},
        {"clipplane", ESPS_CLIP_PLANE, 0},
        {"BoneQuat1", ESPS_BONE_QUATERNIONS, 1},
        {"bone_quat4", ESPS_BONE_QUATERNIONS, 4},
        {"BoneQuat", ESPS_BONE_QUATERNIONS, 255},
        {"Fog1Color", ESPS_FOG_COLOR, 1},
        {"fog_density", ESPS_FOG_DENSITY, 0},
        {"FrameBuffer2Depth", ESPS_FRAMEBUFFER_DEPTH, 2},
        {"Diffuse3Color", ESPS_DIFFUSE_COLOR, 255},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(getParameterIndexFromName(c.name, c.semantic), c.index) << c.name;
    }
}

TEST(ShaderParameterSemanticNamesTest, NumbersAfterAWordWrapInEightBits)
{
    // The word is found whatever its case, characters up to the first digit are skipped, and
    // reading stops at the next non-digit, so the y ends 42.
    EXPECT_EQ(readNumberAfter("LIGHT_x_42y", "light"), 42);
    // The number is kept in eight bits: 300 - 256 = 44.
    EXPECT_EQ(readNumberAfter("light300", "light"), 300 % 256);
    // 255 covers both failures, a word without a number after it and a word that is absent; in
    // "2fog" the 2 does not count because "light" does not occur.
    EXPECT_EQ(readNumberAfter("light", "light"), 255);
    EXPECT_EQ(readNumberAfter("2fog", "light"), 255);
}

TEST(ShaderParameterSemanticNamesTest, LightNamesKeepTheFirstDigits)
{
    // These are plain tests without a fixture, so the scope is a local declared first; it then
    // outlives the shared strings made below.
    zktest::tessel::SharedStringHeapScope heap;
    // The result starts at the word itself, in lower case, and takes the first run of digits: u_
    // and Position are dropped, and so is the 3 at the end. The temporary string lives until the
    // end of the full expression, which covers the comparison.
    EXPECT_STREQ(makeLightName("u_Light12Position3").c_str(), "light12");
    // Without digits the bare word is returned, with no 0 added, although the index lookup counts
    // such a name as light 0.
    EXPECT_STREQ(makeLightName("LightColor").c_str(), "light");
    // A name without the word gives a null string, so callers have to test for it.
    EXPECT_TRUE(makeLightName("FogColor").isNull());
}

TEST(ShaderParameterSemanticNamesTest, DefaultSemanticsFallBackByValueType)
{
    zktest::tessel::SharedStringHeapScope heap;
    // A semantic already set is kept, so the first row stays ESPS_TIME. Otherwise a recognised
    // name decides, either the parameter's own, as in the third row, or the alternative, as
    // ViewMatrix in the second through the key viewmatrix. If neither is known, the value type
    // does: the sampler becomes a texture, the FLOAT4 a constant.
    const struct {
        const char* name;
        const char* alternative;
        u8 semantic;
        u8 valueType;
        int expected;
    } cases[] = {
        {"Anything", nullptr, ESPS_TIME, ESPT_FLOAT, ESPS_TIME},
        {"Anything", "ViewMatrix", 255, ESPT_FLOAT, ESPS_VIEW_MATRIX},
        {"WorldViewProjection", "unknownname", 255, ESPT_FLOAT, 82},
        {"Anything", nullptr, 255, ESPT_SAMPLER2D, ESPS_TEXTURE},
        {"Anything", nullptr, 255, ESPT_FLOAT4, ESPS_CONSTANT},
    };
    for (const auto& c : cases) {
        // 255 for the semantic means not set and is what lets the fallback run.
        SShaderParameterDef parameter(c.name, c.semantic, c.valueType, 1, 0, 255, 65535, 0);
        EXPECT_EQ(getDefaultParameterSemantic(parameter, c.alternative), c.expected) << c.name;
        // The result is stored in the parameter as well as returned, so a caller need not assign
        // it.
        EXPECT_EQ(parameter.semantic, c.expected);
    }
}
