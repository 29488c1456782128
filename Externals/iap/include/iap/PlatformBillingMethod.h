#pragma once

#include <cstdint>

#include "iap/BillingMethod.h"
#include "iap/RecordFields.h"

namespace iap {

// A billing method of the simulated platform billing service: the base
// members plus the platform's content id and its replaced one.
class PlatformBillingMethod : public BillingMethod {
public:
    // Any failure of the base read, an unacceptable value included, is
    // logged as "BillingMethod::read(reader)" and resets the record.
    int32_t read(const zkwebtools::JsonReader& reader) override;
    int32_t write(zkwebtools::JsonWriter& writer) const override;
    void Reset() override;
    ~PlatformBillingMethod() override;

    RequiredText m_content_id;
    OptionalText m_replaced_content_id;
};

}  // namespace iap
