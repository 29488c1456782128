// Native music files (".aln") from the fuzzer through the reader of
// DecoderNative, then through what reads its tables: the playlists, the
// state and transition lookups and a segment sub-decoder of the file's
// format playing every segment. Any input is refused or gives tables whose
// every index stays inside its table and every read inside the bytes.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>

#include "aulo/decoder/AuloNativeSubDecoderIMAADPCM.h"
#include "aulo/decoder/AuloNativeSubDecoderMPC.h"
#include "aulo/decoder/AuloNativeSubDecoderMSADPCM.h"
#include "aulo/decoder/AuloNativeSubDecoderPCM.h"
#include "aulo/decoder/DecoderNative.h"
#include "aulo/io/StreamCursorInterface.h"
#include "aulo/io/StreamMemoryBuffer.h"

namespace {

// Picks the sub-decoder by the format tag the parsed file states; an unlisted tag gives null,
// which Walk must check. The layout is built with the caller's playlists pointer, so that manager
// has to outlive the result.
std::unique_ptr<aulo::AuloNativeSubDecoder> MakeSubDecoder(const aulo::DecoderNative& decoder,
                                                           aulo::StreamCursorInterface* cursor,
                                                           aulo::NativePlaylistsManager* playlists)
{
    const aulo::NativeMusicLayout layout = decoder.Layout(playlists);
    switch (decoder.FormatTag()) {
    case 1:
        return std::make_unique<aulo::AuloNativeSubDecoderPCM>(cursor, layout);
    case 2:
        return std::make_unique<aulo::AuloNativeSubDecoderMSADPCM>(cursor, layout, decoder.Extension());
    case 0x11:
        return std::make_unique<aulo::AuloNativeSubDecoderIMAADPCM>(cursor, layout);
    case 0x800:
        return std::make_unique<aulo::AuloNativeSubDecoderMPC>(cursor, layout);
    default:
        return nullptr;
    }
}

void Walk(const aulo::DecoderNative& decoder, aulo::StreamCursorInterface* cursor)
{
    // Declared before the sub-decoder that receives its address, so it is destroyed after it.
    aulo::NativePlaylistsManager playlists(decoder.Playlists());
    for (int32_t p = 0; p < playlists.Count(); ++p) {
        for (int i = 0; i < 20; ++i) {
            playlists.PeekNextElement(p);
            playlists.GetElement(p, aulo::NativePlaylistsManager::kNext);
        }
        playlists.UndoLast(p);
        playlists.SyncPlaylist(p, 0);
    }
    for (int32_t s = 0; s < decoder.StateCount(); ++s) {
        const aulo::TransitionList& list = decoder.Transitions(s);
        for (int32_t t = 0; t < list.count; ++t) {
            // A negative rule index is not looked up.
            if (list.items[t].rule >= 0) {
                (void)decoder.Rule(list.items[t].rule);
            }
        }
    }
    decoder.FindState("calm");

    std::unique_ptr<aulo::AuloNativeSubDecoder> sub = MakeSubDecoder(decoder, cursor, &playlists);
    if (!sub || sub->GetFormat().channels < 1) {
        return;
    }
    // The buffer holds 8198 bytes. The sizes passed below, 8195, 8193 and 1001, all fit and are
    // odd, so requests do not end on a whole 16-bit sample.
    int16_t buffer[4099];
    for (int32_t segment = 0; segment < decoder.SegmentCount() && segment < 8; ++segment) {
        sub->StartSegment(aulo::AuloNativeSubDecoder::kSlotC, segment, 2, 1);
        // Bounds the work per segment: if each call returned 8195, the 262144 budget would run out
        // on the 32nd call. A return of zero or less ends the loop earlier.
        int32_t budget = 1 << 18;
        int32_t n;
        while (budget > 0 && (n = sub->DecodeCurrentSegment(buffer, sizeof(buffer) - 3)) > 0) {
            budget -= n;
        }
        sub->SeekCurrentSegment(static_cast<int32_t>(decoder.Segment(segment).frames / 2));
        sub->SkipCurrentSegment(999);
        sub->DecodeCurrentSegment(buffer, 1001);
        // The older segment fades out under the next one through the mix.
        sub->StartSegment(aulo::AuloNativeSubDecoder::kSlotB, segment, 1, 0);
        // A reference, so the fade values set here change the sub-decoder's own slot before Decode
        // mixes it.
        aulo::SegmentSlot& fading = sub->Slot(aulo::AuloNativeSubDecoder::kSlotB);
        fading.fadeLength = fading.fadeRemaining = 300;
        // Integer division gives a step of -3579139; 300 of them add up to -1073741700, 124 short
        // of 0x40000000, so the rounding never overshoots the full range.
        fading.fadeStep = -(0x40000000 / 300);
        sub->Decode(buffer, sizeof(buffer) - 5);
        sub->Skip(777);
        sub->ClearSlot(aulo::AuloNativeSubDecoder::kSlotB);
        sub->ClearSlot(aulo::AuloNativeSubDecoder::kSlotC);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The stream takes its length as int32_t, so a larger input is turned away before the cast
    // could change it.
    if (size > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return 0;
    }
    aulo::StreamMemoryBuffer stream(aulo::MemoryBufferDesc{data, static_cast<int32_t>(size)});
    aulo::StreamCursorInterface* cursor = stream.CreateNewCursor();
    if (!cursor) {
        return 0;
    }
    {
        // The inner block ends the decoder, and Walk has already ended its sub-decoder, before the
        // cursor they were given is destroyed.
        aulo::DecoderNative decoder;
        if (decoder.ParseFile(cursor)) {
            Walk(decoder, cursor);
        }
    }
    stream.DestroyCursor(cursor);
    // The mix buffer is released through the class, not an instance, so it is given up here once
    // no sub-decoder is left, and does not carry over to the next input.
    aulo::AuloNativeSubDecoder::ReleaseMixBuffer();
    return 0;
}
