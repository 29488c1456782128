/*
 * Builds a JSON tree through writers that point at a value, either their own mValue or a member
 * inside another writer's tree. Setters replace the value pointed at, and the Insert family
 * converts into a temporary writer first and lets Put move the result in. A writer returned by
 * Member owns nothing of the tree it writes to, so the parent must outlive it and must not have
 * its value replaced meanwhile.
 */
#include "zkwebtools/JsonWriter.h"

#include <charconv>
#include <cstring>

#include "JsonText.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/Result.h"

namespace zkwebtools {

namespace {

// The whole text as one number of type T ("C" notation whatever the locale).
template <typename T>
bool ParseNumber(const std::string& text, T& out)
{
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, out);
    // The parse must reach the end of the text: "12" passes, while "12a" stops at the letter and
    // fails, as do a leading space and a plus sign.
    return error == std::errc() && at == end && !text.empty();
}

}  // namespace

JsonWriter::JsonWriter() : mTarget(&mValue) {}

// A copy of a writer on its own value must point at its own mValue, or it would write into the
// original. A copy of a member writer keeps pointing at the same member.
JsonWriter::JsonWriter(const JsonWriter& other)
    : mValue(other.mValue), mTarget(other.mTarget == &other.mValue ? &mValue : other.mTarget)
{
}

JsonWriter& JsonWriter::operator=(const JsonWriter& other)
{
    if (this != &other) {
        mValue = other.mValue;
        mTarget = other.mTarget == &other.mValue ? &mValue : other.mTarget;
    }
    return *this;
}

JsonWriter::~JsonWriter() = default;

int32_t JsonWriter::SetInt(int64_t value)
{
    *mTarget = Json::Value(static_cast<Json::Int64>(value));
    return kResultOk;
}

int32_t JsonWriter::SetUInt(uint64_t value)
{
    *mTarget = Json::Value(static_cast<Json::UInt64>(value));
    return kResultOk;
}

int32_t JsonWriter::SetDouble(double value)
{
    *mTarget = Json::Value(value);
    return kResultOk;
}

int32_t JsonWriter::SetBool(bool value)
{
    *mTarget = Json::Value(value);
    return kResultOk;
}

int32_t JsonWriter::SetString(const std::string& value)
{
    *mTarget = Json::Value(value);
    return kResultOk;
}

int32_t JsonWriter::SetString(const char* value)
{
    // Null is refused and the old value stays.
    if (value == nullptr) {
        return kResultInvalidArgument;
    }
    *mTarget = Json::Value(value);
    return kResultOk;
}

int32_t JsonWriter::SetValue(const Json::Value& value)
{
    *mTarget = value;
    return kResultOk;
}

int32_t JsonWriter::SetFromText(const std::string& text)
{
    // Parsed aside, so a syntax error leaves the target as it was.
    Json::Value parsed;
    const int32_t result = JsonReader::Parse(parsed, text.data(), text.size());
    if (result == kResultOk) {
        *mTarget = std::move(parsed);
    }
    return result;
}

int32_t JsonWriter::SetFromText(const char* text)
{
    if (text == nullptr) {
        return kResultInvalidArgument;
    }
    return SetFromText(std::string(text));
}

// Turns the text back into a value of its kind. A real that JsonReader stored as "3.14" comes back
// as 3.14, without the decimals dropped there.
int32_t JsonWriter::SetFromVariant(const JsonVariant& variant)
{
    switch (variant.kind) {
    case JsonVariant::kNone:
        return kResultInvalidArgument;
    case JsonVariant::kInt: {
        int64_t value = 0;
        return ParseNumber(variant.text, value) ? SetInt(value) : kResultInvalidArgument;
    }
    case JsonVariant::kUInt: {
        uint64_t value = 0;
        // A minus sign fails here, as the parse into an unsigned type does not accept one.
        return ParseNumber(variant.text, value) ? SetUInt(value) : kResultInvalidArgument;
    }
    case JsonVariant::kReal: {
        double value = 0;
        return ParseNumber(variant.text, value) ? SetDouble(value) : kResultInvalidArgument;
    }
    case JsonVariant::kBool:
        if (variant.text == "true" || variant.text == "false") {
            return SetBool(variant.text == "true");
        }
        return kResultInvalidArgument;
    case JsonVariant::kString:
        return SetString(variant.text);
    case JsonVariant::kOther:
        // The line feed that ends compact text is whitespace to the parser.
        return SetFromText(variant.text);
    default:
        return kResultOk;
    }
}

void JsonWriter::MakeObject()
{
    // Null is left alone because the library makes it an object on the first access by name. An
    // array or scalar is replaced, and its content is lost.
    if (!mTarget->isNull() && !mTarget->isObject()) {
        *mTarget = Json::Value(Json::objectValue);
    }
}

