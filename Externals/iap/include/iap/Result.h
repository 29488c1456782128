#pragma once

#include <cstdint>

#include "iap/RecordFields.h"

namespace zkwebtools {
class JsonReader;
class JsonWriter;
}  // namespace zkwebtools

namespace iap {

// The outcome of a service request or a command: "iap_error" and the
// optional "iap_error_string". A result never read or filled carries a
// negative code, so it counts as a failure. The services' result records
// derive from it and read and write its members first.
class Result {
public:
    static constexpr int32_t kUnset = static_cast<int32_t>(0x80000000u);

    Result() = default;
    Result(const Result&) = default;
    Result& operator=(const Result&) = default;
    virtual ~Result();

    // "iap_error" (required integer), then "iap_error_string" (optional
    // text); the first failure is logged ("Result parse failed ...") and
    // returned. Nothing is checked or reset.
    virtual int32_t read(const zkwebtools::JsonReader& reader);
    // "iap_error" always, "iap_error_string" when set; 0.
    virtual int32_t write(zkwebtools::JsonWriter& writer) const;

    int32_t m_errorCode = kUnset;
    OptionalText m_errorString;
    // Filled by the e-commerce service from a back end's error answer; not
    // part of the result's JSON.
    OptionalText m_errorMessage;
    OptionalText m_nextTransactionTime;
    OptionalCount m_secondsBeforeNextTransaction;
};

}  // namespace iap
