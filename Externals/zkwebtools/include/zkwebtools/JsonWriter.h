#pragma once

#include <json/value.h>

#include <cstdint>
#include <map>
#include <string>
#include <type_traits>

#include "zkwebtools/ExtendedFields.h"
#include "zkwebtools/JsonVariant.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/ValidatedFields.h"

namespace zkwebtools {

class JsonWriter;

// A record or list that writes itself: the purchase client's `write`, the
// offline store's `Serialize`.
template <typename T>
concept JsonWritable = requires(const T& object, JsonWriter& writer)
{
    {
        object.write(writer)
        } -> std::convertible_to<int32_t>;
}
|| requires(const T& object, JsonWriter& writer)
{
    {
        object.Serialize(writer)
        } -> std::convertible_to<int32_t>;
};

// Builds a JSON document member by member. Every operation acts on the
// target: the writer's own value, or, for a writer made by Member, a member
// inside another writer's value (that writer must outlive it). Results are
// the library's codes: 0, or 0x80000002 for an absent C string or text that
// does not parse.
class JsonWriter {
public:
    // A named value for `writer << ByName(name, value)`; holds a pointer to
    // the caller's value (a string, a C string, a pointer to a C string, a
    // real or an integer), which must live until the insertion.
    template <typename T>
    struct ByName {
        ByName(std::string name, const T& value) : name(std::move(name)), value(&value) {}
        std::string name;
        const T* value;
    };

    JsonWriter();
    JsonWriter(const JsonWriter& other);
    JsonWriter& operator=(const JsonWriter& other);
    ~JsonWriter();

    int32_t SetInt(int64_t value);
    int32_t SetUInt(uint64_t value);
    int32_t SetDouble(double value);
    int32_t SetBool(bool value);
    int32_t SetString(const std::string& value);
    int32_t SetString(const char* value);
    int32_t SetValue(const Json::Value& value);
    int32_t SetFromText(const std::string& text);
    int32_t SetFromText(const char* text);
    // Kind 0 and text that is not of its kind give 0x80000002; a kind this
    // layer does not know sets nothing and answers 0.
    int32_t SetFromVariant(const JsonVariant& variant);

    // A writer whose target is target[name] (created as null); the target is
    // first made an object. Without a name, a writer of its own null value.
    JsonWriter Member(const char* name);

    // target[name] := value, the target first made an object (an array or a
    // scalar there is lost); on failure nothing is inserted.
    int32_t Insert(const std::string& name, const std::string& value);
    int32_t Insert(const std::string& name, const char* value);
    int32_t Insert(const std::string& name, const char* const* value);
    int32_t Insert(const std::string& name, double value);
    int32_t Insert(const std::string& name, bool value);
    int32_t Insert(const std::string& name, const JsonVariant& value);
    template <typename Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
    int32_t Insert(const std::string& name, Integer value)
    {
        if constexpr (std::is_same_v<Integer, bool>) {
            return Insert(name, static_cast<bool>(value));
        } else if constexpr (std::is_signed_v<Integer>) {
            return InsertInteger(name, static_cast<int64_t>(value));
        } else {
            return InsertUnsigned(name, static_cast<uint64_t>(value));
        }
    }
    // The member's value parsed from JSON text.
    int32_t InsertJson(const std::string& name, const std::string& text);

    // A validated field is written only when set (0x80000002 and no member
    // otherwise; its check is not consulted). A record or list writes itself
    // into a fresh writer whose value (null when it wrote nothing, as an
    // empty list does) becomes the member; on its failure nothing is written.
    template <typename T>
    int32_t operator<<(const ByName<T>& named)
    {
        if constexpr (std::is_array_v<T>) {
            return Insert(named.name, static_cast<const char*>(*named.value));
        } else if constexpr (ValidatedField<T>) {
            return named.value->IsSet() ? Insert(named.name, named.value->Get()) : kResultInvalidArgument;
        } else if constexpr (JsonWritable<T>) {
            MakeObject();
            JsonWriter temporary;
            return Put(named.name, temporary, WriteRecord(*named.value, temporary));
        } else {
            return Insert(named.name, *named.value);
        }
    }
    // Every pair's text as JSON under its name, in list order; the first
    // failure ends the walk (the pairs before it stay inserted).
    int32_t operator<<(const ExtendedFields& fields);
    // Every variant under its name, in name order; the first failure ends it.
    int32_t operator<<(const std::map<std::string, JsonVariant>& variants);

    // The target becomes an empty object / an empty array.
    void SetObject();
    void SetArray();
    // Appends the other writer's target to the target, which is first made
    // an array when it is neither null nor one.
    int32_t Append(const JsonWriter& element);

    // The target is null or an object / null or an array.
    bool IsObject() const;
    bool IsArray() const;

    // Compact text of the target, a line feed at the end.
    std::string ToString() const;
    int32_t ToString(std::string& out) const;

    const Json::Value& GetValue() const { return *mTarget; }

private:
    template <JsonWritable T>
    static int32_t WriteRecord(const T& record, JsonWriter& writer)
    {
        if constexpr (requires { record.write(writer); }) {
            return static_cast<int32_t>(record.write(writer));
        } else {
            return static_cast<int32_t>(record.Serialize(writer));
        }
    }

    int32_t InsertInteger(const std::string& name, int64_t value);
    int32_t InsertUnsigned(const std::string& name, uint64_t value);
    // Makes the target an object and moves the temporary's value under
    // `name` when `result` is 0.
    int32_t Put(const std::string& name, JsonWriter& temporary, int32_t result);
    void MakeObject();

    Json::Value mValue;
    Json::Value* mTarget;
};

}  // namespace zkwebtools
