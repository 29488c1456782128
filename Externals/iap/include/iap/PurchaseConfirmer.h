#pragma once

#include <string>

namespace iap {

// Asks the player to confirm a simulated purchase. It answers at once, so
// the purchase request still completes in the update that asked.
class PurchaseConfirmer {
public:
    enum class Answer { kOk, kCancel };

    virtual ~PurchaseConfirmer();
    virtual Answer Confirm(const std::string& caption, const std::string& text) = 0;
};

// Shows nothing and never blocks: answers from ZK_IAP_CONFIRM ("ok" or
// "cancel"), Cancel when it is unset or holds anything else, so nothing is
// bought unless asked for.
class EnvironmentConfirmer : public PurchaseConfirmer {
public:
    static constexpr const char* kVariable = "ZK_IAP_CONFIRM";

    Answer Confirm(const std::string& caption, const std::string& text) override;
};

}  // namespace iap
