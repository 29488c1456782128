#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tessel/io/IAttribute.h"

namespace tessel::io {

// A tree of named groups of attributes with a cursor, the current group, on
// which every attribute operation works. Names are compared byte by byte and
// need not be unique: lookups answer the first match in list order.
class IAttributes : public IReferenceCounted {
public:
    virtual s32 getAttributeCount() const = 0;
    // Null when the index is out of range.
    virtual const char* getAttributeName(s32 index) const = 0;
    // EAT_UNKNOWN and "unknown" when there is no such attribute.
    virtual E_ATTRIBUTE_TYPE getAttributeType(s32 index) const = 0;
    virtual E_ATTRIBUTE_TYPE getAttributeType(const char* name) const = 0;
    virtual const wchar_t* getAttributeTypeString(s32 index) const = 0;
    virtual const wchar_t* getAttributeTypeString(const char* name) const = 0;
    virtual bool existsAttribute(const char* name) const = 0;
    // Position of the first attribute with the name, or -1.
    virtual s32 findAttribute(const char* name) const = 0;
    // The attribute itself; null when out of range.
    virtual IAttribute* getAttribute(s32 index) const = 0;
    // Empties the whole tree, not just the current group, and moves the cursor
    // to the root.
    virtual void clear() = 0;

    // Each finds the child group of the current group with the name ("group"
    // and the number, or the name and the number), creating it when there is
    // none, and makes it current.
    virtual void beginGroup(s32 number) = 0;
    virtual void beginGroup(const char* name, s32 number) = 0;
    virtual void beginGroup(const char* name) = 0;
    // Back to the parent; at the root it reports and stays.
    virtual void endGroup() = 0;
    virtual s32 getGroupCount() const = 0;
    // An index out of range reports and leaves the cursor where it is; the
    // answer tells whether the group was entered.
    virtual bool enterGroup(s32 index) = 0;
    // Empty at the root.
    virtual const char* getGroupName() const = 0;

    // Add appends without looking for the name; add from text appends the
    // start value and sets it from the text. Set by index does nothing out of
    // range; set by name converts into the first attribute of the name, or
    // appends a new one. Get answers the missing-attribute result out of
    // range or for a missing name.
#define TESSEL_ATTRIBUTES_DECLARE(Name, Type, Param, Class, Default, Start)        \
    virtual void add##Name(const char* name, Param value, u8 tag = 0) = 0;         \
    virtual void add##Name(const char* name, const wchar_t* text, u8 tag = 0) = 0; \
    virtual void set##Name(s32 index, Param value) = 0;                            \
    virtual void set##Name(const char* name, Param value) = 0;                     \
    virtual Type get##Name(s32 index) const = 0;                                   \
    virtual Type get##Name(const char* name) const = 0;
    TESSEL_ATTRIBUTES_VALUE_TYPES(TESSEL_ATTRIBUTES_DECLARE)
#undef TESSEL_ATTRIBUTES_DECLARE

    // Text. A null text is stored as empty; set by name with a null text
    // removes the first attribute of that name.
    virtual void addString(const char* name, const char* value, u8 tag = 0) = 0;
    virtual void addStringW(const char* name, const wchar_t* value, u8 tag = 0) = 0;
    virtual void setString(s32 index, const char* value) = 0;
    virtual void setString(const char* name, const char* value) = 0;
    virtual void setStringW(s32 index, const wchar_t* value) = 0;
    virtual void setStringW(const char* name, const wchar_t* value) = 0;
    virtual std::string getString(s32 index) const = 0;
    virtual std::string getString(const char* name) const = 0;
    // Copies the text with its terminating zero, cut to `capacity` characters
    // (the zero included); a missing name gives the empty text.
    virtual void getString(const char* name, char* buffer, std::size_t capacity) const = 0;
    virtual std::wstring getStringW(s32 index) const = 0;
    virtual std::wstring getStringW(const char* name) const = 0;
    virtual void getStringW(const char* name, wchar_t* buffer, std::size_t capacity) const = 0;

    // Bytes, kept as hexadecimal text. Reading writes at most `maxCount`
    // bytes and nothing when the attribute is missing.
    virtual void addBinary(const char* name, const void* data, s32 count, u8 tag = 0) = 0;
    virtual void addBinary(const char* name, const wchar_t* text, u8 tag = 0) = 0;
    virtual void setBinary(s32 index, const void* data, s32 count) = 0;
    virtual void setBinary(const char* name, const void* data, s32 count) = 0;
    virtual void getBinary(s32 index, void* buffer, s32 maxCount) const = 0;
    virtual void getBinary(const char* name, void* buffer, s32 maxCount) const = 0;

    virtual void addArray(const char* name, const std::vector<std::wstring>& items, u8 tag = 0) = 0;
    virtual void setArray(s32 index, const std::vector<std::wstring>& items) = 0;
    virtual void setArray(const char* name, const std::vector<std::wstring>& items) = 0;
    virtual std::vector<std::wstring> getArray(s32 index) const = 0;
    virtual std::vector<std::wstring> getArray(const char* name) const = 0;

    // Literal lists are null-terminated, or null.
    virtual void addEnum(const char* name, const char* literal, const char* const* literals, u8 tag = 0) = 0;
    // The literal at `position`, or the empty text outside the list.
    virtual void addEnum(const char* name, s32 position, const char* const* literals, u8 tag = 0) = 0;
    virtual void setEnum(s32 index, const char* literal, const char* const* literals) = 0;
    virtual void setEnum(const char* name, const char* literal, const char* const* literals) = 0;
    virtual const char* getEnum(s32 index) const = 0;
    virtual const char* getEnum(const char* name) const = 0;
    // Position of the attribute's text in `literals`, compared with case; -1
    // when missing, empty or unmatched.
    virtual s32 getEnumIndex(s32 index, const char* const* literals) const = 0;
    virtual s32 getEnumIndex(const char* name, const char* const* literals) const = 0;
    // Replaces `literals` with the attribute's list when it is an enumeration.
    virtual void getEnumLiterals(s32 index, std::vector<std::string>& literals) const = 0;
    virtual void getEnumLiterals(const char* name, std::vector<std::string>& literals) const = 0;

    // Texture attributes name their texture through the container's driver.
    virtual void addTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& texture, u8 tag = 0) = 0;
    // The text "file;name" (or one name for both) is looked up, or loaded,
    // through the driver's texture manager.
    virtual void addTexture(const char* name, const wchar_t* text, u8 tag = 0) = 0;
    virtual void setTexture(s32 index, const boost::intrusive_ptr<video::ITexture>& texture) = 0;
    virtual void setTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& texture) = 0;
    virtual boost::intrusive_ptr<video::ITexture> getTexture(s32 index) const = 0;
    virtual boost::intrusive_ptr<video::ITexture> getTexture(const char* name) const = 0;

    virtual void addLight(const char* name, const boost::intrusive_ptr<video::CLight>& light, u8 tag = 0) = 0;
    // Text does not describe a light: the attribute starts and stays empty.
    virtual void addLight(const char* name, const wchar_t* text, u8 tag = 0) = 0;
    virtual void setLight(s32 index, const boost::intrusive_ptr<video::CLight>& light) = 0;
    virtual void setLight(const char* name, const boost::intrusive_ptr<video::CLight>& light) = 0;
    virtual boost::intrusive_ptr<video::CLight> getLight(s32 index) const = 0;
    virtual boost::intrusive_ptr<video::CLight> getLight(const char* name) const = 0;
};

}  // namespace tessel::io
