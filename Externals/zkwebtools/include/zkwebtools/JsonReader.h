#pragma once

#include <json/value.h>

#include <concepts>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <type_traits>

#include "zkwebtools/ExtendedFields.h"
#include "zkwebtools/JsonVariant.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/ValidatedFields.h"

namespace zkwebtools {

class JsonReader;

// A named variable for `reader >> ByName(name, variable)`: the member is
// read as the variable's type.
template <typename T>
struct ByName {
    ByName(const char* name, T& value) : name(name), value(&value) {}
    const char* name;
    T* value;
};

// Copies the members of the reader's object into `out` (an ExtendedFields or
// a map of name to JsonVariant), except those named in [first, last).
template <typename Out>
struct ExcludeItems {
    ExcludeItems(const char* const* first, const char* const* last, Out& out) : first(first), last(last), out(&out) {}
    const char* const* first;
    const char* const* last;
    Out* out;
};

// An object that reads itself from a reader: `int32_t Read(const JsonReader&)`.
template <typename T>
concept JsonReadable = requires(T& object, const JsonReader& reader)
{
    {
        object.Read(reader)
        } -> std::convertible_to<int32_t>;
};

// A record or list of the purchase client (`read`) or of the offline store
// (`Parse`), read from the member a JsonReader::ByName names.
template <typename T>
concept JsonRecord = requires(T& object, const JsonReader& reader)
{
    {
        object.read(reader)
        } -> std::convertible_to<int32_t>;
}
|| requires(T& object, const JsonReader& reader)
{
    {
        object.Parse(reader)
        } -> std::convertible_to<int32_t>;
};

// A parsed JSON document, or any value taken from one, handing out typed
// values. Results are the library's codes: 0; 0x80000003 when the value is
// null (or, where an object is needed, not one); 0x80000002 for a value of
// the wrong kind or outside the output's range, a missing member or text
// that does not parse.
class JsonReader {
public:
    // A member by key for the records' reads: the key (copied) and the
    // target, a plain text, integer, real or flag, a validated field or a
    // record. Unlike the plain zkwebtools::ByName, a missing member is
    // 0x80000002 and a member of an optional field that is absent or null
    // leaves the field unset with 0.
    template <typename T>
    struct ByName {
        ByName(std::string key, T& target) : key(std::move(key)), target(&target) {}
        std::string key;
        T* target;
    };
    // An element of an array into a text: 0x80000003 when the value is not
    // an array or the element is null, 0x80000002 past the end or for an
    // element that is not a string.
    struct ByIndex {
        ByIndex(int32_t index, std::string& target) : index(index), target(&target) {}
        int32_t index;
        std::string* target;
    };

    JsonReader() = default;
    // Parses; the result is not reported (a failure leaves what the JSON
    // library kept: null when the first token is already wrong).
    explicit JsonReader(const std::string& text);
    explicit JsonReader(const char* text);
    explicit JsonReader(Json::Value value);

    int32_t Parse(const std::string& text);
    int32_t Parse(const char* text);
    // Parses `length` bytes of `text` into `value` (comments allowed).
    static int32_t Parse(Json::Value& value, const char* text, size_t length);

    bool IsNotNull() const { return !mValue->isNull(); }
    // Null or an object / null or an array.
    bool IsObject() const { return mValue->isNull() || mValue->isObject(); }
    bool IsArray() const { return mValue->isNull() || mValue->isArray(); }
    // Elements of an array, members of an object, else 0.
    uint32_t Size() const;

    // Copies; a null value when there is no such member or element.
    JsonReader GetMember(const char* name) const;
    JsonReader GetElement(uint32_t index) const;

    int32_t GetInt(int32_t& out) const;
    int32_t GetUInt(uint32_t& out) const;
    int32_t GetInt(int64_t& out) const;
    int32_t GetUInt(uint64_t& out) const;
    // Integers too.
    int32_t GetDouble(double& out) const;
    int32_t GetBool(bool& out) const;
    int32_t GetString(std::string& out) const;
    int32_t GetMemberString(const char* name, std::string& out) const;
    int32_t GetVariant(JsonVariant& out) const;

    template <JsonReadable T>
    int32_t ReadObject(T& object) const
    {
        return mValue->isNull() ? kResultInvalidState : static_cast<int32_t>(object.Read(*this));
    }

