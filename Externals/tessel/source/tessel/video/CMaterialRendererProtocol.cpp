#include <cstring>
#include <vector>

#include "CMaterialRendererCreationState.h"
#include "MakeUniqueName.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CNullProgram.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SRenderStateDescription.h"

// The two ends of a creation, the pink fallback and the invalid renderer.

namespace tessel::video {

namespace {

// Stands in for every creation without a factory.
class CNullMaterialRendererFactory : public IMaterialRendererFactory {
public:
    u8 getTechniqueModifierCount() const override { return 0; }
    const char* getTechniqueModifierName(u8 /*index*/) const override
    {
        os::Printer::logf(ELL_ERROR, "CNullMaterialRendererFactory::getTechniqueModifierName should not be called");
        return nullptr;
    }
    bool hasExplicitModifierTechniques() const override { return false; }
    std::optional<boost::intrusive_ptr<IShaderProgram>> getShader(u8 /*baseTechnique*/, u8 /*pass*/, u8 mask,
                                                                  IShaderProgram* program,
                                                                  SPassState /*state*/) override
    {
        if (mask != 0) {
            os::Printer::logf(ELL_ERROR,
                              "CNullMaterialRendererFactory::getShader should not be called with a non zero mask");
        }
        // A non-zero mask is logged but still gets the caller's own program back, so the optional
        // is engaged for every mask.
        return boost::intrusive_ptr<IShaderProgram>(program);
    }
};

// Shared by all creations without a factory. It has no fields, so creations cannot affect one
// another through it, and a state can hold a plain pointer to it.
CNullMaterialRendererFactory g_nullRendererFactory;

constexpr char kPinkVertexText[] =
    "attribute highp   vec4 Vertex;\nuniform   mediump mat4 WorldViewProjectionMatrix;\nvoid main(void)\n{\n    "
    "gl_Position = WorldViewProjectionMatrix * Vertex;\n}\n";
constexpr char kPinkFragmentText[] = "void main(void)\n{\n    gl_FragColor = vec4(0.8, 0.3, 0.5, 1.0);\n}\n";

// Takes `count` bits starting at bit `shift`: bitsOf(0xAB12, 8, 4) shifts to 0xAB and masks with
// 0xF, giving 0xB. `count` must stay below 32, or the shift that builds the mask is undefined.
u32 bitsOf(u32 word, u32 shift, u32 count)
{
    return (word >> shift) & ((1u << count) - 1u);
}

// Reinterprets the bits instead of converting the number: 0x3F800000 becomes 1.0, where a cast
// would give 1065353216.0. memcpy does this without breaking the aliasing rules.
f32 floatOf(u32 word)
{
    f32 value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

}  // namespace

// Each field is cut from a fixed bit range, so the shifts here must match whatever packs the
// description. Words 1 and 5 to 8 are not read, nor are the gaps between the ranges, such as bits
// 8 to 15 of word 0 and bit 24 of word 3.
SRenderState makeRenderState(const SRenderStateDescription& d)
{
    SRenderState s;
    // Both packed words start from zero, so bits that the setters below leave alone hold nothing
    // left over from the default state.
    s.Words[0] = 0;
    s.Words[1] = 0;
    const u32* w = d.words;
    // With a low byte of 0x54 in word 0, the source factor is 4 and the destination factor 5.
    s.setBlendFactorSrc(static_cast<E_BLEND_FACTOR>(bitsOf(w[0], 0, 4)));
    s.setBlendFactorDest(static_cast<E_BLEND_FACTOR>(bitsOf(w[0], 4, 4)));
    s.setStencilFuncRef(static_cast<u8>(bitsOf(w[0], 16, 8)));
    s.setStencilFuncMask(static_cast<u8>(bitsOf(w[0], 24, 8)));
    s.setBlendEquation(static_cast<E_BLEND_EQUATION>(bitsOf(w[2], 12, 3)));
    s.setStencilFunc(static_cast<E_COMPARE_FUNC>(bitsOf(w[2], 18, 3)));
    s.setStencilOpFail(static_cast<E_STENCIL_OP>(bitsOf(w[2], 21, 3)));
    s.setStencilOpZFail(static_cast<E_STENCIL_OP>(bitsOf(w[2], 24, 3)));
    s.setStencilOpZPass(static_cast<E_STENCIL_OP>(bitsOf(w[2], 27, 3)));
    s.setCullFace(static_cast<E_CULL_FACE>(bitsOf(w[2], 30, 2)));
    s.setDepthFunc(static_cast<E_COMPARE_FUNC>(bitsOf(w[3], 12, 3)));
    s.setPolygonModeFront(static_cast<E_POLYGON_MODE>(bitsOf(w[3], 15, 2)));
    s.setPolygonModeBack(static_cast<E_POLYGON_MODE>(bitsOf(w[3], 17, 2)));
    s.setBlendEnable(bitsOf(w[3], 19, 1) != 0);
    s.setCullFaceEnable(bitsOf(w[3], 20, 1) != 0);
    s.setFrontFace(static_cast<E_FRONT_FACE>(bitsOf(w[3], 21, 1)));
    s.setDepthTestEnable(bitsOf(w[3], 22, 1) != 0);
    s.setDepthMask(bitsOf(w[3], 23, 1) != 0);
    s.setPolygonOffsetFillEnable(bitsOf(w[3], 25, 1) != 0);
    s.setPolygonOffsetLineEnable(bitsOf(w[3], 26, 1) != 0);
    s.setPolygonOffsetPointEnable(bitsOf(w[3], 27, 1) != 0);
    s.setSampleAlphaToCoverageEnable(bitsOf(w[3], 28, 1) != 0);
    s.setSampleCoverageEnable(bitsOf(w[3], 29, 1) != 0);
    s.setSampleCoverageInvert(bitsOf(w[3], 30, 1) != 0);
    s.setStencilTestEnable(bitsOf(w[3], 31, 1) != 0);
    s.BlendColor = SColor(w[4]);
    // These words hold the bit patterns of floats, not integers, hence floatOf.
    s.LineWidth = floatOf(w[9]);
    s.PointSize = floatOf(w[10]);
    s.PolygonOffsetFactor = floatOf(w[11]);
    s.PolygonOffsetUnits = floatOf(w[12]);
    s.SampleCoverageValue = floatOf(w[13]);
    return s;
}

// Null is returned both on failure and when a new creation has been opened, so the caller has to
// ask the context whether it is open. A non-null result is an existing renderer of that exact
// name, and then no creation is open.
boost::intrusive_ptr<CMaterialRenderer> CMaterialRendererManager::beginMaterialRenderer(
    IVideoDriver* driver, const char* name, IMaterialRendererFactory* factory, bool exactName,
    SCreationContext& context)
{
    // A context carries one creation at a time. The unfinished one is dropped before any other
    // check, so it is lost even if this call then fails.
    if (context.m_state) {
        os::Printer::logf(ELL_WARNING, "trying to create renderer %s: context in use, will be invalidated",
                          name != nullptr ? name : "");
        context.m_state.reset();
    }
    // A renderer of 8 or more modifiers could hold no technique at all.
    if (factory != nullptr && factory->getTechniqueModifierCount() > MAX_MODIFIERS) {
        os::Printer::logf(ELL_ERROR,
                          "creating renderer \"%s\": factory has too many modifiers; a maximum of 7 is supported",
                          name != nullptr ? name : "");
        return nullptr;
    }
    std::string rendererName;
    if (exactName) {
        if (name == nullptr) {
            return nullptr;
        }
        // With an exact name an existing renderer wins, and the driver and factory passed in are
        // not used for it.
        if (boost::intrusive_ptr<CMaterialRenderer> existing = getRenderer(name)) {
            os::Printer::logf(ELL_INFORMATION, "creating renderer: name \"%s\" exists already", name);
            return existing;
        }
        rendererName = name;
    } else {
        const char* base = name != nullptr ? name : "MaterialRenderer";
        rendererName = makeUniqueRendererName(base, NAME_LIMIT);
        if (rendererName.empty()) {
            os::Printer::logf(ELL_ERROR,
                              "CMaterialRendererManager::beginMaterialRenderer: could not generate a unique material "
                              "name based on \"%s\"",
                              base);
            return nullptr;
        }
    }
    auto state = std::make_unique<SCreationState>();
    state->manager = this;
    state->driver = driver;
    state->name = std::move(rendererName);
    // The state keeps a plain pointer, so the caller's factory must live until endMaterialRenderer
    // has read the modifier names from it.
    state->factory = factory != nullptr ? factory : &g_nullRendererFactory;
    // Each generated modifier doubles the techniques made from one base technique, so it halves
    // the bases that fit: three modifiers leave an eighth of MAX_TECHNIQUES.
    state->maxBaseTechniques = MAX_TECHNIQUES >> state->generatedModifierCount();
    context.m_state = std::move(state);
    return nullptr;
}

boost::intrusive_ptr<CMaterialRenderer> CMaterialRendererManager::endMaterialRenderer(SCreationContext& context)
{
    if (!context.m_state) {
        os::Printer::logf(ELL_INFORMATION, "CMaterialRendererManager::endMaterialRenderer: invalid context");
        return nullptr;
    }
    // The state has not been taken out of the context yet, so the caller can still end the open
    // technique and call again.
    if (context.m_state->techniqueOpen) {
        os::Printer::logf(ELL_ERROR, "finalizing renderer %s: pending technique", context.m_state->name.c_str());
        return nullptr;
    }
    // From here on the context is closed, whether or not a renderer comes out.
    std::unique_ptr<SCreationState> state = std::move(context.m_state);
    // Points into the heap-held state. It survives the moves of the unique_ptr below but not the
    // reset further down.
    const char* name = state->name.c_str();
    if (state->techniques.empty()) {
        os::Printer::logf(ELL_ERROR, "finalizing renderer %s: empty technique list", name);
        // The technique calls work through the context, so the state goes back in for the pink
        // technique and is taken out again afterwards.
        context.m_state = std::move(state);
        context.beginTechnique("**invalid**", true);
        context.m_state->addPinkPass();
        context.endTechnique(false, 0);
        state = std::move(context.m_state);
    }
    // These point at parameters of the state, which must therefore live until their definitions
    // have been copied.
    std::vector<const SParameter*> used;
    u32 valueBlockSize = 0;
    const std::vector<u16> ids = state->finalise(used, valueBlockSize);

    // Sized once for all techniques. The technique entries keep pointers into the inner vectors,
    // so each of those is filled completely before its data() is taken and is not touched again
    // before create.
    std::vector<std::vector<CMaterialRenderer::SPassDefinition>> passes(state->techniques.size());
    std::vector<CMaterialRenderer::STechnique> techniques;
    techniques.reserve(state->techniques.size());
    for (std::size_t t = 0; t < state->techniques.size(); ++t) {
        const STechniqueDefinition& definition = state->techniques[t];
        for (const SCreationPass& pass : definition.passes) {
            CMaterialRenderer::SPassDefinition out;
            out.renderState = pass.renderState;
            out.program = pass.program;
            // The renderer reads ids only for passes that have slots.
            out.hasBindingIds = !pass.slots.empty();
            out.engineCount = pass.engineCount;
            passes[t].push_back(out);
        }
        techniques.push_back({definition.text, static_cast<u8>(passes[t].size()), passes[t].data()});
    }
    std::vector<SShaderParameterDef> parameters;
    parameters.reserve(used.size());
    for (const SParameter* p : used) {
        parameters.push_back(p->definition);
    }
    std::vector<const char*> modifierNames;
    const u8 modifierCount = state->factory->getTechniqueModifierCount();
    for (u8 i = 0; i < modifierCount; ++i) {
        modifierNames.push_back(state->factory->getTechniqueModifierName(i));
    }
    // Created with INVALID_ID, as the id is only handed out by registerRenderer below.
    boost::intrusive_ptr<CMaterialRenderer> renderer = CMaterialRenderer::create(
        state->driver, INVALID_ID, name, modifierCount, modifierNames.data(), static_cast<u8>(techniques.size()),
        techniques.data(), static_cast<u16>(parameters.size()), parameters.data(), valueBlockSize,
        static_cast<u32>(ids.size()), ids.data());
    if (!renderer) {
        return nullptr;
    }
    boost::intrusive_ptr<CMaterialRenderer> registered = registerRenderer(renderer);
    // Anything other than the renderer just built goes to the caller as it is; null means that no
    // id was free.
    if (registered != renderer) {
        if (!registered) {
            os::Printer::logf(ELL_ERROR, "finalizing renderer %s: no free renderer id", name);
        }
        return registered;
    }
    IVideoDriver* driver = state->driver;
    // The driver and the name are copied out first because the fallback below needs them after the
    // state is gone.
    const std::string rendererName = state->name;
    state.reset();
    // Only a renderer whose pink pass could bind a diffuse colour has this parameter. 204, 76 and
    // 127 are 0.8, 0.3 and 0.5 of 255 rounded down, the colour the pink fragment text writes.
    const u16 pink = renderer->getParameterID("invalid pink stuff");
    if (pink != 0xFFFF) {
        renderer->setParameter(pink, 0, SColor(255, 204, 76, 127));
    }
    if (renderer->getTechniqueCount() == 0) {
        os::Printer::logf(ELL_ERROR, "MaterialRenderer \"%s\" is not valid, using pink wireframe.",
                          rendererName.c_str());
        // The id is read while the renderer is still held, as both calls below need it. The broken
        // renderer must be out of the manager before the fallback is made, because an exact-name
        // creation would otherwise find it and return it.
        const u16 id = renderer->getId();
        renderer = nullptr;
        releaseSharedMaterial(id);
        removeRenderer(id, false);
        return createInvalidRenderer(driver, rendererName.c_str());
    }
    buildTechniqueMap(*renderer);
    return renderer;
}

// Adds one pass to the technique that is open in this state, so beginTechnique must come first. If
// the program has a diffuse colour parameter, a renderer parameter is bound to it, and
// endMaterialRenderer later sets that to pink.
void CMaterialRendererManager::SCreationState::addPinkPass()
{
    boost::intrusive_ptr<IShaderProgram> program = manager->createPinkBadShader(driver);
    SRenderState state;
    state.setPolygonModeFront(static_cast<E_POLYGON_MODE>(1));
    state.setPolygonModeBack(static_cast<E_POLYGON_MODE>(1));
    // Without a fallback program the pass stays without one: asking again
    // would only ask for another pink pass.
    addingPinkPass = true;
    beginPass(program.get(), state);
    addingPinkPass = false;
    if (!program) {
        return;
    }
    const u16 diffuse = program->getParameterIDBySemantic(ESPS_DIFFUSE_COLOR, 0, 0);
    if (diffuse == 0xFFFF) {
        return;
    }
    SParameter* colour = addParameter("invalid pink stuff", ESPS_NONE, 255, 1, true);
    // The pass begun above is the last pending one, hence size() - 1 as its index.
    deferredBindings.push_back({colour, static_cast<u8>(pendingPasses.size() - 1), diffuse});
}

const char* CMaterialRendererManager::getPinkVertexSource()
{
    return kPinkVertexText;
}

const char* CMaterialRendererManager::getPinkFragmentSource()
{
    return kPinkFragmentText;
}

// Chooses by the bits of the driver type, and the low three bits rule out a program before
// anything else is looked at. Type 8 gets the GLSL pair, 9 gets null because of its lowest bit, 0
// gets the stageless program, and 0x20 gets null.
boost::intrusive_ptr<IShaderProgram> CMaterialRendererManager::createPinkBadShader(IVideoDriver* driver)
{
    if (driver == nullptr) {
        return nullptr;
    }
    const u32 family = driver->getDriverType();
    if ((family & 7u) != 0) {
        return nullptr;
    }
    if ((family & 0x18u) != 0) {
        IShaderManager* shaders = driver->getShaderManager();
        return shaders != nullptr
                   ? shaders->getProgramFromSources("Pink Bad Shader", "PinkBadShaderVS.glsl", kPinkVertexText,
                                                    "PinkBadShaderFS.glsl", kPinkFragmentText)
                   : nullptr;
    }
    if (family != 0) {
        return nullptr;
    }
    // Made on the first request and then shared by later ones.
    if (!m_pinkProgram) {
        // The null driver's fallback: a program object without stages.
        m_pinkProgram = new CNullProgram(IShaderProgram::UNREGISTERED_ID, "Pink Bad Shader", driver);
    }
    return m_pinkProgram;
}

// Builds a renderer with a single pink pass under exactly this name. If the name is already taken,
// that renderer is returned, pink or not.
boost::intrusive_ptr<CMaterialRenderer> CMaterialRendererManager::createInvalidRenderer(IVideoDriver* driver,
                                                                                        const char* name)
{
    SCreationContext context;
    if (boost::intrusive_ptr<CMaterialRenderer> existing =
            beginMaterialRenderer(driver, name, nullptr, true, context)) {
        return existing;
    }
    // Begin also returns null on success, so an open context is what tells a started creation from
    // a failed one.
    if (!context.isOpen()) {
        return nullptr;
    }
    context.beginTechnique("invalid", true);
    context.m_state->addPinkPass();
    context.endTechnique(false, 0);
    return endMaterialRenderer(context);
}

}  // namespace tessel::video
