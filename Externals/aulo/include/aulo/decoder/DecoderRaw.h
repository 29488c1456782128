#pragma once

#include "aulo/decoder/DecoderInterface.h"
#include "aulo/engine/TrackParams.h"

namespace aulo {

// Decoder 0: the stream holds nothing but interleaved PCM of a format given
// by the loader.
class DecoderRaw : public DecoderInterface {
public:
    // A null format gives cursors that report no channels.
    explicit DecoderRaw(const TrackParams* format);

    DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) override;
    int GetDecoderType() const override { return 0; }
    void* GetDecoderArgument() override { return &mFormat; }
    const TrackParams& GetFormat() const { return mFormat; }

private:
    TrackParams mFormat;
};

// Decoder factory 0: `argument` is a TrackParams, or null.
DecoderInterface* DecoderRawFactory(void* argument);

}  // namespace aulo
