#pragma once

#include <gtest/gtest.h>

#include <string>

#include "AdapterStandIn.h"
#include "OnlineServices.h"
#include "ServiceTestKit.h"
#include "tolmar/Tolmar.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"

namespace tolmar::test {

// The core against the loopback services, with its update thread at a
// period of a few milliseconds, one machine interface standing in for the
// adapters and a home folder of its own; the core is shut down after each
// case.
class CoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        AdapterStandIn::interfaces = {
            {"eth0", zkwebtools::AdapterKind::kEthernet, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}}};
        core = Tolmar::GetInstance();
    }
    void TearDown() override { Tolmar::Shutdown(); }

    // How many requests the services have logged for the path, and for the
    // query when one is given.
    int Requests(const std::string& path, const char* query = nullptr)
    {
        int count = 0;
        for (const Json::Value& entry : services.Log()) {
            count += entry["path"].asString() == path && (query == nullptr || entry["query"].asString() == query);
        }
        return count;
    }

    zktest::TempFolder home{"tolmar_core"};
    zktest::ScopedEnv homeVariable{"HOME", home.Path().c_str()};
    AdapterStandIn adapters;
    OnlineServices services;
    ServiceClientScope scope{services};
    Tolmar* core = nullptr;
};

}  // namespace tolmar::test
