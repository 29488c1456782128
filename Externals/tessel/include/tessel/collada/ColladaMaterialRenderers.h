#pragma once

#include <map>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {
class CMaterialRenderer;
class IShaderManager;
class IShaderProgram;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::collada {

class CColladaFactory;
class CRootSceneNode;

// One effect a renderer is built from. A renderer may gather several
// effects, of several files: the first defines the technique modifiers, the
// later ones add the parameters and techniques the earlier ones lack.
struct SRendererSource {
    CColladaDatabase database;
    const u8* effect = nullptr;
};

// The techniques of an effect that a renderer defines, chosen by the
// effect's technique map at one quality level: renderer technique k is
// named `names[k]` and draws effect technique `row[k]`. Empty (no names)
// when the effect has no map: its own techniques are used in order.
struct SPassSelection {
    std::vector<const char*> names;
    const u8* row = nullptr;
    u32 getCount() const { return static_cast<u32>(names.size()); }
};

// What a technique modifier changes in the shaders of a pass, per stage
// (0 vertex, 1 fragment): another shader file (null: the pass's own), the
// pass's define text dropped, and definitions injected by name.
struct SPassShaderOverrides {
    const char* files[2] = {nullptr, nullptr};
    bool dropDefines[2] = {false, false};
    std::map<std::string, std::string> defines[2];
};

// The program name and the two stages' files and define texts of a pass.
struct SPassShaderSources {
    std::string programName;
    std::string files[2];
    std::string defines[2];
};

// The names of the engine's built-in effects, by default renderer number:
// the 17 effects of "./DefaultEffects.bdae", then a null.
const char* const* getDefaultEffectNames();

// Composes the program of one pass: the stage files and define texts of the
// pass record (the define texts as `db`'s factory gives them) with the
// overrides applied. Each injected definition first undoes any earlier
// definition of its name, so the injected value always wins. The program
// name is the files and texts used, then ";NAME" or ";NAME=VALUE" per
// injected definition.
SPassShaderSources composePassShaderSources(const CColladaDatabase& db, const u8* effect, const u8* technique,
                                            const u8* pass, const SPassShaderOverrides* overrides = nullptr);

// The program of one pass, shared by program name through the shader
// manager: compiled by a GLSL manager, a placeholder with any other. Null
// when it cannot be built.
boost::intrusive_ptr<video::IShaderProgram> createPassShader(video::IShaderManager* shaders, const CColladaDatabase& db,
                                                             const u8* effect, const u8* technique, const u8* pass,
                                                             const SPassShaderOverrides* overrides = nullptr);

// Builds one renderer named `name` from the effects of `sources` through the
// driver's renderer manager, for drivers with programmable shading. Failures
// of single parts are logged and building goes on; null (logged) only when
// no renderer could be made at all.
boost::intrusive_ptr<video::CMaterialRenderer> buildProgrammableMaterialRenderer(
    video::IVideoDriver* driver, const char* name, const std::vector<SRendererSource>& sources, CRootSceneNode* root,
    CColladaFactory& factory);

}  // namespace tessel::collada
