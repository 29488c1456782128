/*
 * Checks TolmarRequest, a handle whose copies share one counted request. Code, priority, cancel
 * flag, result and message options live in the shared part, while the result callback and its user
 * value belong to the single handle. The tests follow a request from setting and validating
 * parameters, through storing a response and copying it to bound outputs, to InvokeCallback, which
 * picks one callback and returns a result code.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tolmar/TolmarRequest.h"

namespace {

using tolmar::ServiceResponse;
using tolmar::TolmarRequest;

TEST(TolmarRequestTest, CopiesShareTheRequestAndTheLastReleaseFreesIt)
{
    // The count is process-wide, so the checks below measure the difference from this value.
    const int32_t before = TolmarRequest::LiveSharedStates();
    TolmarRequest first;
    TolmarRequest second;
    // Sequence numbers are handed out one by one as new requests are made; copying a handle does
    // not use one up.
    EXPECT_EQ(second.GetSequenceNumber(), first.GetSequenceNumber() + 1);
    EXPECT_NE(second.GetRequestId(), first.GetRequestId());
    EXPECT_EQ(TolmarRequest::LiveSharedStates(), before + 2);
    {
        TolmarRequest copy(first);
        EXPECT_EQ(copy.GetRequestId(), first.GetRequestId());
        copy.SetRequestCode(1001);
        copy.SetPriority(80);
        copy.Cancel();
        EXPECT_EQ(first.GetRequestCode(), 1001);
        EXPECT_EQ(first.GetPriority(), 80);
        EXPECT_TRUE(first.IsCancelled());
        // This gives up only the copy's hold. The second release below, and the end of the copy's
        // scope, must not lower the count again.
        copy.Release();
        EXPECT_TRUE(copy.IsReleased());
        copy.Release();  // a released copy holds nothing
    }
    EXPECT_EQ(TolmarRequest::LiveSharedStates(), before + 2) << "a copy's release freed the shared request";
    // Assignment makes the second handle drop its own request first. It was the only holder, so
    // that request is freed and one shared request is left for both handles.
    second = first;
    EXPECT_EQ(second.GetRequestId(), first.GetRequestId());
    EXPECT_EQ(TolmarRequest::LiveSharedStates(), before + 1);
    first.Release();
    EXPECT_EQ(TolmarRequest::LiveSharedStates(), before + 1);
    // Now the last holder lets go, which frees the shared request.
    second.Release();
    EXPECT_EQ(TolmarRequest::LiveSharedStates(), before);
}

struct Delivery {
    int calls = 0;
    int32_t code = 0;
    // The preset text tells a callback that delivered an empty text from one that was not called.
    std::string text = "unset";
    int32_t result = 0;
};
// The completion callback receives no user value and so has to write to a global. The result
// callback gets the address of its record as user value.
Delivery gResultDelivery;
Delivery gCompletionDelivery;

void OnResult(int32_t code, const std::string& text, int32_t result, void* user)
{
    Delivery& delivery = *static_cast<Delivery*>(user);
    ++delivery.calls;
    delivery.code = code;
    delivery.text = text;
    delivery.result = result;
}

// The request arrives by value, as another handle to the same shared state, so its result can be
// read here.
void OnCompletion(TolmarRequest request)
{
    ++gCompletionDelivery.calls;
    gCompletionDelivery.result = request.GetResult();
}

// A result callback takes precedence: it is called alone, and both the stored result and the
// cancel flag stay as they were. Without one, a cancelled request gets the result 606 and its flag
// is cleared before the completion callback runs. With neither callback the answer is -301, though
// the cancel handling still takes place.
TEST(TolmarRequestTest, InvokeCallbackByCallbacksAndCancelFlag)
{
    struct Case {
        const char* name;
        bool resultCallback;
        bool completionCallback;
        bool cancelled;
        int32_t answer;
        // What GetResult returns after the call: 7 is the value set beforehand, 606 the one a
        // cancelled request is given.
        int32_t storedResult;
        bool cancelledAfter;
        int resultCalls;
        int completionCalls;
    };
    const Case cases[] = {
        {"neither", false, false, false, -301, 7, false, 0, 0},
        {"neither, cancelled", false, false, true, -301, 606, false, 0, 0},
        {"completion", false, true, false, 0, 7, false, 0, 1},
        {"completion, cancelled", false, true, true, 0, 606, false, 0, 1},
        {"result", true, false, false, 0, 7, false, 1, 0},
        {"both, cancelled", true, true, true, 0, 7, true, 1, 0},
    };
    for (const Case& c : cases) {
        // The records outlive the loop body, so the counts of the previous case have to be
        // cleared.
        gResultDelivery = {};
        gCompletionDelivery = {};
        TolmarRequest request;
        request.SetRequestCode(2501);
        request.SetResult(7);
        if (c.resultCallback) {
            request.SetResultCallback(&OnResult, &gResultDelivery);
        }
        if (c.completionCallback) {
            request.SetCompletionCallback(&OnCompletion);
        }
        if (c.cancelled) {
            request.Cancel();
        }
        // This must run before the checks that follow, since it can change the stored result and
        // the cancel flag.
        EXPECT_EQ(request.InvokeCallback(), c.answer) << c.name;
        EXPECT_EQ(request.GetResult(), c.storedResult) << c.name;
        EXPECT_EQ(request.IsCancelled(), c.cancelledAfter) << c.name;
        EXPECT_EQ(gResultDelivery.calls, c.resultCalls) << c.name;
        EXPECT_EQ(gCompletionDelivery.calls, c.completionCalls) << c.name;
        if (c.resultCalls > 0) {
            EXPECT_EQ(gResultDelivery.code, 2501) << c.name;
            // No response text was set on the request, so an empty one is delivered.
            EXPECT_EQ(gResultDelivery.text, "") << c.name;
            EXPECT_EQ(gResultDelivery.result, 7) << c.name;
        }
        if (c.completionCalls > 0) {
            // The callback must already see the final result, so for a cancelled request 606 has
            // to be stored before the call.
            EXPECT_EQ(gCompletionDelivery.result, c.storedResult) << c.name;
        }
    }
}

// The result callback and its user value travel together with the handle:
// a copy queued for a worker keeps the pair it was made with, whatever the
// caller's handle is given afterwards, and the other way round.
TEST(TolmarRequestTest, EachCopyKeepsItsOwnResultCallbackUserValue)
{
    struct Case {
        const char* name;
        bool rebindOriginal;  // else the copy is rebound
    };
    const Case cases[] = {{"original rebound after the copy", true}, {"copy rebound", false}};
    for (const Case& c : cases) {
        // The handles keep plain pointers to these two records, so the records are declared before
        // the handles and outlive them.
        Delivery first;
        Delivery second;
        TolmarRequest original;
        original.SetRequestCode(2502);
        original.SetResult(3);
        original.SetResultCallback(&OnResult, &first);
        TolmarRequest copy(original);
        // The two references let the same checks run in both directions: one handle gets a new
        // user value, the other must go on using the first record.
        TolmarRequest& rebound = c.rebindOriginal ? original : copy;
        TolmarRequest& kept = c.rebindOriginal ? copy : original;
        rebound.SetResultCallback(&OnResult, &second);

        EXPECT_EQ(kept.InvokeCallback(), 0) << c.name;
        EXPECT_EQ(first.calls, 1) << c.name;
        EXPECT_EQ(second.calls, 0) << c.name;
        EXPECT_EQ(rebound.InvokeCallback(), 0) << c.name;
        EXPECT_EQ(first.calls, 1) << c.name;
        EXPECT_EQ(second.calls, 1) << c.name;
        // The code was set through the original before copying. It reaches both deliveries because
        // it is part of the shared request, unlike the callback pair.
        EXPECT_EQ(second.code, 2502) << c.name;

        // An assigned handle takes the pair of the one it copies.
        TolmarRequest assigned;
        // Assignment replaces the new handle's own request and callback pair, so the next call
        // reaches the first record a second time.
        assigned = kept;
        EXPECT_EQ(assigned.InvokeCallback(), 0) << c.name;
        EXPECT_EQ(first.calls, 2) << c.name;
    }
}

TEST(TolmarRequestTest, ValidateParameterWantsTheExactType)
{
    struct Case {
        const char* name;
        Json::Value value;
        Json::ValueType type;
        bool passes;
    };
    // The stored JSON type has to match exactly, with no conversion: an unsigned 3 or a real 3.0
    // fails as a signed integer, although both could be converted.
    const Case cases[] = {
        {"text", Json::Value("key"), Json::stringValue, true},
        {"signed", Json::Value(Json::Int(-3)), Json::intValue, true},
        {"unsigned as signed", Json::Value(Json::UInt(3)), Json::intValue, false},
        {"real as signed", Json::Value(3.0), Json::intValue, false},
        {"text as signed", Json::Value("3"), Json::intValue, false},
        {"flag", Json::Value(true), Json::booleanValue, true},
        {"null as text", Json::Value(), Json::stringValue, false},
    };
    for (const Case& c : cases) {
        TolmarRequest request;
        // Setting a parameter accepts a value of another type; the mismatch shows up only when
        // ValidateParameter is called.
        request.SetParameter("value", c.value);
        const int32_t expected = c.passes ? 0 : -22;
        EXPECT_EQ(request.ValidateParameter("value", c.type), expected) << c.name;
        EXPECT_EQ(request.IsValid(), c.passes) << c.name;
        // A new request starts with the result -1000, and a passing check leaves it there. A
        // failing check stores -22 as the result and makes the request invalid.
        EXPECT_EQ(request.GetResult(), c.passes ? -1000 : -22) << c.name;
    }
    TolmarRequest request;
    // A parameter that was not set fails in the same way as one of the wrong type.
    EXPECT_EQ(request.ValidateParameter("missing", Json::stringValue), -22);
    EXPECT_FALSE(request.IsValid());
}

TEST(TolmarRequestTest, ResponseSettersCopyToBoundOutputsAndSetTheKind)
{
    // The setters must work with and without bound outputs, so the same steps run both ways.
    for (const bool bound : {false, true}) {
        TolmarRequest request;
        uint8_t* data = nullptr;
        int32_t length = -1;
        std::string text;
        int32_t integer = 0;
        std::vector<ServiceResponse> list;
        // Outputs are bound before the setters are called. The request writes through these
        // pointers, so the variables have to stay alive while it is in use.
        if (bound) {
            request.BindData(&data, &length);
            request.BindText(&text);
            request.BindInteger(&integer);
            request.BindList(&list);
        }
        EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kNoResponse);
        const uint8_t bytes[] = {1, 2, 3};
        request.SetResponseBytes(3, bytes);
        EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kData);
        EXPECT_EQ(request.GetResponseData(), (std::vector<uint8_t>{1, 2, 3}));
        // Each setter changes the kind to its own, so the kind names the most recent response,
        // while outputs filled earlier keep their contents.
        request.SetResponseText("answer");
        EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kText);
        EXPECT_EQ(request.GetResponseText(), "answer");
        request.SetResponseList({ServiceResponse(Json::Value(5))});
        EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kList);
        ASSERT_EQ(request.GetResponseList().size(), 1u);
        request.SetResponseInteger(42);
        EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kInteger);
        EXPECT_EQ(request.GetResponseInteger(), 42);
        if (bound) {
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(length, 3);
            EXPECT_EQ(data[2], 3);
            // The bound buffer is a separate copy that the caller owns and releases with free.
            std::free(data);
            EXPECT_EQ(text, "answer");
            EXPECT_EQ(integer, 42);
            ASSERT_EQ(list.size(), 1u);
            EXPECT_EQ(list[0].value.asInt(), 5);
            // An entry built from a value alone has type 0.
            EXPECT_EQ(list[0].type, 0);
        }
    }
    // No bytes give no buffer.
    TolmarRequest request;
    // A pointer other than null and a length of -1 make it visible that an empty response writes
    // both outputs. The kind still becomes kData, so no bytes is not the same as no response.
    uint8_t* data = reinterpret_cast<uint8_t*>(&request);
    int32_t length = -1;
    request.BindData(&data, &length);
    request.SetResponseData(nullptr, 0);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kData);
}

TEST(TolmarRequestTest, MessageOptionsStayWithTheSharedRequest)
{
    TolmarRequest request;
    // Until options are set there are none, and callers get a null pointer that they have to check
    // for.
    EXPECT_EQ(request.GetMessageOptions(), nullptr);
    tolmar::MessageContent content;
    content.body = "hello";
    content.extras["mood"] = "glad";
    TolmarRequest copy(request);
    // Set through the copy and read through the original, which shows that the options belong to
    // the shared request.
    copy.SetMessageOptions(content);
    ASSERT_NE(request.GetMessageOptions(), nullptr);
    EXPECT_EQ(request.GetMessageOptions()->body, "hello");
    EXPECT_EQ(request.GetMessageOptions()->extras.at("mood"), "glad");
}

}  // namespace
