#pragma once

#include <string>

#include "CarTestOptions.h"

// The builder's camera as tests set it: both option sets (the track's and
// the town's) looking down at 45 degrees from the same distances, clips and
// change height, realtime moves and the fixed angle above the change height
// off, starting at `initialZoom`. Tests that need more set it after the
// call.
namespace towncameratestoptions {

inline void SetTownCameraOptions(float initialZoom = 0.5f)
{
    for (const char* prefix : {"TY_cam_", "TY_Town_cam_"}) {
        const std::string p = prefix;
        cartestoptions::SetFloat((p + "fov").c_str(), 0.8f);
        cartestoptions::SetBool((p + "iso").c_str(), true);
        cartestoptions::SetFloat((p + "angle").c_str(), 45.0f);
        cartestoptions::SetFloat((p + "near_distance").c_str(), 1500.0f);
        cartestoptions::SetFloat((p + "far_distance").c_str(), 9000.0f);
        cartestoptions::SetFloat((p + "near_height").c_str(), 900.0f);
        cartestoptions::SetFloat((p + "far_height").c_str(), 6000.0f);
        cartestoptions::SetFloat((p + "near_clip_near").c_str(), 50.0f);
        cartestoptions::SetFloat((p + "near_clip_far").c_str(), 20000.0f);
        cartestoptions::SetFloat((p + "far_clip_near").c_str(), 200.0f);
        cartestoptions::SetFloat((p + "far_clip_far").c_str(), 60000.0f);
        cartestoptions::SetFloat((p + "change_height").c_str(), 3000.0f);
        cartestoptions::SetFloat((p + "initial_zoom").c_str(), initialZoom);
    }
    cartestoptions::SetBool("TY_fixed_above_change_height", false);
    cartestoptions::SetBool("TY_Town_fixed_above_change_height", false);
    cartestoptions::SetBool("TY_cam_realtime", false);
}

}  // namespace towncameratestoptions
