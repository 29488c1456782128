#include "Game/Actors/GarageVehicle.h"

#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/scene/ISceneNode.h"

GarageVehicle::GarageVehicle() = default;

GarageVehicle::~GarageVehicle()
{
    GarageVehicle::Unload();
}

bool GarageVehicle::Init(tessel::scene::CSceneManager* sceneManager,
                         const boost::intrusive_ptr<tessel::scene::ISceneNode>& parent)
{
    HiResCar::Init(sceneManager, parent);
    m_State = kNotLoaded;
    m_CurrentSlot = kSlotNone;
    return true;
}

bool GarageVehicle::Load(const boost::intrusive_ptr<tessel::scene::ISceneNode>&, const UserData::CarRecord&)
{
    return true;
}

void GarageVehicle::LoadEffects(const EffectFiles&) {}

bool GarageVehicle::PlayAnimation(int32_t, bool, bool, float)
{
    return false;
}

void GarageVehicle::Reset() {}
void GarageVehicle::StartIntro() {}
void GarageVehicle::StartActive() {}
void GarageVehicle::StartUpgrade() {}
void GarageVehicle::StartOutro() {}

void GarageVehicle::Unload()
{
    if (m_State != kNotLoaded) {
        m_State = kNotLoaded;
        HiResCar::Unload();
    }
}

void GarageVehicle::Update(float) {}

tessel::scene::ISceneNode* GarageVehicle::GetEffectNode(int32_t effect) const
{
    const auto found = m_Effects.find(effect);
    return found != m_Effects.end() ? found->second.node.get() : nullptr;
}

tessel::collada::IColladaSceneNodeAnimator* GarageVehicle::GetEffectAnimator(int32_t effect) const
{
    const auto found = m_Effects.find(effect);
    return found != m_Effects.end() ? found->second.animator.get() : nullptr;
}

void GarageVehicle::OnAnimationEvent(const tessel::collada::SAnimationEvent*, void*) {}
void GarageVehicle::PlayEffect(int32_t) {}
void GarageVehicle::StopEffect(int32_t) {}
