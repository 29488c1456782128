/*
 * Swaps the program of a pass for its substitute just before drawing. The global substitute mode
 * and the program's own request form a code that selects the substitute, and the pass's bindings
 * are rewritten to suit it. The outcome is assembled in members of the driver, so the returned
 * pass and its lists hold only until the next substitution; without a substitute the caller gets
 * its own pass back.
 */
#include "tessel/video/IShaderManager.h"
#include "tessel/video/opengl/CProgrammableGLDriver.h"

namespace tessel::video {

const SRenderPass& CProgrammableGLDriver::resolveDrawnPass(const SRenderPass& pass, u32& globalEnd)
{
    // Set before the early returns, which hand back the original pass with its own bound count.
    globalEnd = pass.getBoundCount();
    auto* program = const_cast<IShaderProgram*>(pass.program);
    if (program == nullptr) {
        return pass;
    }
    const s32 mode = getGlobalShaderSubstituteType();
    // Mode 2 with request 1 gives code 9. A negative mode would wrap here, but it is tested first
    // below, so its code is never looked up.
    const u32 code = u32(mode) * 4 + program->getSubstituteRequest();
    // The common case, no substitute at all, costs one table read.
    if (mode < 0 || IShaderProgram::getSubstituteIndex(code) == 0) {
        return pass;
    }
    const u32 index = program->selectSubstitute(code);
    const u32* entries = pass.getBoundEntries();
    const u32 perDrawStart = entries != nullptr ? pass.getStaticCount() : 0;
    const u32 globalStart = entries != nullptr ? perDrawStart + pass.getPerDrawCount() : 0;
    const u32 boundEnd = entries != nullptr ? globalEnd : 0;
    const u32* first = entries;
    const u32* middle = entries + perDrawStart;
    const u32* end = entries + globalStart;
    const u16* references = pass.getEngineEntries();
    const u16* referencesEnd = references != nullptr ? references + pass.getEngineCount() : nullptr;
    IShaderProgram* substitute =
        program->remapBindings(index, first, middle, end, references, referencesEnd, m_substituteBindings[0]);
    if (substitute == nullptr) {
        return pass;
    }
    // The global group is rewritten on its own and joins the material
    // groups in one list, the layout the upload expects.
    const u32* globals = entries + globalStart;
    // Middle equals start: the first part is empty and the whole global group is passed as the
    // second.
    const u32* globalsMiddle = globals;
    const u32* globalsEnd = entries + boundEnd;
    const u16* noReferences = nullptr;
    const u16* noReferencesEnd = nullptr;
    program->remapBindings(index, globals, globalsMiddle, globalsEnd, noReferences, noReferencesEnd,
                           m_substituteBindings[1]);
    m_substituteEntries.assign(first, end);
    m_substituteEntries.insert(m_substituteEntries.end(), globals, globalsEnd);
    m_substituteReferences.assign(references, referencesEnd);
    m_substitutePass = SRenderPass(substitute, pass.renderState, pass.getBindingIds(), m_substituteEntries.data(),
                                   m_substituteReferences.data(), u16(middle - first), u16(end - middle),
                                   u16(m_substituteReferences.size()));
    // The rewritten groups may differ in length from the originals, so the end is taken from the
    // merged list.
    globalEnd = u32(m_substituteEntries.size());
    return m_substitutePass;
}

}  // namespace tessel::video
