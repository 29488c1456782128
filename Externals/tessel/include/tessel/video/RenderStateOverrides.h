#pragma once

#include <cstddef>

#include "tessel/core/tessel_types.h"

namespace tessel::video {

struct SRenderState;

// A compact change to a pass render state, as effect files store it for a
// technique modifier: a 16-bit flag mask, a 16-bit value mask and a 32-bit
// byte mask (little-endian), then only the new values: one flag word when
// any flag bit is set, the 32-bit values the value mask selects, the bytes
// the byte mask selects. Bits are taken from bit 0 upwards.

// The record's whole size in bytes; 0 when even its masks do not fit in
// `available` bytes.
size_t getRenderStateOverrideSize(const u8* record, size_t available);

// Applies the flag part, the value part and the byte part of `record` to
// `state` and answers the address just past the record. Each byte is cut to
// its field's width, so that a wide value never reaches the neighbouring
// fields. A record longer than `available` bytes changes nothing and
// answers null.
const u8* applyRenderStateOverrides(const u8* record, SRenderState& state, size_t available);

}  // namespace tessel::video
