#pragma once

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "MaterialFixtures.h"
#include "RecordingLogger.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/IDefaultEffectDatabase.h"
#include "tessel/video/IMaterialRendererFactory.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace tesseltest {

// Modifiers by name; generated variants get a program of their own per mask
// (or none for masks in `missing`), and every request is noted.
class CTestModifierFactory : public IMaterialRendererFactory {
public:
    CTestModifierFactory(std::vector<std::string> modifierNames, bool explicitVariants)
        : names(std::move(modifierNames)), explicitTechniques(explicitVariants)
    {
    }
    // The count is narrowed to a u8, so the list must hold at most 255 names to be reported
    // correctly.
    u8 getTechniqueModifierCount() const override { return static_cast<u8>(names.size()); }
    const char* getTechniqueModifierName(u8 index) const override
    {
        return index < names.size() ? names[index].c_str() : nullptr;
    }
    bool hasExplicitModifierTechniques() const override { return explicitTechniques; }
    std::optional<boost::intrusive_ptr<IShaderProgram>> getShader(u8 base, u8 pass, u8 mask, IShaderProgram* program,
                                                                  SPassState /*state*/) override
    {
        // Noted before the check for missing masks, so requests that get no program are on record
        // as well.
        requests.push_back({base, pass, mask, program});
        // The list may be shorter than the range of masks; a mask past its end counts as
        // available.
        if (mask < missing.size() && missing[mask]) {
            return std::nullopt;
        }
        // The id tells mask and pass apart: mask 3, pass 1 gives 100 + 30 + 1 = 131. This holds
        // for passes below 10, since pass 10 of mask 0 would share 110 with pass 0 of mask 1. The
        // base is not part of the id.
        boost::intrusive_ptr<IShaderProgram> variant =
            new CPlaceholderProgram(static_cast<u16>(100 + mask * 10 + pass), variantParameters, 0);
        // Holds a reference, so a test can compare variants by pointer even if nothing else keeps
        // them.
        made.push_back(variant);
        return variant;
    }

    struct SRequest {
        u8 base;
        u8 pass;
        u8 mask;
        // A plain pointer for comparison; it does not keep the program alive.
        IShaderProgram* program;
    };
    std::vector<std::string> names;
    bool explicitTechniques;
    std::vector<bool> missing;
    std::vector<SShaderParameterDef> variantParameters;
    std::vector<SRequest> requests;
    std::vector<boost::intrusive_ptr<IShaderProgram>> made;
};

// Builds each named effect with a placeholder program and counts openings
// and effects built. Effects 7 and 10 get a second base technique, the one
// the 2D drawer picks for textures with a split alpha texture.
class CTestEffectDatabase : public IDefaultEffectDatabase {
public:
    // Lives outside the database, which holds only a reference to it. A test can thus read the
    // counts after the database is gone, but must keep them alive as long as the database is in
    // use.
    struct SCounts {
        int openings = 0;
        std::vector<std::string> built;
    };
    explicit CTestEffectDatabase(SCounts& counts) : m_counts(counts) { ++counts.openings; }

    boost::intrusive_ptr<CMaterialRenderer> getMaterialRenderer(IVideoDriver* driver, const char* effect) override
    {
        // Added before the manager is asked, so a request answered with an existing renderer is
        // listed too. The name must not be null, as it is turned into a std::string here and
        // compared with strcmp below.
        m_counts.built.push_back(effect);
        CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
        CMaterialRendererManager::SCreationContext context;
        if (boost::intrusive_ptr<CMaterialRenderer> existing =
                manager.beginMaterialRenderer(driver, effect, nullptr, true, context)) {
            return existing;
        }
        const bool splitAlpha = std::strcmp(effect, CMaterialRendererManager::getDefaultEffectName(7)) == 0 ||
                                std::strcmp(effect, CMaterialRendererManager::getDefaultEffectName(10)) == 0;
        boost::intrusive_ptr<IShaderProgram> textured =
            new CPlaceholderProgram(1, {}, 0, {parameter("texture0", ESPS_TEXTURE, ESPT_SAMPLER2D, 1, 0, 0)}, 0);
        boost::intrusive_ptr<IShaderProgram> alpha =
            new CPlaceholderProgram(2, {}, 0,
                                    {parameter("texture0", ESPS_TEXTURE, ESPT_SAMPLER2D, 1, 0, 0),
                                     parameter("alphaTexture", ESPS_TEXTURE, ESPT_SAMPLER2D, 1, 1, 1)},
                                    0);
        // Each pass belongs to the technique that is open, so the order of begin, pass and end
        // matters. The plain technique comes first for every effect, and the split alpha one, with
        // its second sampler, follows it.
        context.beginTechnique("base", true);
        context.beginPass(textured.get(), SRenderState());
        context.endTechnique(true, 0);
        if (splitAlpha) {
            context.beginTechnique("splitAlpha", true);
            context.beginPass(alpha.get(), SRenderState());
            context.endTechnique(true, 0);
        }
        return manager.endMaterialRenderer(context);
    }

private:
    SCounts& m_counts;
};

// A null driver, its renderer manager and a logger that keeps messages.
class RendererCreationTest : public ::testing::Test {
protected:
    using Context = CMaterialRendererManager::SCreationContext;

    // The parameter lists are moved into the new program, and the bare pointer becomes an owning
    // one on return. Tests that need to tell programs apart pass different ids.
    boost::intrusive_ptr<IShaderProgram> program(std::vector<SShaderParameterDef> vertex,
                                                 std::vector<SShaderParameterDef> fragment = {}, u16 id = 7)
    {
        return new CPlaceholderProgram(id, std::move(vertex), 0, std::move(fragment), 0);
    }
    // One technique "main" of one pass of `shader`, auto-bound.
    boost::intrusive_ptr<CMaterialRenderer> makeRenderer(const char* name, bool exact, IShaderProgram* shader,
                                                         IMaterialRendererFactory* factory = nullptr)
    {
        Context context;
        // If the manager already has a renderer for this request, it is returned and `shader` is
        // not used.
        if (boost::intrusive_ptr<CMaterialRenderer> existing =
                manager.beginMaterialRenderer(driver.get(), name, factory, exact, context)) {
            return existing;
        }
        context.beginTechnique("main", true);
        context.beginPass(shader, SRenderState());
        context.endTechnique(true, 0);
        return manager.endMaterialRenderer(context);
    }
    // The messages explain a failure.
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the logger still has its messages.
        if (HasFailure()) {
            for (const RecordingLogger::Message& m : logger.messages) {
                std::printf("logged: %s\n", m.text.c_str());
            }
        }
    }
    // Matches the whole text of a message, not a part of it.
    bool logged(const std::string& text) const
    {
        for (const RecordingLogger::Message& m : logger.messages) {
            if (m.text == text) {
                return true;
            }
        }
        return false;
    }
    // Gives an empty string when nothing has been logged, so a test can compare without checking
    // first.
    std::string lastMessage() const { return logger.messages.empty() ? "" : logger.messages.back().text; }

    // The order of these members matters. The heap and the logger are there before the driver is
    // created and outlast it, because members are destroyed in reverse. The manager is a reference
    // obtained through the driver, so it must come after it and is good only while that driver
    // lives.
    zktest::tessel::SharedStringHeapScope heap;
    RecordingLogger logger;
    boost::intrusive_ptr<IVideoDriver> driver = createNullDriver(nullptr);
    CMaterialRendererManager& manager = *driver->getMaterialRendererManager();
};

}  // namespace tesseltest
