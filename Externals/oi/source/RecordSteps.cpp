/*
 * Formats the failure lines of the three record classes as a hex result code followed by the
 * statement that failed.
 */
#include "RecordSteps.h"

namespace oi::records {

void LogItemPriceFailure(int32_t code, const char* statement)
{
    // The cast gives %x the unsigned value it expects: kResultInvalidArgument prints as 80000002.
    zkwebtools::Log(zkwebtools::kLogMinor, "ItemPrice parse failed [0x%8x] on : %s\n", static_cast<unsigned>(code),
                    statement);
}

void LogBillingMethodFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "BillingMethod parse failed [0x%8x] on : %s\n", static_cast<unsigned>(code),
                    statement);
}

void LogStoreOfflineItemFailure(int32_t code, const char* statement)
{
    zkwebtools::Log(zkwebtools::kLogMinor, "StoreOfflineItem parse failed [0x%8x] on : %s\n",
                    static_cast<unsigned>(code), statement);
}

}  // namespace oi::records
