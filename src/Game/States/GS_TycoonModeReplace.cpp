#include "Game/States/GS_TycoonMode.h"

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
void GS_TycoonMode::SetUpModelPools() {}
void GS_TycoonMode::ReleasePooledModels() {}
void GS_TycoonMode::ReturnPooledModel(boost::intrusive_ptr<tessel::scene::ISceneNode>& /*node*/) {}
