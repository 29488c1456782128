/*
 * Keeps the weights of a set of child animators and decides how much blending a frame needs. With
 * no active weight it reports an error, with one it lets that child do the whole job, and with
 * more it tells the caller to blend. For blending, active children write to consecutive slots and
 * their weights are compacted in the same order, so slot and active weight share an index.
 */
#include "tessel/collada/animation/CAnimatorBlendWeights.h"

#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/os/Printer.h"
#include "zkf/core/Assert.h"

namespace tessel::collada {

CAnimatorBlendWeights::CAnimatorBlendWeights(u32 weightCount)
    : m_Weights(weightCount, 0.0f), m_ActiveWeights(weightCount, 0.0f)
{
}

CAnimatorBlendWeights::~CAnimatorBlendWeights() = default;

void CAnimatorBlendWeights::setWeight(u32 index, f32 weight)
{
    if (index >= m_Weights.size()) {
        ZKF_ASSERT_MSG(false, "blend weight %u set on a blender of %u weights", index, getWeightCount());
        return;
    }
    // The old weight leaves the count before the new one enters, so m_ActiveCount stays equal to
    // the number of weights above Threshold.
    if (m_Weights[index] > Threshold) {
        --m_ActiveCount;
    }
    m_Weights[index] = weight;
    if (weight > Threshold) {
        ++m_ActiveCount;
    }
}

// Returns the former value so that a caller can put it back later.
s32 CAnimatorBlendWeights::setAdditive(s32 additive)
{
    const s32 previous = m_Additive;
    m_Additive = additive;
    return previous;
}

// The three arrays grow together so that one index serves them all.
void CAnimatorBlendWeights::addAnimator(const boost::intrusive_ptr<IColladaSceneNodeAnimator>& animator)
{
    m_Animators.push_back(animator);
    m_Weights.push_back(0.0f);
    m_ActiveWeights.push_back(0.0f);
}

void CAnimatorBlendWeights::setAnimatorCount(u32 count)
{
    m_Animators.resize(count);
    m_Weights.resize(count, 0.0f);
    m_ActiveWeights.resize(count, 0.0f);
    // Shrinking may have cut off active weights, so the count is rebuilt. Growing adds null
    // animators, which setAnimator must fill before their weights become active.
    m_ActiveCount = 0;
    for (f32 weight : m_Weights) {
        m_ActiveCount += weight > Threshold ? 1 : 0;
    }
}

void CAnimatorBlendWeights::setAnimator(u32 index, const boost::intrusive_ptr<IColladaSceneNodeAnimator>& animator)
{
    if (index < m_Animators.size()) {
        m_Animators[index] = animator;
    }
}

// Copies index for index, inactive weights included, where compactActiveWeights closes the gaps.
void CAnimatorBlendWeights::loadActiveWeights(u32 count)
{
    for (u32 i = 0; i < count && i < m_ActiveWeights.size() && i < m_Weights.size(); ++i) {
        m_ActiveWeights[i] = m_Weights[i];
    }
}

// Weights 0, 0.5, 0, 1.5 become 0.5, 1.5 and, unless additive, 0.25, 0.75. Entries past the active
// ones keep their old contents.
void CAnimatorBlendWeights::compactActiveWeights()
{
    size_t next = 0;
    for (f32 weight : m_Weights) {
        if (weight > Threshold && next < m_ActiveWeights.size()) {
            m_ActiveWeights[next++] = weight;
        }
    }
    if (m_Additive == 0) {
        normalizeActiveWeights();
    }
}

void CAnimatorBlendWeights::normalizeActiveWeights()
{
    const auto count = static_cast<size_t>(m_ActiveCount);
    f32 sum = 0.0f;
    for (size_t i = 0; i < count && i < m_ActiveWeights.size(); ++i) {
        sum += m_ActiveWeights[i];
    }
    if (count > 0 && sum != 0.0f) {
        for (size_t i = 0; i < count && i < m_ActiveWeights.size(); ++i) {
            m_ActiveWeights[i] /= sum;
        }
        return;
    }
    // A zero sum cannot be divided by, so the first entry takes the full weight.
    if (!m_Animators.empty() && !m_ActiveWeights.empty()) {
        m_ActiveWeights[0] = 1.0f;
    }
}

IColladaSceneNodeAnimator* CAnimatorBlendWeights::firstActive() const
{
    for (size_t i = 0; i < m_Animators.size() && i < m_Weights.size(); ++i) {
        if (m_Weights[i] > Threshold) {
            return m_Animators[i].get();
        }
    }
    return nullptr;
}

// Returns true only when at least two children are active and the caller still has to blend them.
bool CAnimatorBlendWeights::prepareApplyToTargets(f32 timeMs, CAnimationTargetBinding* binding)
{
    if (m_ActiveCount == 0) {
        os::Printer::logf(ELL_ERROR, "[TESSEL] - Animation Blender - All blending weigths are null");
        return false;
    }
    if (m_ActiveCount == 1) {
        if (IColladaSceneNodeAnimator* child = firstActive()) {
            child->applyAnimationValues(timeMs, binding);
        }
        return false;
    }
    return true;
}

// A false return means the work is finished and result holds the outcome; on true, result is not
// written. As in evaluateActive, a true result stands for values that could not be given.
bool CAnimatorBlendWeights::prepareApplyToBuffer(f32 timeMs, CAnimationTargetBinding* binding,
                                                 CAnimationValueBuffer* buffer, s32 slot, bool& result)
{
    if (m_ActiveCount == 0) {
        os::Printer::logf(ELL_ERROR, "[TESSEL] - Animation Blender - All blending weigths are null");
        result = true;
        return false;
    }
    if (m_ActiveCount == 1) {
        IColladaSceneNodeAnimator* child = firstActive();
        // Weights without children: nothing can give the values.
        result = child != nullptr ? child->computeAnimationValues(timeMs, binding, buffer, slot) : true;
        return false;
    }
    return true;
}

bool CAnimatorBlendWeights::evaluateActive(f32 timeMs, CAnimationTargetBinding* binding, CAnimationValueBuffer* buffer)
{
    s32 slot = 0;
    for (size_t i = 0; i < m_Animators.size() && i < m_Weights.size(); ++i) {
        if (!(m_Weights[i] > Threshold)) {
            continue;
        }
        // The slot advances only for active children, so the buffer needs one slot per active
        // weight. A child that returns true ends the pass.
        if (m_Animators[i]->computeAnimationValues(timeMs, binding, buffer, slot++)) {
            return true;
        }
    }
    return false;
}

}  // namespace tessel::collada
