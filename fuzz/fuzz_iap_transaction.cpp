// Hostile purchase texts from the store and its back end, read into every
// purchase record: transactions as the purchase manager reads them, product
// lists, billing methods and results; what reads is written back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "iap/BillingMethodArray.h"
#include "iap/PlatformBillingMethod.h"
#include "iap/PlatformTransactionInfo.h"
#include "iap/Result.h"
#include "iap/StoreItemLegacyArray.h"
#include "iap/StoreTransactionInfo.h"
#include "iap/TransactionInfoLegacy.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"

namespace {

volatile size_t sPurchaseSink = 0;

template <typename Record>
void ReadAndWrite(const zkwebtools::JsonReader& reader)
{
    Record record;
    if (record.read(reader) == 0) {
        zkwebtools::JsonWriter writer;
        record.write(writer);
        sPurchaseSink = sPurchaseSink + writer.ToString().size();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const zkwebtools::JsonReader reader(text);
    ReadAndWrite<iap::TransactionInfoLegacy>(reader);
    ReadAndWrite<iap::StoreTransactionInfo>(reader);
    ReadAndWrite<iap::PlatformTransactionInfo>(reader);
    ReadAndWrite<iap::PlatformBillingMethod>(reader);
    ReadAndWrite<iap::Result>(reader);
    iap::StoreItemLegacyArray products;
    if (products.ReadText(text) == 0) {
        zkwebtools::JsonWriter writer;
        products.write(writer);
        sPurchaseSink = sPurchaseSink + writer.ToString().size();
    }
    iap::BillingMethodArray methods;
    sPurchaseSink = sPurchaseSink + static_cast<size_t>(methods.ReadText(text)) + methods.size();
    return 0;
}
