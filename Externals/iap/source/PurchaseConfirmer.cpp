/*
 * Confirms a purchase only if the environment variable named by kVariable is exactly "ok";
 * otherwise, also when unset, it cancels.
 */
#include "iap/PurchaseConfirmer.h"

#include <cstdlib>
#include <cstring>

namespace iap {

PurchaseConfirmer::~PurchaseConfirmer() = default;

PurchaseConfirmer::Answer EnvironmentConfirmer::Confirm(const std::string&, const std::string&)
{
    const char* answer = std::getenv(kVariable);
    return answer != nullptr && std::strcmp(answer, "ok") == 0 ? Answer::kOk : Answer::kCancel;
}

}  // namespace iap
