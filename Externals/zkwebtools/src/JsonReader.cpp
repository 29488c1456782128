/*
 * Parses JSON text into a shared document and reads typed values out of it. A reader holds shared
 * ownership of the document and a plain pointer to one value inside it, so a part taken from it
 * stays valid after the parent is gone or parses anew. The getters and the indexed operator go
 * through the Convert overloads, which write their output only on success. The remaining operators
 * walk an object's members through Extract.
 */
#include "zkwebtools/JsonReader.h"

#include <json/reader.h>

#include <charconv>
#include <cstring>
#include <limits>
#include <memory>

#include "JsonText.h"

namespace zkwebtools {

namespace {

// Looks at the stored type because the library's isInt64 and isUInt64 also accept a real with a
// whole value: 5.0 is not an integer here.
bool IsInteger(const Json::Value& value)
{
    return value.type() == Json::intValue || value.type() == Json::uintValue;
}

// The value as text of its kind (see JsonVariant).
JsonVariant VariantOf(const Json::Value& value)
{
    JsonVariant variant;
    switch (value.type()) {
    case Json::stringValue:
        variant.kind = JsonVariant::kString;
        variant.text = value.asString();
        break;
    case Json::uintValue:
        variant.kind = JsonVariant::kUInt;
        variant.text = std::to_string(value.asUInt64());
        break;
    case Json::intValue:
        variant.kind = JsonVariant::kInt;
        variant.text = std::to_string(value.asInt64());
        break;
    case Json::realValue: {
        // Fixed notation with 2 decimals, in the "C" form whatever the locale.
        char text[512];
        // The longest finite double needs a sign, 309 digits, the point and 2 decimals, 313
        // characters in all, so the buffer is large enough. 3.14159 becomes "3.14" and 1.5 becomes
        // "1.50".
        const auto [end, error] =
            std::to_chars(text, text + sizeof(text), value.asDouble(), std::chars_format::fixed, 2);
        variant.kind = JsonVariant::kReal;
        variant.text = error == std::errc() ? std::string(text, end) : CompactJson(value);
        break;
    }
    case Json::booleanValue:
        variant.kind = JsonVariant::kBool;
        variant.text = value.asBool() ? "true" : "false";
        break;
    // GetVariant turns null away beforehand, so arrays and objects end up here, as JSON text with
    // its final line feed.
    default:
        variant.kind = JsonVariant::kOther;
        variant.text = CompactJson(value);
        break;
    }
    return variant;
}

}  // namespace

JsonReader::JsonReader(const std::string& text)
{
    Parse(text);
}

JsonReader::JsonReader(const char* text)
{
    Parse(text);
}

int32_t JsonReader::Parse(Json::Value& value, const char* text, size_t length)
{
    if (text == nullptr) {
        return kResultInvalidArgument;
    }
    // The builder's reader allows comments and bounds the nesting depth.
    // Making one costs more than parsing a short answer, and a reader keeps
    // state while it parses, so each thread keeps its own.
    thread_local const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    // The null last argument drops the parser's error text; callers learn only that parsing
    // failed.
    return reader->parse(text, text + length, &value, nullptr) ? kResultOk : kResultInvalidArgument;
}

// The initialiser of mValue reads mDocument, so mDocument must be declared before it in the class.
JsonReader::JsonReader(Json::Value value)
    : mDocument(std::make_shared<const Json::Value>(std::move(value))), mValue(mDocument.get())
{
}

// The value must lie inside mDocument, since sharing that document is what keeps the pointer
// valid.
JsonReader JsonReader::Part(const Json::Value& value) const
{
    JsonReader part;
    part.mDocument = mDocument;
    part.mValue = &value;
    return part;
}

int32_t JsonReader::ParseDocument(const char* text, size_t length)
{
    // Null text leaves the reader on its current document, unlike a syntax error, which replaces
    // it.
    if (text == nullptr) {
        return kResultInvalidArgument;
    }
    // A new document: readers taken from the old one keep theirs. After a
    // syntax error it holds what the JSON library had built.
    auto document = std::make_shared<Json::Value>();
    const int32_t result = Parse(*document, text, length);
    // Taken before the move, which leaves the local pointer empty.
    mValue = document.get();
    mDocument = std::move(document);
    return result;
}

int32_t JsonReader::Parse(const std::string& text)
{
    return ParseDocument(text.data(), text.size());
}

int32_t JsonReader::Parse(const char* text)
{
    // The length 0 only avoids strlen on null; ParseDocument then refuses the null text.
    return ParseDocument(text, text != nullptr ? std::strlen(text) : 0);
}

uint32_t JsonReader::Size() const
{
    return mValue->isArray() || mValue->isObject() ? mValue->size() : 0;
}

// A missing member and a value that is no object give the same default reader. GetMemberString
// tells the two apart.
JsonReader JsonReader::GetMember(const char* name) const
{
    if (name == nullptr || !mValue->isObject()) {
        return JsonReader();
    }
    const Json::Value* member = mValue->find(name, name + std::strlen(name));
    return member != nullptr ? Part(*member) : JsonReader();
}

JsonReader JsonReader::GetElement(uint32_t index) const
{
    if (!mValue->isArray() || index >= mValue->size()) {
        return JsonReader();
    }
    return Part((*mValue)[static_cast<Json::ArrayIndex>(index)]);
}

// The rule of all Convert overloads: null gives kResultInvalidState, a wrong type or a number out
// of range gives kResultInvalidArgument, and the output stays as it was on both.
int32_t JsonReader::Convert(const Json::Value& value, int64_t& out)
{
    if (value.isNull()) {
        return kResultInvalidState;
    }
    if (!IsInteger(value) || !value.isInt64()) {
        return kResultInvalidArgument;
    }
    out = value.asInt64();
    return kResultOk;
}

int32_t JsonReader::Convert(const Json::Value& value, uint64_t& out)
{
    if (value.isNull()) {
        return kResultInvalidState;
    }
    // A signed value passes when it is not negative, so 7 is accepted and -7 refused.
    if (!IsInteger(value) || !value.isUInt64()) {
        return kResultInvalidArgument;
    }
    out = value.asUInt64();
    return kResultOk;
}

int32_t JsonReader::Convert(const Json::Value& value, int32_t& out)
{
    int64_t wide = 0;
    const int32_t result = Convert(value, wide);
    if (result != kResultOk) {
        return result;
    }
    // 3000000000 fits the 64-bit step but exceeds 2147483647, so it is refused instead of being
    // cut down.
    if (wide < std::numeric_limits<int32_t>::min() || wide > std::numeric_limits<int32_t>::max()) {
        return kResultInvalidArgument;
    }
    out = static_cast<int32_t>(wide);
    return kResultOk;
}

int32_t JsonReader::Convert(const Json::Value& value, uint32_t& out)
{
    uint64_t wide = 0;
    const int32_t result = Convert(value, wide);
    if (result != kResultOk) {
        return result;
    }
    // Negative numbers have already failed in the 64-bit overload, so only the upper limit
    // 4294967295 is left to check.
    if (wide > std::numeric_limits<uint32_t>::max()) {
        return kResultInvalidArgument;
    }
    out = static_cast<uint32_t>(wide);
    return kResultOk;
}

int32_t JsonReader::Convert(const Json::Value& value, double& out)
{
    if (value.isNull()) {
        return kResultInvalidState;
    }
    // Integers are accepted as well, so 5 reads as 5.0; beyond 2^53 the conversion may round.
    if (!IsInteger(value) && value.type() != Json::realValue) {
        return kResultInvalidArgument;
    }
    out = value.asDouble();
    return kResultOk;
}

int32_t JsonReader::Convert(const Json::Value& value, bool& out)
{
    if (value.isNull()) {
        return kResultInvalidState;
    }
    if (!value.isBool()) {
        return kResultInvalidArgument;
    }
    out = value.asBool();
    return kResultOk;
}

int32_t JsonReader::Convert(const Json::Value& value, std::string& out)
{
    if (value.isNull()) {
        return kResultInvalidState;
    }
    if (!value.isString()) {
        return kResultInvalidArgument;
    }
    out = value.asString();
    return kResultOk;
}

int32_t JsonReader::GetInt(int64_t& out) const
{
    return Convert(*mValue, out);
}

int32_t JsonReader::GetUInt(uint64_t& out) const
{
    return Convert(*mValue, out);
}

int32_t JsonReader::GetInt(int32_t& out) const
{
    return Convert(*mValue, out);
}

int32_t JsonReader::GetUInt(uint32_t& out) const
{
    return Convert(*mValue, out);
}

int32_t JsonReader::GetDouble(double& out) const
{
    return Convert(*mValue, out);
}

int32_t JsonReader::GetBool(bool& out) const
{
    return Convert(*mValue, out);
}

int32_t JsonReader::GetString(std::string& out) const
{
    return Convert(*mValue, out);
}

const Json::Value* JsonReader::FindMember(const std::string& key) const
{
    return mValue->isObject() ? mValue->find(key.data(), key.data() + key.size()) : nullptr;
}

// Within an object the name is what is wrong; on any other value the reader itself can't have
// members.
int32_t JsonReader::MissingMemberResult() const
{
    return mValue->isObject() ? kResultInvalidArgument : kResultInvalidState;
}

int32_t JsonReader::operator>>(const ByIndex& indexed) const
{
    if (!mValue->isArray()) {
        return kResultInvalidState;
    }
    // The sign is tested before the cast, which would turn -1 into 4294967295.
    if (indexed.index < 0 || static_cast<uint32_t>(indexed.index) >= mValue->size()) {
        return kResultInvalidArgument;
    }
    return Convert((*mValue)[static_cast<Json::ArrayIndex>(indexed.index)], *indexed.target);
}

int32_t JsonReader::GetMemberString(const char* name, std::string& out) const
{
    if (!mValue->isObject()) {
        return kResultInvalidState;
    }
    // Presence is checked here because GetMember hides it: an absent name gives
    // kResultInvalidArgument, while a member that is present but null gives kResultInvalidState
    // from Convert.
    if (name == nullptr || mValue->find(name, name + std::strlen(name)) == nullptr) {
        return kResultInvalidArgument;
    }
    return GetMember(name).GetString(out);
}

int32_t JsonReader::GetVariant(JsonVariant& out) const
{
    if (mValue->isNull()) {
        return kResultInvalidArgument;
    }
    out = VariantOf(*mValue);
    return kResultOk;
}

int32_t JsonReader::Iterator::Index() const
{
    // Object members have a string key and report -1; array elements report their position.
    return mAt.key().isString() ? -1 : static_cast<int32_t>(mAt.index());
}

// Passes each member not named in [first, last) to store, and stops at the first result that is
// not kResultOk. Members stored before that stay in the caller's container. With the single name
// "id", {"id":1,"x":2} passes on only "x".
template <typename Store>
int32_t JsonReader::Extract(const char* const* first, const char* const* last, bool checkNames, Store store) const
{
    if (!mValue->isObject()) {
        return kResultInvalidState;
    }
    if (checkNames) {
        // Names are checked before any member is stored, so a bad list leaves the output
        // untouched. Null as first is refused even for an empty range.
        if (first == nullptr || last < first) {
            return kResultInvalidArgument;
        }
        for (const char* const* name = first; name != last; ++name) {
            if (*name == nullptr) {
                return kResultInvalidArgument;
            }
        }
    }
    for (auto member = mValue->begin(); member != mValue->end(); ++member) {
        const std::string name = member.name();
        bool excluded = false;
        // Without checkNames the loop never runs, so the null pointers of the plain overload are
        // not read.
        for (const char* const* skip = first; checkNames && skip != last && !excluded; ++skip) {
            excluded = name == *skip;
        }
        if (excluded) {
            continue;
        }
        const int32_t result = store(name, *member);
        if (result != kResultOk) {
            return result;
        }
    }
    return kResultOk;
}

int32_t JsonReader::operator>>(const ExcludeItems<ExtendedFields>& items) const
{
    ExtendedFields& out = *items.out;
    return Extract(items.first, items.last, true, [&out](const std::string& name, const Json::Value& value) {
        // Each value is kept as JSON text, so a string keeps its quotes and JsonWriter can parse
        // the field back with its type.
        out.Set(name, CompactJson(value));
        return kResultOk;
    });
}

int32_t JsonReader::operator>>(const ExcludeItems<std::map<std::string, JsonVariant>>& items) const
{
    std::map<std::string, JsonVariant>& out = *items.out;
    return Extract(items.first, items.last, true, [&out](const std::string& name, const Json::Value& value) {
        JsonVariant variant;
        // The temporary reader works on its own copy of the value. A null member makes GetVariant
        // fail and so ends the extraction, unless its name is excluded.
        const int32_t result = JsonReader(value).GetVariant(variant);
        if (result == kResultOk) {
            out[name] = std::move(variant);
        }
        return result;
    });
}

int32_t JsonReader::operator>>(ExtendedFields& fields) const
{
    return Extract(nullptr, nullptr, false, [&fields](const std::string& name, const Json::Value& value) {
        fields.Set(name, CompactJson(value));
        return kResultOk;
    });
}

}  // namespace zkwebtools
