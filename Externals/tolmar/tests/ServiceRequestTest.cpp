/*
 * Checks the two halves of a service request: RequestBuilder, which collects an address and a text
 * of encoded pairs, and ServiceRequest, the reference-counted record that ApplyTo copies them
 * into. The record starts out queued, is completed with a result and a body, and goes away with
 * its last reference, so the tests create it with new and end it with Release.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tolmar/RequestBuilder.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/TolmarRequest.h"

namespace {

using tolmar::RequestBuilder;
using tolmar::ServiceRequest;

TEST(ServiceRequestTest, UrlAndDataTextFromPathAndPairs)
{
    struct Case {
        const char* name;
        // The steps to run on a new builder; the calls can be chained because each hands the
        // builder back.
        std::function<void(RequestBuilder&)> build;
        std::string url;
        std::string data;
    };
    // Pair names bring their own "&", so leaving out an empty token makes the data begin with
    // "&key=k". Signed drops negative values even when its last argument is true; that argument
    // lets 0 through and nothing more. Path parts are encoded one by one, and an empty part takes
    // its separator with it.
    const Case cases[] = {
        {"token and text", [](RequestBuilder& b) { b.Path("/data").Token("t 1").Text("&key=", "a/b"); },
         "https://host:1/data", "access_token=t%201&key=a%2Fb"},
        {"empty token begins with the next pair", [](RequestBuilder& b) { b.Token("").Text("&key=", "k"); },
         "https://host:1", "&key=k"},
        {"empty token alone", [](RequestBuilder& b) { b.Token(""); }, "https://host:1", ""},
        {"path parts", [](RequestBuilder& b) { b.PathPart("/data/", "me").PathPart("/", "save game"); },
         "https://host:1/data/me/save%20game", ""},
        {"empty owner leaves its separator out", [](RequestBuilder& b) { b.PathPart("/data/", "").PathPart("/", "k"); },
         "https://host:1/k", ""},
        {"signed above 0 only", [](RequestBuilder& b) { b.Signed("&a=", 0).Signed("&b=", -4).Signed("&c=", 7); },
         "https://host:1", "&c=7"},
        {"signed marked for 0", [](RequestBuilder& b) { b.Signed("&a=", 0, true).Signed("&b=", -1, true); },
         "https://host:1", "&a=0"},
        {"unsigned when not 0", [](RequestBuilder& b) { b.Unsigned("&a=", 0).Unsigned("&b=", 4000000000u); },
         "https://host:1", "&b=4000000000"},
        {"flags as fixed pairs", [](RequestBuilder& b) { b.Flag("&online=1", true).Flag("&alert=True", false); },
         "https://host:1", "&online=1"},
        {"extras in key order, a lone & for empty",
         [](RequestBuilder& b) {
             // Given out of order on purpose: the result runs alpha, mid, zeta, and the empty
             // "mid" shrinks to the lone "&" between the other two pairs.
             b.Extras({{"zeta", "z z"}, {"alpha", "1"}, {"mid", ""}});
         },
         "https://host:1", "&alpha=1&&zeta=z%20z"},
        {"every value encoded", [](RequestBuilder& b) { b.Text("access_token=", "a+b=c&d~e._-"); }, "https://host:1",
         "access_token=a%2Bb%3Dc%26d~e._-"},
    };
    for (const Case& c : cases) {
        RequestBuilder builder("host:1");
        c.build(builder);
        EXPECT_EQ(builder.Url(), c.url) << c.name;
        EXPECT_EQ(builder.Data(), c.data) << c.name;
    }
}

TEST(ServiceRequestTest, NewRecordAndItsReferences)
{
    // The count covers the whole process, so it is compared with its value at the start and not
    // with zero.
    const int32_t before = ServiceRequest::LiveRecords();
    // A new record already holds one reference for its creator, which is why one AddReference
    // brings the count to 2 and two releases are needed to free it.
    auto* request = new ServiceRequest(nullptr);
    EXPECT_EQ(request->GetState(), ServiceRequest::kQueued);
    EXPECT_EQ(request->method, ServiceRequest::kGet);
    EXPECT_EQ(request->result, -1);
    EXPECT_TRUE(request->followRedirects);
    EXPECT_FALSE(request->WantsStreamedResponse());
    EXPECT_FALSE(request->IsWoken());
    // Without an owner the record makes up its own identifier; with one, as below, it uses the
    // owner's request id.
    EXPECT_NE(request->GetIdentifier().find('_'), std::string::npos);
    RequestBuilder("host").Path("/x").Token("t").ApplyTo(*request);
    EXPECT_EQ(request->url, "https://host/x");
    EXPECT_EQ(request->data, "access_token=t");
    request->AddReference();
    EXPECT_EQ(request->GetReferenceCount(), 2);
    request->Release();
    EXPECT_EQ(ServiceRequest::LiveRecords(), before + 1);
    request->Release();
    EXPECT_EQ(ServiceRequest::LiveRecords(), before);

    tolmar::TolmarRequest owner;
    auto* owned = new ServiceRequest(&owner);
    EXPECT_EQ(owned->GetIdentifier(), owner.GetRequestId());
    EXPECT_EQ(owned->GetOwner(), &owner);
    owned->Release();
}

TEST(ServiceRequestTest, CompletionAndTheBody)
{
    auto* request = new ServiceRequest(nullptr);
    // The pointer starts out as something other than null, so the check below proves that CopyBody
    // wrote to it. It is not dereferenced.
    uint8_t* data = reinterpret_cast<uint8_t*>(request);
    int32_t length = -1;
    request->CopyBody(&data, &length);
    EXPECT_EQ(data, nullptr) << "an empty body gives no buffer";
    EXPECT_EQ(length, 0);
    // The explicit length keeps the zero byte inside the body. CopyBody hands out all five bytes,
    // while BodyText stops at the zero and gives "ab".
    request->responseBody = std::string("ab\0cd", 5);
    request->CopyBody(&data, &length);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(data[4], 'd');
    // The buffer is a copy that belongs to the caller and has to be released with free.
    std::free(data);
    EXPECT_EQ(request->BodyText(), "ab");
    // Cancelling has to come before the wait, since nothing else in this test completes the record
    // and the wait would not return. It also replaces the body with the result code as text.
    request->CompleteCancelled();
    request->WaitForCompletion();
    EXPECT_EQ(request->GetState(), ServiceRequest::kCompleted);
    EXPECT_EQ(request->result, 606);
    EXPECT_EQ(request->responseBody, "606");
    request->Release();
}

}  // namespace
