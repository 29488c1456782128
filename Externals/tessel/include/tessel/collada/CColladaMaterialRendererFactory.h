#pragma once

#include <optional>

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/IMaterialRendererFactory.h"

namespace tessel::video {
class IShaderManager;
}

namespace tessel::collada {

class CColladaFactory;

// The technique modifiers of a renderer built from Collada effects, for the
// renderer manager: their names come from the first effect's modifier block,
// and a pass variant's program is the pass's own with the shader files,
// definitions and render-state overrides of the modifier records of its
// mask applied. The builder tells it which effect technique is being
// defined; variants are asked for while that technique is open.
class CColladaMaterialRendererFactory : public video::IMaterialRendererFactory {
public:
    // `modifiers` is the modifier block of the first effect (in `db`'s file).
    CColladaMaterialRendererFactory(video::IShaderManager* shaders, const CColladaDatabase& db,
                                    CColladaFactory& factory, const u8* modifiers);

    // The effect and technique whose passes are defined now.
    void setCurrentTechnique(const CColladaDatabase* db, const u8* effect, const u8* technique);

    // At most the manager's modifier limit; an effect storing more is
    // reported and cut.
    u8 getTechniqueModifierCount() const override;
    // Null for an index past the modifiers (reported as a logic error).
    const char* getTechniqueModifierName(u8 index) const override;
    // An effect without modifiers defines everything itself.
    bool hasExplicitModifierTechniques() const override { return hasNoTechniqueModifiers(); }
    bool hasNoTechniqueModifiers() const;
    // Records are taken in this order: the first stored combination wholly
    // inside `mask`, then the modifiers of the bits left from bit 0 up. No
    // value for an effect without modifiers.
    std::optional<boost::intrusive_ptr<video::IShaderProgram>> getShader(u8 baseTechnique, u8 pass, u8 mask,
                                                                         video::IShaderProgram* program,
                                                                         SPassState state) override;

private:
    // The modifier or combination record at entry `index` of the
    // self-relative pointer table at `table`, or null.
    const u8* recordAt(u32 table, u32 index) const;

    video::IShaderManager* m_shaders;
    CColladaDatabase m_database;
    // Kept for the factory's own pass definitions, which variants do not ask
    // for yet: they take the stored define texts.
    [[maybe_unused]] CColladaFactory& m_factory;
    const u8* m_modifiers;
    const CColladaDatabase* m_currentDatabase = nullptr;
    const u8* m_currentEffect = nullptr;
    const u8* m_currentTechnique = nullptr;
};

}  // namespace tessel::collada
