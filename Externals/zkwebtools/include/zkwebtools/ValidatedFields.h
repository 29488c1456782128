#pragma once

#include <concepts>
#include <cstdint>
#include <string>

namespace zkwebtools {

// The scalar members of the purchase and offline-store records: a value that
// remembers whether it was ever set and whether its check accepts it.
// Reading a field never applies the check; the record asks IsValid itself.

// Text: not empty.
struct NonEmptyCheck {
    bool operator()(const std::string& value) const { return !value.empty(); }
};

// Numbers: above zero. A real is truncated toward zero to 32 bits first, so
// 0.5 fails and 1.99 passes (the offline store's prices depend on it).
struct PositiveCheck {
    bool operator()(int32_t value) const { return value > 0; }
    bool operator()(double value) const;
};

// Prices of the purchase client: above 0.0 compared as a real, 0.5 passing.
struct PositiveRealCheck {
    bool operator()(double value) const { return value > 0.0; }
};

// Log texts of field values: text unchanged, integers in decimal, reals in
// fixed notation with two decimals ("C" form whatever the locale).
std::string FieldText(const std::string& value);
std::string FieldText(int32_t value);
std::string FieldText(double value);

// What both wrappers share: a new or reset field is unset with an empty
// text or a zero value; copies carry the value and the set flag.
template <typename T, typename Check>
class FieldValue {
public:
    using ValueType = T;

    bool IsSet() const { return mSet; }
    void Set(const T& value)
    {
        mValue = value;
        mSet = true;
    }
    void Reset()
    {
        mValue = T();
        mSet = false;
    }
    const T& Get() const { return mValue; }
    // Whether the check accepts the value, set or not.
    bool Accepts() const { return mCheck(mValue); }
    std::string ToText() const { return FieldText(mValue); }

private:
    T mValue{};
    [[no_unique_address]] Check mCheck{};
    bool mSet = false;
};

// Valid when set and accepted.
template <typename T, typename Check>
class RequiredField : public FieldValue<T, Check> {
public:
    static constexpr bool kOptional = false;
    bool IsValid() const { return this->IsSet() && this->Accepts(); }
};

// Valid when unset, or when accepted. Reading one from a member that is
// absent or null succeeds and leaves it unset.
template <typename T, typename Check>
class OptionalField : public FieldValue<T, Check> {
public:
    static constexpr bool kOptional = true;
    bool IsValid() const { return !this->IsSet() || this->Accepts(); }
};

// Either wrapper, as the JSON reader and writer tell them from other targets.
template <typename F>
concept ValidatedField = requires(F& field, const typename F::ValueType& value)
{
    typename F::ValueType;
    {
        F::kOptional
        } -> std::convertible_to<bool>;
    field.Set(value);
    {
        field.IsSet()
        } -> std::convertible_to<bool>;
};

}  // namespace zkwebtools
