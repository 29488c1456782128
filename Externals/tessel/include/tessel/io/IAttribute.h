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

// One named, typed value. Every class answers every getter and accepts every
// setter: what it cannot convert answers the base result below or is ignored.
class IAttribute : public IReferenceCounted {
public:
    IAttribute(const char* name, u8 tag) : m_name(name ? name : ""), m_tag(tag) {}

    const char* getName() const { return m_name.c_str(); }
    const std::string& getNameString() const { return m_name; }
    u8 getTag() const { return m_tag; }

    // Per value kind of the attribute table: get<Name> answers the base
    // result and set<Name> does nothing unless a class converts.
#define TESSEL_ATTRIBUTE_VIRTUALS(Name, Type, Param, Default) \
    virtual Type get##Name() const                            \
    {                                                         \
        return Default;                                       \
    }                                                         \
    virtual void set##Name(Param) {}
    TESSEL_ATTRIBUTE_VALUE_KINDS(TESSEL_ATTRIBUTE_VIRTUALS)
#undef TESSEL_ATTRIBUTE_VIRTUALS

    // The text form. The base narrow text is the narrowed wide text, and the
    // base wide setter narrows and sets the narrow text.
    virtual std::string getString() const;
    virtual std::wstring getStringW() const
    {
        return std::wstring();
    }
    // Replaces `text` with getStringW(). A writer that passes one text for
    // many attributes reuses its storage; the classes whose text is formed
    // from their values form it there directly.
    virtual void writeStringW(std::wstring& text) const
    {
        text = getStringW();
    }
    virtual void setString(const char* /*text*/) {}
    virtual void setStringW(const wchar_t* text);

    // Writes getString() with its terminating zero into `buffer`, cut to
    // `capacity` bytes (the zero included); nothing when capacity is 0.
    virtual void copyString(char* buffer, std::size_t capacity) const;

    virtual std::vector<std::wstring> getArray() const
    {
        return {};
    }
    virtual void setArray(const std::vector<std::wstring>& /*items*/) {}

    // Base: the buffer keeps its contents.
    virtual void getBinary(void* /*buffer*/, s32 /*maxCount*/) const {}
    virtual void setBinary(const void* /*data*/, s32 /*count*/) {}

    // Characters owned by the attribute, null when it has none.
    virtual const char* getEnum() const
    {
        return nullptr;
    }
    // `literals` is a null-terminated list of texts, or null.
    virtual void setEnum(const char* /*literal*/, const char* const* /*literals*/) {}

    virtual boost::intrusive_ptr<video::ITexture> getTexture() const;
    virtual void setTexture(const boost::intrusive_ptr<video::ITexture>& /*texture*/) {}

    virtual boost::intrusive_ptr<video::CLight> getLight() const;
    virtual void setLight(const boost::intrusive_ptr<video::CLight>& /*light*/) {}

    virtual E_ATTRIBUTE_TYPE getType() const = 0;
    const wchar_t* getTypeString() const
    {
        return getAttributeTypeName(getType());
    }

private:
    std::string m_name;
    u8 m_tag;
};

}  // namespace tessel::io
