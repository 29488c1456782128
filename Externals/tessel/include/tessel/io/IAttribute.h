#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/core/dimension2d.h"
#include "tessel/core/line2d.h"
#include "tessel/core/line3d.h"
#include "tessel/core/matrix2.h"
#include "tessel/core/matrix3.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/plane3d.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/rect.h"
#include "tessel/core/triangle3d.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"
#include "tessel/core/vector4d.h"
#include "tessel/io/E_ATTRIBUTE_TYPE.h"
#include "tessel/video/CLightFwd.h"
#include "tessel/video/ITextureFwd.h"
#include "tessel/video/SColor.h"

namespace tessel::io {

// The value kinds every attribute answers and accepts, with what the base
// class answers: X(Name, value type, argument type, base result). The getter
// is get<Name>, the setter set<Name>; a setter of the base class does nothing.
#define TESSEL_ATTRIBUTE_VALUE_KINDS(X)                                                                      \
    X(Int, s32, s32, 0)                                                                                      \
    X(Float, f32, f32, 0.0f)                                                                                 \
    X(Bool, bool, bool, false)                                                                               \
    X(Colorf, video::SColorf, const video::SColorf&, (video::SColorf(1.0f, 1.0f, 1.0f, 1.0f)))               \
    X(Color, video::SColor, video::SColor, (video::SColor(255, 255, 255, 255)))                              \
    X(Vector2d, core::vector2df, const core::vector2df&, core::vector2df())                                  \
    X(Vector3d, core::vector3df, const core::vector3df&, core::vector3df())                                  \
    X(Vector4d, core::vector4df, const core::vector4df&, core::vector4df())                                  \
    X(Vector2di, core::vector2di, const core::vector2di&, core::vector2di())                                 \
    X(Vector3di, core::vector3di, const core::vector3di&, core::vector3di())                                 \
    X(Vector4di, core::vector4d<s32>, const core::vector4d<s32>&, core::vector4d<s32>())                                 \
    X(Rect, core::recti, const core::recti&, core::recti())                                                  \
    X(Quaternion, core::quaternion, const core::quaternion&, (core::quaternion(0.0f, 0.0f, 0.0f, 1.0f)))     \
    X(Matrix2, core::matrix2, const core::matrix2&, core::matrix2())                                         \
    X(Matrix3, core::matrix3, const core::matrix3&, core::matrix3())                                         \
    X(Matrix, core::matrix4, const core::matrix4&, core::matrix4())                                          \
    X(Triangle, core::triangle3df, const core::triangle3df&, core::triangle3df())                            \
    X(Line2d, core::line2df, const core::line2df&, (core::line2df(0.0f, 0.0f, 1.0f, 1.0f)))                  \
    X(Line2di, core::line2di, const core::line2di&, (core::line2di(0, 0, 1, 1)))                             \
    X(Line3d, core::line3df, const core::line3df&, (core::line3df(0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f)))      \
    X(Line3di, core::line3di, const core::line3di&, (core::line3di(0, 0, 0, 1, 1, 1)))                       \
    X(Dimension2d, core::dimension2di, const core::dimension2di&, core::dimension2di())                      \
    X(Box3d, core::aabbox3df, const core::aabbox3df&,                                                        \
      (core::aabbox3df(3.4028235e38f, 3.4028235e38f, 3.4028235e38f, -3.4028235e38f, -3.4028235e38f,          \
                       -3.4028235e38f)))                                                                     \
    X(Plane, core::plane3df, const core::plane3df&, (core::plane3df(0.0f, 1.0f, 0.0f, -0.0f)))              \
    X(UserPointer, void*, void*, nullptr)

// One named, typed value. Every class answers every getter and accepts every
// setter: what it cannot convert answers the base result below or is ignored.
class IAttribute : public IReferenceCounted {
public:
    IAttribute(const char* name, u8 tag) : m_name(name ? name : ""), m_tag(tag) {}

    const char* getName() const { return m_name.c_str(); }
    const std::string& getNameString() const { return m_name; }
    u8 getTag() const { return m_tag; }

#define TESSEL_ATTRIBUTE_VIRTUALS(Name, Type, Param, Default) \
    virtual Type get##Name() const { return Default; }       \
    virtual void set##Name(Param) {}
    TESSEL_ATTRIBUTE_VALUE_KINDS(TESSEL_ATTRIBUTE_VIRTUALS)
#undef TESSEL_ATTRIBUTE_VIRTUALS

    // The text form. The base narrow text is the narrowed wide text, and the
    // base wide setter narrows and sets the narrow text.
    virtual std::string getString() const;
    virtual std::wstring getStringW() const { return std::wstring(); }
    virtual void setString(const char* /*text*/) {}
    virtual void setStringW(const wchar_t* text);

    // Writes getString() with its terminating zero into `buffer`, cut to
    // `capacity` bytes (the zero included); nothing when capacity is 0.
    virtual void copyString(char* buffer, std::size_t capacity) const;

    virtual std::vector<std::wstring> getArray() const { return {}; }
    virtual void setArray(const std::vector<std::wstring>& /*items*/) {}

    // Base: the buffer keeps its contents.
    virtual void getBinary(void* /*buffer*/, s32 /*maxCount*/) const {}
    virtual void setBinary(const void* /*data*/, s32 /*count*/) {}

    // Characters owned by the attribute, null when it has none.
    virtual const char* getEnum() const { return nullptr; }
    // `literals` is a null-terminated list of texts, or null.
    virtual void setEnum(const char* /*literal*/, const char* const* /*literals*/) {}

    virtual boost::intrusive_ptr<video::ITexture> getTexture() const;
    virtual void setTexture(const boost::intrusive_ptr<video::ITexture>& /*texture*/) {}

    virtual boost::intrusive_ptr<video::CLight> getLight() const;
    virtual void setLight(const boost::intrusive_ptr<video::CLight>& /*light*/) {}

    virtual E_ATTRIBUTE_TYPE getType() const = 0;
    const wchar_t* getTypeString() const { return getAttributeTypeName(getType()); }

private:
    std::string m_name;
    u8 m_tag;
};

}  // namespace tessel::io
