#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/SSharedString.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/SRenderState.h"
#include "tessel/video/SShaderParameterDef.h"

namespace tessel::video {

struct CMaterialRendererManager::SParameter {
    SShaderParameterDef definition;
    u16 id = INVALID_ID;
    u32 useCount = 0;
    bool deduceSemantic = false;
    bool deduceValueType = false;
    bool deduceArraySize = false;
};

// One bindable program parameter of a pass: unbound, a material parameter
// or a global parameter.
struct SCreationBindingSlot {
    bool global = false;
    u16 globalId = 0;
    CMaterialRendererManager::SParameter* parameter = nullptr;
};

struct SCreationPass {
    SRenderState renderState;
    boost::intrusive_ptr<IShaderProgram> program;
    std::vector<SCreationBindingSlot> slots;
    u16 engineCount = 0;
};

struct CMaterialRendererManager::STechniqueDefinition {
    core::SSharedString name;
    std::string text;
    // Position in the creation's technique list: the technique index.
    u32 index = 0;
    std::vector<SCreationPass> passes;
};

struct CMaterialRendererManager::SCreationState {
    struct SDeferredBinding {
        SParameter* parameter;
        u8 pass;
        u16 programParameter;
    };

    CMaterialRendererManager* manager = nullptr;
    IVideoDriver* driver = nullptr;
    std::string name;
    IMaterialRendererFactory* factory = nullptr;
    // Empty between techniques.
    std::string currentTechnique;
    bool techniqueOpen = false;
    // Deque: definitions handed to the creator keep their address.
    std::deque<STechniqueDefinition> techniques;
    const STechniqueDefinition* lastBaseTechnique = nullptr;
    std::vector<SCreationPass> pendingPasses;
    u32 maxBaseTechniques = MAX_TECHNIQUES;
    u32 baseTechniqueCount = 0;
    u8 currentModifierMask = 0;
    std::vector<SDeferredBinding> deferredBindings;
    std::deque<SParameter> parameters;
    std::map<std::string, SParameter*> parametersByName;
    u32 bindingSlotCount = 0;
    // Carried from one endTechnique to the next.
    u32 autoBindLightCounter = 0;
    // Guards against the pink pass asking for another pink pass.
    bool addingPinkPass = false;

    u8 generatedModifierCount() const
    {
        return factory->hasExplicitModifierTechniques() ? 0 : factory->getTechniqueModifierCount();
    }
    bool checkModifierTechniqueName(const char* technique);
    const STechniqueDefinition* finishTechnique();
    void addModifierVariantPasses(u32 baseTechnique);
    bool beginPass(IShaderProgram* program, const SRenderState& state);
    void addPinkPass();
    SParameter* addParameter(const char* parameterName, u8 semantic, u8 valueType, u16 arraySize,
                             bool duplicateIsError);
    bool bindParameter(SShaderParameterDef* definition, SParameter* parameter, u16 globalId, u8 semantic,
                       const STechniqueDefinition* technique, u32 pass, u32 index, u32 stage);
    bool bindParameterByName(SShaderParameterDef* definition, SParameter* parameter, u16 globalId, u8 semantic,
                             const STechniqueDefinition* technique, u32 pass, const char* programParameter, u32 stage);
    u32 autoBindParameter(const STechniqueDefinition* technique, bool byName, u32 pass, u32 index, u32 stage,
                          u32 lightCounter, u32 lightLimit, bool* engine);
    void applyDeferredBindings(const STechniqueDefinition* technique);
    // Steps F1 to F5; the binding ids of every pass, pass after pass.
    std::vector<u16> finalise(std::vector<const SParameter*>& used, u32& valueBlockSize);
};

}  // namespace tessel::video
