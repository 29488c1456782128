#include "Game/States/GS_TycoonMode.h"

#include <array>

// The replace effect: an object built, sold, destroyed or revealed jumps and
// lands through a shared animation, with dust and a camera shake, and its
// reward comes at the end. And the pools of small models the builder lends.

void GS_TycoonMode::SetUpReplaceEffect() {}
void GS_TycoonMode::AttachReplaceEffect() {}
void GS_TycoonMode::DetachReplaceEffect() {}
void GS_TycoonMode::UnloadReplaceEffect() {}
void GS_TycoonMode::StartReplaceEffect(tessel::scene::ISceneNode* /*node*/, int32_t /*code*/) {}
void GS_TycoonMode::PlayReplaceEffect(TycoonObject* /*object*/, int32_t /*code*/) {}
bool GS_TycoonMode::IsReplaceTarget(const TycoonObject* object) const
{
    return object != nullptr && object == m_ReplaceTarget;
}
void GS_TycoonMode::UpdateReplaceEffect(float /*dt*/) {}
void GS_TycoonMode::FinishReplaceEffect(bool /*grant*/) {}

namespace tycoonmodereplace {

// The ten pools in the order they are reset and searched.
std::array<ModelPool*, 10> Pools(ModelPool& dummy, ModelPool& slotTrack, ModelPool& slotBuilding,
                                 ModelPool& slotDecoration, ModelPool (&villagers)[3], ModelPool& roadSelection,
                                 ModelPool& lock, ModelPool& wrench)
{
    return {&dummy,        &slotTrack,    &slotBuilding,  &slotDecoration, &villagers[0],
            &villagers[1], &villagers[2], &roadSelection, &lock,           &wrench};
}

}  // namespace tycoonmodereplace

void GS_TycoonMode::SetUpModelPools()
{
    for (ModelPool* pool :
         tycoonmodereplace::Pools(m_DummyPool, m_SlotTrackPool, m_SlotBuildingPool, m_SlotDecorationPool,
                                  m_VillagerPools, m_RoadSelectionPool, m_LockPool, m_WrenchPool)) {
        pool->SetModel(pool->GetName(), m_SceneManager);
    }
}

void GS_TycoonMode::ReleasePooledModels()
{
    for (ModelPool* pool :
         tycoonmodereplace::Pools(m_DummyPool, m_SlotTrackPool, m_SlotBuildingPool, m_SlotDecorationPool,
                                  m_VillagerPools, m_RoadSelectionPool, m_LockPool, m_WrenchPool)) {
        pool->Reset();
    }
}

void GS_TycoonMode::ReturnPooledModel(boost::intrusive_ptr<tessel::scene::ISceneNode>& node)
{
    // The pool that lent the node clears it: the others see null.
    for (ModelPool* pool :
         tycoonmodereplace::Pools(m_DummyPool, m_SlotTrackPool, m_SlotBuildingPool, m_SlotDecorationPool,
                                  m_VillagerPools, m_RoadSelectionPool, m_LockPool, m_WrenchPool)) {
        pool->Give(node);
    }
}
