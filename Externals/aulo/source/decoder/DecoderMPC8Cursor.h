#pragma once

#include <mpc/mpcdec.h>

#include "aulo/decoder/DecoderCursorInterface.h"

namespace aulo {

class DecoderMPC8;

// A Musepack SV8 cursor: libmpcdec's demuxer reads through the stream
// cursor; one decoded Musepack frame is kept so that requests need not line
// up with Musepack frames.
class DecoderMPC8Cursor : public DecoderCursorInterface {
public:
    // Floats in the sample buffer: libmpcdec's decoder buffer length.
    static constexpr int kBufferFloats = MPC_DECODER_BUFFER_LENGTH;

    DecoderMPC8Cursor(DecoderMPC8* decoder, StreamCursorInterface* stream);
    ~DecoderMPC8Cursor() override;

    int32_t Decode(void* buffer, int32_t bytes) override;
    bool HasData() override;
    int Seek(int32_t frame) override;

private:
    // Converts frames of the sample buffer into `out`.
    void Deliver(int16_t* out, int32_t frames);

    int32_t mPosition = 0;
    int32_t mBufferFrames = 0;
    int32_t mBufferTaken = 0;
    mpc_demux* mDemux = nullptr;
    mpc_reader mReader = {};
    float* mSamples = nullptr;
    mpc_status mStatus = MPC_STATUS_OK;
};

}  // namespace aulo