    template <typename T>
    int32_t operator>>(const zkwebtools::ByName<T>& named) const
    {
        const JsonReader member = GetMember(named.name);
        T& out = *named.value;
        if constexpr (std::is_same_v<T, bool>) {
            return member.GetBool(out);
        } else if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, int64_t>) {
            return member.GetInt(out);
        } else if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, uint64_t>) {
            return member.GetUInt(out);
        } else if constexpr (std::is_same_v<T, double>) {
            return member.GetDouble(out);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return member.GetString(out);
        } else if constexpr (std::is_same_v<T, JsonVariant>) {
            return member.GetVariant(out);
        } else if constexpr (std::is_same_v<T, JsonReader>) {
            out = member;
            return member.IsNotNull() ? kResultOk : kResultInvalidState;
        } else {
            return member.ReadObject(out);
        }
    }
    template <JsonReadable T>
    int32_t operator>>(T& object) const
    {
        return ReadObject(object);
    }
    // A record held in a list ("(*it) >> item"): 0x80000003 for a null
    // element, else the record's own result.
    template <JsonRecord T>
    int32_t operator>>(T& record) const
    {
        return mValue->isNull() ? kResultInvalidState : ReadRecord(record, *this);
    }
    template <typename T>
    int32_t operator>>(const ByName<T>& named) const
    {
        const Json::Value* member = FindMember(named.key);
        if constexpr (ValidatedField<T>) {
            if constexpr (T::kOptional) {
                if (member == nullptr || member->isNull()) {
                    return kResultOk;
                }
            }
            typename T::ValueType value{};
            const int32_t result = member != nullptr ? Convert(*member, value) : MissingMemberResult();
            if (result == kResultOk) {
                named.target->Set(value);
            }
            return result;
        } else {
            if constexpr (JsonRecord<T>) {
                if (member == nullptr) {
                    return MissingMemberResult();
                }
                return member->isNull() ? kResultInvalidState : ReadRecord(*named.target, Part(*member));
            } else {
                return member != nullptr ? Convert(*member, *named.target) : MissingMemberResult();
            }
        }
    }
    int32_t operator>>(const ByIndex& indexed) const;
    int32_t operator>>(const ExcludeItems<ExtendedFields>& items) const;
    int32_t operator>>(const ExcludeItems<std::map<std::string, JsonVariant>>& items) const;
    // Every member, none excluded.
    int32_t operator>>(ExtendedFields& fields) const;

    // Iteration over the members or elements in the JSON library's order.
    class Iterator {
    public:
        Iterator& operator++()
        {
            ++mAt;
            return *this;
        }
        bool operator==(const Iterator& other) const { return mAt == other.mAt; }
        bool operator!=(const Iterator& other) const { return mAt != other.mAt; }
        JsonReader operator*() const { return mOwner->Part(*mAt); }
        // -1 for an object member.
        int32_t Index() const;
        std::string Name() const { return mAt.name(); }

    private:
        friend class JsonReader;
        Iterator(const JsonReader* owner, Json::Value::const_iterator at) : mOwner(owner), mAt(at) {}
        const JsonReader* mOwner;
        Json::Value::const_iterator mAt;
    };
    // The reader must outlive its iterators.
    Iterator begin() const { return Iterator(this, mValue->begin()); }
    Iterator end() const { return Iterator(this, mValue->end()); }

    const Json::Value& GetValue() const { return *mValue; }

private:
    int32_t ParseDocument(const char* text, size_t length);
    // A reader of a value inside this reader's document, sharing it.
    JsonReader Part(const Json::Value& value) const;

    // The member of the key in the held object; null when there is none or
    // the value is no object.
    const Json::Value* FindMember(const std::string& key) const;
    // 0x80000003 for a null or non-object value, else 0x80000002.
    int32_t MissingMemberResult() const;

    // One JSON value into a target of the kind: 0x80000003 for null,
    // 0x80000002 for another kind; the target is written only on success.
    static int32_t Convert(const Json::Value& value, std::string& out);
    static int32_t Convert(const Json::Value& value, int32_t& out);
    static int32_t Convert(const Json::Value& value, uint32_t& out);
    static int32_t Convert(const Json::Value& value, int64_t& out);
    static int32_t Convert(const Json::Value& value, uint64_t& out);
    static int32_t Convert(const Json::Value& value, double& out);
    static int32_t Convert(const Json::Value& value, bool& out);
    template <JsonRecord T>
    static int32_t ReadRecord(T& record, const JsonReader& reader)
    {
        if constexpr (requires { record.read(reader); }) {
            return static_cast<int32_t>(record.read(reader));
        } else {
            return static_cast<int32_t>(record.Parse(reader));
        }
    }

    template <typename Store>
    int32_t Extract(const char* const* first, const char* const* last, bool checkNames, Store store) const;

    // The document the reader was parsed or built from, shared by every
    // reader taken from it (copies, members, elements): no reader changes a
    // document once made, so handing out a part copies nothing. Parsing
    // again makes a new document.
    std::shared_ptr<const Json::Value> mDocument;
    const Json::Value* mValue = &Json::Value::nullSingleton();
};

}  // namespace zkwebtools
