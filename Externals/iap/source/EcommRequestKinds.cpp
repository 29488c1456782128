/*
 * Supplies the four request kinds of the ecomm CRM service: pre-buy registration, transaction
 * verification, transaction ending and the limitation check. Each kind turns the JSON in
 * m_inputData into URL parameters in Build, then leaves its outcome in m_resultData from
 * ParseResponse, OnErrorStatus or OnFailure. The OnErrorStatus overrides call
 * EcommRequest::OnErrorStatus first and work from its result and from m_result. Many failures
 * still yield a JSON transaction record with an error code, a text and a negative state, so the
 * presence of result data does not mean success; the returned code decides that.
 */
#include <iterator>
#include <utility>
#include <vector>

#include "iap/StoreTransactionInfo.h"
#include "iap/ZKEcommCRMService.h"
#include "zkwebtools/Base64.h"
#include "zkwebtools/ExtendedFields.h"
#include "zkwebtools/JsonReader.h"
#include "zkwebtools/JsonWriter.h"
#include "zkwebtools/Log.h"

namespace iap {

namespace {

using zkwebtools::ExtendedFields;
using zkwebtools::JsonReader;
using zkwebtools::JsonWriter;
using Parameters = std::vector<std::pair<std::string, std::string>>;

// The cast keeps the bit pattern, so these codes are negative as int32_t: 0x80001003 is
// -2147479549. This one means that the answer was readable but its status was not "1".
constexpr int32_t kKindStatusRefused = static_cast<int32_t>(0x80001003u);
// The one result of EcommRequest::OnErrorStatus for which the kinds write a transaction record;
// they return other results unchanged and add no record.
constexpr int32_t kKindErrorAnswer = static_cast<int32_t>(0x80001002u);
// Returned when an answer cannot be read as expected, and by verification also when its own input
// cannot be read back as a transaction.
constexpr int32_t kKindUnparsable = static_cast<int32_t>(0x80001006u);

// Each of these formats takes one floating-point number of seconds. LogAnswer gets nullptr instead
// of a format when a request failed without an answer.
constexpr const char* kPreBuyWaiting = "[CRM] Waiting time for pre tansaction check : %.3lf seconds";
constexpr const char* kVerifyWaiting = "[CRM] Waiting time for verifying the transaction : %.3lf seconds";
constexpr const char* kEndWaiting = "[CRM] Waiting time for ending the transaction : %.3lf seconds";
constexpr const char* kCheckWaiting = "[CRM] Waiting time for checking limitations : %.3lf seconds";

// The members of an object member as an item list; anything else adds
// nothing.
void ReadItemList(const JsonReader& member, ExtendedFields& items)
{
    // An absent, null or non-object member is not an error: the caller's list stays as it was, so
    // a request can go out with no items.
    if (member.IsNotNull() && member.GetValue().isObject()) {
        member >> items;
    }
}

// The item list under "item" of the writer's object (null when empty).
void WriteItemList(JsonWriter& writer, const ExtendedFields& items)
{
    JsonWriter item = writer.Member("item");
    item << items;
}

// Reads the input as a transaction: 0, or the parse or read failure.
int32_t ReadInputTransaction(const std::string& input, StoreTransactionInfo& transaction)
{
    JsonReader document;
    const int32_t parsed = document.Parse(input);
    // Returning before read() leaves the transaction at its initial values, which
    // FailInputTransaction relies on when it ignores this result.
    if (parsed != 0) {
        return parsed;
    }
    return transaction.read(document);
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared by the kinds

std::string ZKEcommCRMService::EcommRequest::FailureText(int32_t code, const std::string& errorText)
{
    // Gives LogAnswer a JSON text where no server body exists. Code -5 with the text "timeout"
    // becomes an object with error -5 and error_string "timeout".
    JsonWriter writer;
    writer.Insert("error", code);
    writer.Insert("error_string", errorText);
    return writer.ToString();
}

// Shared ending of the OnErrorStatus overrides that answer with the input transaction. It must run
// after EcommRequest::OnErrorStatus, whose result is baseResult, because the record is filled from
// m_result and ErrorText(). If the input cannot be read, no record is written and the invalid
// argument code replaces baseResult.
int32_t ZKEcommCRMService::EcommRequest::RefuseInputTransaction(int32_t baseResult, const char* unreadableText)
{
    if (baseResult != kKindErrorAnswer) {
        return baseResult;
    }
    StoreTransactionInfo transaction;
    if (ReadInputTransaction(m_inputData, transaction) != 0) {
        ReportError(unreadableText);
        return zkwebtools::kResultInvalidArgument;
    }
    ++transaction.m_processCount;
    transaction.m_error = m_result.m_errorCode;
    transaction.m_errorString = ErrorText();
    // An error answer is marked -3 here, while FailInputTransaction uses -1, so the two outcomes
    // stay distinguishable in the record.
    transaction.m_transactionState = -3;
    transaction.ToJsonText(m_resultData);
    return baseResult;
}

// Shared ending of the OnFailure overrides. Unlike RefuseInputTransaction it writes a record in
// every case, and it returns the code it was given.
int32_t ZKEcommCRMService::EcommRequest::FailInputTransaction(int32_t code, const std::string& errorText)
{
    LogAnswer(FailureText(code, errorText), nullptr);
    StoreTransactionInfo transaction;
    // The result is ignored on purpose of the flow: unreadable input still gives a record, which
    // then carries little more than a process count raised by one, the code, the text and state
    // -1.
    ReadInputTransaction(m_inputData, transaction);
    ++transaction.m_processCount;
    transaction.m_error = code;
    transaction.m_errorString = errorText;
    transaction.m_transactionState = -1;
    transaction.ToJsonText(m_resultData);
    return code;
}

// ---------------------------------------------------------------------------
// Pre-buy registration

int32_t ZKEcommCRMService::PreBuyRegistrationRequest::Build(zkwebtools::UrlRequest& request)
{
    JsonReader document;
    if (document.Parse(m_inputData) != 0) {
        ReportError("[pre_buy_registration] Could not parse request input data");
        return zkwebtools::kResultInvalidArgument;
    }
    ExtendedFields items;
    // Only input that is not JSON stops this request. A missing item list or billing name is let
    // through, as an empty list or an empty shop.
    ReadItemList(document.GetMember("item"), items);
    std::string billingName;
    document.GetMember("billing").GetMemberString("name", billingName);
    JsonWriter itemWriter;
    itemWriter << items;
    const std::string itemText = itemWriter.ToString();
    std::string cinfo;
    // The item list travels as Base64 of its JSON text, so a structured value fits into the single
    // parameter cinfo.
    zkwebtools::Base64Encode(itemText.data(), itemText.size(), cinfo, 0);

    Parameters parameters{
        {"action", "pre_transaction"}, {"shop", billingName}, {"token", TokenValue()}, {"cinfo", cinfo}};
    AppendFederation(parameters);
    parameters.emplace_back("fcid", ClientValue());
    return AddParameters(request, parameters, zkwebtools::UrlRequest::kPost);
}

int32_t ZKEcommCRMService::PreBuyRegistrationRequest::ParseResponse(const std::string& body)
{
    LogAnswer(body, kPreBuyWaiting);
    zkwebtools::Log(zkwebtools::kLogVerbose, "[pre_buy_registration] Got data from ecomm : %s", body.c_str());
    JsonReader document;
    std::string status;
    // The order matters: status is looked up only once the body has parsed. A missing status
    // counts as unparsable, not as refused.
    if (document.Parse(body) != 0 || document.GetMemberString("status", status) != 0) {
        ReportError("[pre_buy_registration] Ecomm response failed to parse");
        return kKindUnparsable;
    }
    // The status is compared as text, so "1" alone is success; "01" or "true" would be refused.
    if (status != "1") {
        ReportError("[pre_buy_registration] Ecomm response failed to parse.");
        return kKindStatusRefused;
    }
    // The answer adds nothing to the result: on success the caller gets its own input back
    // unchanged.
    m_resultData = m_inputData;
    return 0;
}

int32_t ZKEcommCRMService::PreBuyRegistrationRequest::OnErrorStatus(int32_t status, const std::string& body)
{
    const int32_t result = EcommRequest::OnErrorStatus(status, body);
    LogAnswer(body, kPreBuyWaiting);
    if (result != kKindErrorAnswer) {
        return result;
    }
    // The record starts fresh instead of from the input, and also carries the server's message and
    // the times concerning the next transaction, which the other kinds do not copy.
    StoreTransactionInfo transaction;
    transaction.m_error = m_result.m_errorCode;
    transaction.m_errorString = ErrorText();
    transaction.m_errorMessage = m_result.m_errorMessage.Get();
    transaction.m_nextTransactionTime = m_result.m_nextTransactionTime.Get();
    transaction.m_timeBeforeTransaction = m_result.m_secondsBeforeNextTransaction.Get();
    transaction.m_transactionState = -1;
    transaction.ToJsonText(m_resultData);
    return result;
}

int32_t ZKEcommCRMService::PreBuyRegistrationRequest::OnFailure(int32_t code, const std::string& errorText)
{
    LogAnswer(FailureText(code, errorText), nullptr);
    StoreTransactionInfo transaction;
    transaction.m_error = code;
    transaction.m_errorString = errorText;
    transaction.m_transactionState = -1;
    JsonWriter writer;
    // The transaction is written first and the item list is then added to the same JSON object,
    // which is why ToJsonText is not used here.
    transaction.write(writer);
    ExtendedFields items;
    // The items come straight from the input, so the record still shows what was to be bought.
    // Input without a usable item list yields a null item.
    ReadItemList(JsonReader(m_inputData).GetMember("item"), items);
    WriteItemList(writer, items);
    m_resultData = writer.ToString();
    return code;
}

// ---------------------------------------------------------------------------
// Verify transaction

int32_t ZKEcommCRMService::VerifyTransactionRequest::Build(zkwebtools::UrlRequest& request)
{
    JsonReader document;
    if (document.Parse(m_inputData) != 0) {
        ReportError("[verify_transaction] Could not parse request input data");
        return zkwebtools::kResultInvalidArgument;
    }
    std::string itemId;
    // Both the item id and the receipt are required; a missing one ends the request here, before
    // any parameter is added.
    if (document.GetMemberString("item_id", itemId) != 0) {
        ReportError("[verify_transaction] Could not get item id from input data");
        return zkwebtools::kResultInvalidArgument;
    }
    std::string receipt;
    if (document.GetMemberString("transaction_receipt", receipt) != 0) {
        ReportError("[verify_transaction] Could not get receipt data from input data");
        return zkwebtools::kResultInvalidArgument;
    }
    Parameters parameters{{"action", "transaction"}, {"shop", "ios"}, {"token", TokenValue()}, {"inc_pre", "1"},
                          {"fcid", ClientValue()},   {"cid", itemId}, {"rdata", receipt}};
    AppendFederation(parameters);
    return AddParameters(request, parameters, zkwebtools::UrlRequest::kPost);
}

int32_t ZKEcommCRMService::VerifyTransactionRequest::ParseResponse(const std::string& body)
{
    LogAnswer(body, kVerifyWaiting);
    zkwebtools::Log(zkwebtools::kLogVerbose, "[verify_transaction] Got data from ecomm : %s", body.c_str());
    StoreTransactionInfo transaction;
    // The input is read again because it is the base of the result. Without it there is no record
    // to update, so m_resultData is not written.
    if (ReadInputTransaction(m_inputData, transaction) != 0) {
        ReportError("[verify_transaction] Ecomm request data failed to parse");
        return kKindUnparsable;
    }
    // Counted before the body is examined, so an unparsable answer raises the process count just
    // as a good one does.
    ++transaction.m_processCount;
    JsonReader document;
    if (document.Parse(body) != 0) {
        transaction.m_error = kKindUnparsable;
        transaction.m_transactionState = -3;
        transaction.m_errorString = ErrorText();
        transaction.ToJsonText(m_resultData);
        ReportError("[verify_transaction] Ecomm response failed to parse");
        return kKindUnparsable;
    }
    std::string status;
    document.GetMemberString("status", status);
    // A status of "delivered" gives state 3. Any other status, or none, falls back to the payment
    // state from the input: with payment state 1, "pending" gives 1. The method still returns 0
    // then, so callers must check the state to learn whether delivery took place.
    transaction.m_transactionState = status == "delivered" ? 3 : transaction.m_paymentState;
    transaction.m_error = 0;
    transaction.m_errorString.clear();

    ExtendedFields items;
    std::string info;
    if (document.GetMemberString("info", info) == 0 && !info.empty()) {
        // The buffer is first sized from the encoded text, then cut to the count that Base64Decode
        // returns, so no padding zeros reach the JSON reader.
        std::string decoded(zkwebtools::Base64DecodedLength(info, false), '\0');
        decoded.resize(zkwebtools::Base64Decode(info.data(), info.size(), decoded.data(), decoded.size(), false));
        ReadItemList(JsonReader(decoded), items);
    }
    static constexpr const char* kAnswerOwnMembers[] = {"status", "info"};
    // Joins the answer's remaining members to the items decoded from info. If info decodes to an
    // object with gold and the answer also holds status and id, the list gets gold and id; status
    // and info themselves stay out.
    document >>
        zkwebtools::ExcludeItems<ExtendedFields>(std::begin(kAnswerOwnMembers), std::end(kAnswerOwnMembers), items);
    JsonWriter writer;
    transaction.write(writer);
    WriteItemList(writer, items);
    m_resultData = writer.ToString();
    return 0;
}

int32_t ZKEcommCRMService::VerifyTransactionRequest::OnErrorStatus(int32_t status, const std::string& body)
{
    const int32_t result = EcommRequest::OnErrorStatus(status, body);
    LogAnswer(body, kVerifyWaiting);
    return RefuseInputTransaction(result, "[verify_transaction] Ecomm request data failed to parse");
}

int32_t ZKEcommCRMService::VerifyTransactionRequest::OnFailure(int32_t code, const std::string& errorText)
{
    return FailInputTransaction(code, errorText);
}

// ---------------------------------------------------------------------------
// End transaction

int32_t ZKEcommCRMService::EndTransactionRequest::Build(zkwebtools::UrlRequest& request)
{
    JsonReader document;
    if (document.Parse(m_inputData) != 0) {
        ReportError("[end_transaction] Could not parse request input data");
        return zkwebtools::kResultInvalidArgument;
    }
    std::string itemId;
    if (document.GetMemberString("item_id", itemId) != 0) {
        ReportError("[end_transaction] Could not get item id from input data");
        return zkwebtools::kResultInvalidArgument;
    }
    std::string receipt;
    if (document.GetMemberString("transaction_receipt", receipt) != 0) {
        ReportError("[end_transaction] Could not get receipt data from input data");
        return zkwebtools::kResultInvalidArgument;
    }
    // The same input item_id is sent as content_id here but as cid in verification, so the two
    // parameter lists are not interchangeable.
    Parameters parameters{{"action", "end_transaction"}, {"shop", "ios"},    {"token", TokenValue()},
                          {"content_id", itemId},        {"rdata", receipt}, {"fcid", ClientValue()}};
    AppendFederation(parameters);
    return AddParameters(request, parameters, zkwebtools::UrlRequest::kPost);
}

int32_t ZKEcommCRMService::EndTransactionRequest::ParseResponse(const std::string& body)
{
    LogAnswer(body, kEndWaiting);
    zkwebtools::Log(zkwebtools::kLogVerbose, "Got data from ecomm : %s", body.c_str());
    JsonReader document;
    std::string status;
    if (document.Parse(body) != 0 || document.GetMemberString("status", status) != 0) {
        ReportError("[end_transaction] Ecomm response failed to parse");
        return kKindUnparsable;
    }
    // A parsed answer with another status has its own code, so callers can tell a refusal from an
    // unreadable body although the reported texts are nearly alike.
    if (status != "1") {
        ReportError("[end_transaction] Ecomm response failed to parse.");
        return kKindStatusRefused;
    }
    m_resultData = m_inputData;
    return 0;
}

int32_t ZKEcommCRMService::EndTransactionRequest::OnErrorStatus(int32_t status, const std::string& body)
{
    const int32_t result = EcommRequest::OnErrorStatus(status, body);
    LogAnswer(body, kEndWaiting);
    return RefuseInputTransaction(result, "[end_transaction] Ecomm request data failed to parse");
}

int32_t ZKEcommCRMService::EndTransactionRequest::OnFailure(int32_t code, const std::string& errorText)
{
    return FailInputTransaction(code, errorText);
}

// ---------------------------------------------------------------------------
// Check limitations

int32_t ZKEcommCRMService::CheckLimitationsRequest::Build(zkwebtools::UrlRequest& request)
{
    // Input that is not JSON, or names no billing method, still asks, for
    // an empty shop.
    const JsonReader document(m_inputData);
    std::string shop;
    // Only the first billing method of the first item is asked about; further items and methods
    // have no effect on the request.
    document.GetMember("items").GetElement(0).GetMember("billing_methods").GetElement(0).GetMemberString("name", shop);
    const Parameters parameters{{"action", "check_limit"}, {"shop", shop}};
    return AddParameters(request, parameters, zkwebtools::UrlRequest::kGet);
}

int32_t ZKEcommCRMService::CheckLimitationsRequest::ParseResponse(const std::string& body)
{
    LogAnswer(body, kCheckWaiting);
    zkwebtools::Log(zkwebtools::kLogVerbose, "[check_limitations] Got data from ecomm : %s", body.c_str());
    // The body is handed over without parsing, so 0 means that an answer arrived, not that it is
    // valid JSON.
    m_resultData = body;
    return 0;
}

int32_t ZKEcommCRMService::CheckLimitationsRequest::OnErrorStatus(int32_t status, const std::string& body)
{
    const int32_t result = EcommRequest::OnErrorStatus(status, body);
    LogAnswer(body, kCheckWaiting);
    return RefuseInputTransaction(result, "[check_limitations] Ecomm request data failed to parse");
}

int32_t ZKEcommCRMService::CheckLimitationsRequest::OnFailure(int32_t code, const std::string& errorText)
{
    return FailInputTransaction(code, errorText);
}

}  // namespace iap
