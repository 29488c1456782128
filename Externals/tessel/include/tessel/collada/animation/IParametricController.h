#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/collada/animation/IAnimationClipMap.h"
#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"

namespace tessel::collada {

class CSceneNodeAnimatorBlender;

// One weighted key of a controller's evaluation.
struct SParametricResult {
    s32 Key = 0;
    f32 Weight = 0.0f;
};

// Where a controller's parameter data lies: `Data` inside the `Size` bytes
// at `Image` (the loaded file, or any buffer). Every offset and index of the
// data is checked against these bytes when the controller is made.
struct SParametricData {
    const u8* Image = nullptr;
    u32 Size = 0;
    const u8* Data = nullptr;
};

// Turns a parameter vector (a speed, a direction, a position) into at most
// four weighted keys of a clip map, interpolated between the sample points
// of a space that surround it, and loads them into an animator blender. Six
// types: linear and circular one-dimensional, planar and directional
// two-dimensional, cartesian and cylindrical three-dimensional. The two- and
// three-dimensional types find their triangle or tetrahedron through a
// uniform grid stored with the data. Data that does not check out is logged
// once, when the controller is made; such a controller computes nothing.
class IParametricController : public IReferenceCounted {
public:
    enum EType : s32 {
        EPCT_LINEAR_1D = 0,
        EPCT_CIRCULAR_1D = 1,
        EPCT_PLANAR_2D = 2,
        EPCT_DIRECTIONAL_2D = 3,
        EPCT_CARTESIAN_3D = 4,
        EPCT_CYLINDRICAL_3D = 5,
    };
    static constexpr s32 MaxResults = 4;
    // Weights at or below this are no result; vertex weights down to its
    // negative still count as inside.
    static constexpr f32 Epsilon = 1.1920929e-4f;

    ~IParametricController() override;

    // The controller of `type` over `data`; none for another type.
    static boost::intrusive_ptr<IParametricController> create(s32 type, const char* name,
                                                              const boost::intrusive_ptr<IAnimationClipMap>& map,
                                                              const SParametricData& data);

    const char* getName() const { return m_Name.c_str(); }
    s32 getType() const { return m_Type; }
    // 2, 3 or 4 by type: the most keys one evaluation gives.
    s32 getAnimatorCount() const;
    const boost::intrusive_ptr<IAnimationClipMap>& getClipMap() const { return m_ClipMap; }
    // Whether the data checked out.
    bool isValid() const { return m_Valid; }

    // Up to MaxResults keys with their weights; their number. `clamped`,
    // when given, receives the parameter used (the input, or the input moved
    // onto the covered space).
    virtual s32 computeWeights(const core::vector3df& parameter, SParametricResult* results,
                               core::vector3df* clamped) const = 0;
    // Loads the weighted keys, resolved through the clip map, into the
    // blender (grown to the animator count), and sets the weights of its
    // other children to 0. Keys whose entry is unset are dropped first; with
    // none left the blender stays as it was and the answer is false.
    virtual bool apply(CSceneNodeAnimatorBlender& blender, const core::vector3df& parameter, core::vector3df* clamped);

protected:
    IParametricController(s32 type, const char* name, const boost::intrusive_ptr<IAnimationClipMap>& map);

    // Reports data that does not check out; the controller then computes
    // nothing.
    void reject(const char* what);

    bool m_Valid = true;

private:
    s32 m_Type;
    boost::intrusive_ptr<IAnimationClipMap> m_ClipMap;
    std::string m_Name;
};

}  // namespace tessel::collada
