#include "Game/States/GS_TycoonMode.h"

// Stand-ins until the tar strip lands.
void GS_TycoonMode::BuildTarStrip(int32_t /*expansion*/) {}
void GS_TycoonMode::DropTarStrip() {}
void GS_TycoonMode::SetTarParameters(float /*attack*/, float /*sustain*/, float /*release*/) {}
void GS_TycoonMode::UpdateTarStrip(int32_t /*expansion*/, float /*target*/, float /*t*/) {}
