/*
 * Keeps named, typed attributes in groups behind the IAttributes interface. One group at a time is
 * current and names are resolved there, so beginGroup, enterGroup and endGroup decide what the
 * calls after them refer to. The value kinds share a pattern of add, set and get, the last two by
 * index or by name. A macro declares the kinds that fit the pattern exactly; strings, binaries,
 * arrays, enums, textures and lights are written out because their parameters differ.
 */
#pragma once

#include <memory>

#include "tessel/io/IAttributes.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::io {

class CAttributeGroup;

// The container of attributes; lookups by name work on the current group
// and answer its first attribute of the name (see CAttributeGroup).
// Used by one thread at a time.
class CAttributes : public IAttributes {
public:
    // Holds a reference to `driver` (may be null) and hands it to the texture
    // and light attributes it creates.
    explicit CAttributes(video::IVideoDriver* driver = nullptr);
    // Has to be defined where CAttributeGroup is a complete type: the unique_ptr member deletes
    // the group, and this header only forward-declares it.
    ~CAttributes() override;

    // A member-wise copy could not work: m_root has a single owner, and a copied m_current would
    // still point into the other container's groups.
    CAttributes(const CAttributes&) = delete;
    CAttributes& operator=(const CAttributes&) = delete;

    s32 getAttributeCount() const override;
    const char* getAttributeName(s32 index) const override;
    E_ATTRIBUTE_TYPE getAttributeType(s32 index) const override;
    E_ATTRIBUTE_TYPE getAttributeType(const char* name) const override;
    const wchar_t* getAttributeTypeString(s32 index) const override;
    const wchar_t* getAttributeTypeString(const char* name) const override;
    bool existsAttribute(const char* name) const override;
    s32 findAttribute(const char* name) const override;
    IAttribute* getAttribute(s32 index) const override;
    void clear() override;

    void beginGroup(s32 number) override;
    void beginGroup(const char* name, s32 number) override;
    void beginGroup(const char* name) override;
    void endGroup() override;
    s32 getGroupCount() const override;
    bool enterGroup(s32 index) override;
    const char* getGroupName() const override;

// Declares six members for one entry of the value list. An entry with Name Foo and Type T gives
// two addFoo (from a value and from wide text), two setFoo and two getFoo returning T. Class,
// Default and Start are not used here, but the list passes them, so the macro has to accept them.
#define TESSEL_ATTRIBUTES_OVERRIDE(Name, Type, Param, Class, Default, Start)    \
    void add##Name(const char* name, Param value, u8 tag = 0) override;         \
    void add##Name(const char* name, const wchar_t* text, u8 tag = 0) override; \
    void set##Name(s32 index, Param value) override;                            \
    void set##Name(const char* name, Param value) override;                     \
    Type get##Name(s32 index) const override;                                   \
    Type get##Name(const char* name) const override;
    TESSEL_ATTRIBUTES_VALUE_TYPES(TESSEL_ATTRIBUTES_OVERRIDE)
#undef TESSEL_ATTRIBUTES_OVERRIDE

    void addString(const char* name, const char* value, u8 tag = 0) override;
    // A default argument is taken from the static type of the object, so the default tag must
    // equal the one in IAttributes, or the same call would differ through the interface.
    void addStringW(const char* name, const wchar_t* value, u8 tag = 0) override;
    void setString(s32 index, const char* value) override;
    void setString(const char* name, const char* value) override;
    void setStringW(s32 index, const wchar_t* value) override;
    void setStringW(const char* name, const wchar_t* value) override;
    std::string getString(s32 index) const override;
    std::string getString(const char* name) const override;
    void getString(const char* name, char* buffer, std::size_t capacity) const override;
    std::wstring getStringW(s32 index) const override;
    std::wstring getStringW(const char* name) const override;
    void getStringW(const char* name, wchar_t* buffer, std::size_t capacity) const override;

    void addBinary(const char* name, const void* data, s32 count, u8 tag = 0) override;
    // Chosen when only a name and wide text are passed; the overload above needs a count.
    void addBinary(const char* name, const wchar_t* text, u8 tag = 0) override;
    void setBinary(s32 index, const void* data, s32 count) override;
    void setBinary(const char* name, const void* data, s32 count) override;
    void getBinary(s32 index, void* buffer, s32 maxCount) const override;
    void getBinary(const char* name, void* buffer, s32 maxCount) const override;

    void addArray(const char* name, const std::vector<std::wstring>& items, u8 tag = 0) override;
    void setArray(s32 index, const std::vector<std::wstring>& items) override;
    void setArray(const char* name, const std::vector<std::wstring>& items) override;
    // Returned by value, so editing the result leaves the attribute unchanged until setArray is
    // called.
    std::vector<std::wstring> getArray(s32 index) const override;
    std::vector<std::wstring> getArray(const char* name) const override;

    void addEnum(const char* name, const char* literal, const char* const* literals, u8 tag = 0) override;
    // Takes the position in place of the literal: with GUICurrentOrderingNames, position 1 stands
    // for "ascending".
    void addEnum(const char* name, s32 position, const char* const* literals, u8 tag = 0) override;
    void setEnum(s32 index, const char* literal, const char* const* literals) override;
    void setEnum(const char* name, const char* literal, const char* const* literals) override;
    // CEnumAttribute answers with a pointer into its own string, so copy the text before the
    // attribute is changed or removed.
    const char* getEnum(s32 index) const override;
    const char* getEnum(const char* name) const override;
    s32 getEnumIndex(s32 index, const char* const* literals) const override;
    s32 getEnumIndex(const char* name, const char* const* literals) const override;
    void getEnumLiterals(s32 index, std::vector<std::string>& literals) const override;
    void getEnumLiterals(const char* name, std::vector<std::string>& literals) const override;

    void addTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& texture, u8 tag = 0) override;
    // A bare nullptr selects this overload, not the texture one; pass an empty intrusive_ptr to
    // mean no texture.
    void addTexture(const char* name, const wchar_t* text, u8 tag = 0) override;
    void setTexture(s32 index, const boost::intrusive_ptr<video::ITexture>& texture) override;
    void setTexture(const char* name, const boost::intrusive_ptr<video::ITexture>& texture) override;
    boost::intrusive_ptr<video::ITexture> getTexture(s32 index) const override;
    boost::intrusive_ptr<video::ITexture> getTexture(const char* name) const override;

    void addLight(const char* name, const boost::intrusive_ptr<video::CLight>& light, u8 tag = 0) override;
    void addLight(const char* name, const wchar_t* text, u8 tag = 0) override;
    void setLight(s32 index, const boost::intrusive_ptr<video::CLight>& light) override;
    void setLight(const char* name, const boost::intrusive_ptr<video::CLight>& light) override;
    boost::intrusive_ptr<video::CLight> getLight(s32 index) const override;
    boost::intrusive_ptr<video::CLight> getLight(const char* name) const override;

private:
    // Const covers only the members themselves, so the attribute returned can still be modified.
    IAttribute* find(const char* name) const;
    void append(IAttribute* attribute);
    void removeFirst(const char* name);
    void enter(CAttributeGroup* group);

    std::unique_ptr<CAttributeGroup> m_root;
    // Does not own its group, so it must be moved elsewhere before that group is destroyed.
    CAttributeGroup* m_current;
    // A plain pointer counts nothing by itself; the reference has to be taken and released
    // explicitly.
    video::IVideoDriver* m_driver;
};

}  // namespace tessel::io
