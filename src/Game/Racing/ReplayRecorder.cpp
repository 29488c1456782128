#include "Game/Racing/ReplayRecorder.h"

#include "ZKLegacy/Commons.h"

namespace {

ReplayRecorder* sReplayRecorderInstance = nullptr;

}  // namespace

ReplayRecorder* ReplayRecorder::GetInstance()
{
    if (sReplayRecorderInstance == nullptr) {
        sReplayRecorderInstance = new ReplayRecorder();
    }
    return sReplayRecorderInstance;
}

void ReplayRecorder::DestroyInstance()
{
    delete sReplayRecorderInstance;
    sReplayRecorderInstance = nullptr;
}

ReplayRecorder::ReplayRecorder()
{
    ZKLegacy::Api::debug_out("ReplayRecorder::ReplayRecorder");
}

ReplayRecorder::~ReplayRecorder()
{
    ZKLegacy::Api::debug_out("ReplayRecorder::~ReplayRecorder");
}

void ReplayRecorder::Reset()
{
    m_recording = false;
}

void ReplayRecorder::Record(float /*dt*/, uint8_t /*input*/, Car* /*vehicle*/) {}

void ReplayRecorder::Save() {}
