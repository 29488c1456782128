#include "Game/Racing/ReplayRecorder.h"

#include "ZKLegacy/Commons.h"

namespace {

ReplayRecorder* sInstance = nullptr;

}  // namespace

ReplayRecorder* ReplayRecorder::GetInstance()
{
    if (sInstance == nullptr) {
        sInstance = new ReplayRecorder();
    }
    return sInstance;
}

void ReplayRecorder::DestroyInstance()
{
    delete sInstance;
    sInstance = nullptr;
}

ReplayRecorder::ReplayRecorder()
{
    ZKLegacy::Api::debug_out("ReplayRecorder::ReplayRecorder");
}

ReplayRecorder::~ReplayRecorder()
{
    ZKLegacy::Api::debug_out("ReplayRecorder::~ReplayRecorder");
}
