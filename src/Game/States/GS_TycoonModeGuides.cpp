#include "Game/States/GS_TycoonMode.h"
#include "tessel/scene/ISceneNode.h"

// Stand-ins until the guide strips land.
void GS_TycoonMode::BuildGuideStrip(tessel::video::IVideoDriver* /*driver*/, const TrackPath& /*path*/,
                                    tessel::video::SColor /*colour*/, float /*startAlpha*/, float /*endAlpha*/,
                                    std::vector<GuideVertex>& vertices, std::vector<uint16_t>& indices,
                                    boost::intrusive_ptr<tessel::scene::ISceneNode>& node,
                                    tessel::video::ITexture* /*texture*/)
{
    vertices.clear();
    indices.clear();
    node = nullptr;
}
void GS_TycoonMode::FillGuideStrip(const TrackPath& /*path*/, tessel::video::SColor /*colour*/, float /*startAlpha*/,
                                   float /*endAlpha*/, std::vector<GuideVertex>& vertices,
                                   std::vector<uint16_t>& indices)
{
    vertices.clear();
    indices.clear();
}
void GS_TycoonMode::BuildExpansionGuide(int32_t /*expansion*/, float /*startAlpha*/, float /*endAlpha*/) {}
void GS_TycoonMode::ShowExpansionGuide(int32_t /*expansion*/, bool /*full*/) {}
void GS_TycoonMode::RemoveExpansionGuide(int32_t /*expansion*/) {}
void GS_TycoonMode::ResetTrackGuide() {}
void GS_TycoonMode::BuildTrackGuide() {}
void GS_TycoonMode::FlashTrackGuide() {}
void GS_TycoonMode::RemoveTrackGuide() {}
void GS_TycoonMode::UpdateTrackGuide(float /*dt*/) {}