JsonWriter JsonWriter::Member(const char* name)
{
    JsonWriter member;
    if (name != nullptr) {
        MakeObject();
        // Access by name creates a missing member as null, so calling Member alone already adds
        // the key.
        member.mTarget = &(*mTarget)[name];
    }
    // For a null name this writer still points at its own value, and what is written to it does
    // not reach the tree.
    return member;
}

// Stores the temporary only after a successful conversion, so a failed insert neither adds the key
// nor changes an existing one. The caller's conversion runs while the arguments are evaluated, and
// the reference lets Put see its outcome.
int32_t JsonWriter::Put(const std::string& name, JsonWriter& temporary, int32_t result)
{
    if (result == kResultOk) {
        (*mTarget)[name] = std::move(temporary.mValue);
    }
    return result;
}

int32_t JsonWriter::Insert(const std::string& name, const std::string& value)
{
    // Runs before the conversion, so even a failed insert turns an array or scalar target into an
    // empty object.
    MakeObject();
    JsonWriter temporary;
    return Put(name, temporary, temporary.SetString(value));
}

int32_t JsonWriter::Insert(const std::string& name, const char* value)
{
    MakeObject();
    JsonWriter temporary;
    return Put(name, temporary, temporary.SetString(value));
}

int32_t JsonWriter::Insert(const std::string& name, const char* const* value)
{
    // Null at either level ends up as a null string, which SetString refuses.
    return Insert(name, value != nullptr ? *value : nullptr);
}

int32_t JsonWriter::Insert(const std::string& name, double value)
{
    MakeObject();
    JsonWriter temporary;
    return Put(name, temporary, temporary.SetDouble(value));
}

int32_t JsonWriter::Insert(const std::string& name, bool value)
{
    MakeObject();
    JsonWriter temporary;
    return Put(name, temporary, temporary.SetBool(value));
}

int32_t JsonWriter::Insert(const std::string& name, const JsonVariant& value)
{
    MakeObject();
    JsonWriter temporary;
    return Put(name, temporary, temporary.SetFromVariant(value));
}

int32_t JsonWriter::InsertInteger(const std::string& name, int64_t value)
{
    MakeObject();
    JsonWriter temporary;
    return Put(name, temporary, temporary.SetInt(value));
}

int32_t JsonWriter::InsertUnsigned(const std::string& name, uint64_t value)
{
    MakeObject();
    JsonWriter temporary;
    return Put(name, temporary, temporary.SetUInt(value));
}

// The text is parsed, so "5" inserts the number 5, where Insert would store a string.
int32_t JsonWriter::InsertJson(const std::string& name, const std::string& text)
{
    MakeObject();
    JsonWriter temporary;
    return Put(name, temporary, temporary.SetFromText(text));
}

// Fields must hold JSON text, as JsonReader extracts them. The first one that fails to parse ends
// the loop, and those inserted before it stay.
int32_t JsonWriter::operator<<(const ExtendedFields& fields)
{
    for (const ExtendedFields::Field& field : fields) {
        const int32_t result = InsertJson(field.first, field.second);
        if (result != kResultOk) {
            return result;
        }
    }
    return kResultOk;
}

int32_t JsonWriter::operator<<(const std::map<std::string, JsonVariant>& variants)
{
    for (const auto& [name, variant] : variants) {
        const int32_t result = Insert(name, variant);
        if (result != kResultOk) {
            return result;
        }
    }
    return kResultOk;
}

void JsonWriter::SetObject()
{
    *mTarget = Json::Value(Json::objectValue);
}

void JsonWriter::SetArray()
{
    *mTarget = Json::Value(Json::arrayValue);
}

int32_t JsonWriter::Append(const JsonWriter& element)
{
    // Null needs no replacement, since the library's append makes it an array.
    if (!mTarget->isNull() && !mTarget->isArray()) {
        SetArray();
    }
    // A copy first: the element may be this writer's own target.
    Json::Value value = *element.mTarget;
    mTarget->append(std::move(value));
    return kResultOk;
}

bool JsonWriter::IsObject() const
{
    // Null counts as an object and as an array, because a fresh writer can still become either.
    return mTarget->isNull() || mTarget->isObject();
}

bool JsonWriter::IsArray() const
{
    return mTarget->isNull() || mTarget->isArray();
}

std::string JsonWriter::ToString() const
{
    // A writer that was never set gives "null" and a line feed.
    return CompactJson(*mTarget);
}

int32_t JsonWriter::ToString(std::string& out) const
{
    out = CompactJson(*mTarget);
    return kResultOk;
}

}  // namespace zkwebtools
