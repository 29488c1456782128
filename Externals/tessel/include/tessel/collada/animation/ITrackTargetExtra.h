#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// Extra data a binding keeps beside a track's target; owned by the binding.
class ITrackTargetExtra {
public:
    virtual ~ITrackTargetExtra() = default;
    virtual ITrackTargetExtra* clone() const = 0;
};

// The morph target a morph-weight track drives: its index plus one.
class CMorphTargetIndexExtra final : public ITrackTargetExtra {
public:
    explicit CMorphTargetIndexExtra(s32 indexPlusOne) : IndexPlusOne(indexPlusOne) {}
    ITrackTargetExtra* clone() const override { return new CMorphTargetIndexExtra(*this); }

    s32 IndexPlusOne;
};

// The material parameter a material-parameter track drives: the name in the
// resource data and its id in the material (0xFFFF until resolved).
class CMaterialParameterExtra final : public ITrackTargetExtra {
public:
    CMaterialParameterExtra(const char* name, u16 id) : Name(name), Id(id) {}
    ITrackTargetExtra* clone() const override { return new CMaterialParameterExtra(*this); }

    const char* Name;
    u16 Id;
};

}  // namespace tessel::collada
