// Hostile transaction texts from the purchase store, read into transaction
// records as the purchase manager reads them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "iap/TransactionInfoLegacy.h"

namespace {

volatile int32_t sTransactionSink = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    iap::TransactionInfoLegacy record;
    sTransactionSink = record.Read(std::string(reinterpret_cast<const char*>(data), size));
    const iap::TransactionInfoLegacy copy = record;
    sTransactionSink = copy.GetStatus() + static_cast<int32_t>(copy.GetExtendedFields().size());
    return 0;
}
