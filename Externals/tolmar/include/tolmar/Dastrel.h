#pragma once

#include <cstdint>
#include <string>

#include "tolmar/BaseServiceManager.h"

namespace tolmar {

class TolmarRequest;
struct MessageOptions;

// The REST client of the message service ("message"): push endpoints per
// transport, messages to one account or to many inboxes, the account's
// messages per transport and its subscriptions to named lists. Each
// operation is one exchange on the caller's thread, owned by the caller's
// handle (may be null); it answers 0 for HTTP 200 and 202, else the status
// or the transport's result. Reads hand the body back as a heap block (C
// allocator; the caller frees it), or null and 0.
// A transport outside the seven names, and an empty endpoint, message id,
// list name or recipient that a path needs, answer -22 and send nothing:
// the shortened path would name another resource (without a message id,
// a delete of one message would delete them all).
class Dastrel : public BaseServiceManager {
public:
    static constexpr int32_t kRegisterEndpointCode = 3501;
    static constexpr int32_t kUnregisterEndpointsCode = 3502;
    static constexpr int32_t kSendMessageCode = 3503;
    static constexpr int32_t kSendMulticastCode = 3504;
    static constexpr int32_t kGetMessagesCode = 3505;
    static constexpr int32_t kGetMessageCode = 3506;
    static constexpr int32_t kDeleteMessageCode = 3507;
    static constexpr int32_t kDeleteMessagesCode = 3508;
    static constexpr int32_t kSubscribeListCode = 3509;
    static constexpr int32_t kGetListsCode = 3510;
    static constexpr int32_t kGetEndpointsCode = 3511;

    static constexpr int32_t kTransportCount = 7;
    static constexpr int32_t kResultInvalidParameter = -22;

    // The service's address without its scheme.
    Dastrel(const std::string& clientId, const std::string& serviceAddress);
    ~Dastrel() override;

    // "c2dm", "apns", "inbox", "secured", "wns", "mpns", "gcm"; null outside.
    static const char* GetTransportName(int32_t transport);

    int32_t RegisterEndpoint(TolmarRequest* handle, const std::string& token, int32_t transport,
                             const std::string& endpoint);
    int32_t UnregisterEndpoints(TolmarRequest* handle, const std::string& token, int32_t transport);
    // To "<credential type name>:<user name>". A payload (its text up to
    // its first zero byte within the length) is sent alone; without one the
    // options' eight texts in order, then each extra field with a value.
    // The delay goes out only above 0, the alert flag as "True".
    int32_t SendMessage(TolmarRequest* handle, const std::string& token, int32_t transport, const std::string& userName,
                        int32_t credentialType, const std::string& replaceLabel, int32_t delay, bool alert,
                        const MessageOptions* content, const char* payload, int32_t payloadLength);
    // To the inboxes of the credentials, a JSON array as text.
    int32_t SendMulticast(TolmarRequest* handle, const std::string& token, const std::string& credentials,
                          const MessageOptions* content, const char* payload, int32_t payloadLength);
    int32_t GetMessages(TolmarRequest* handle, const std::string& token, int32_t transport, bool deleteAfterRead,
                        uint8_t** data, int32_t* size);
    int32_t GetMessage(TolmarRequest* handle, const std::string& token, int32_t transport, const std::string& messageId,
                       uint8_t** data, int32_t* size);
    int32_t DeleteMessage(TolmarRequest* handle, const std::string& token, int32_t transport,
                          const std::string& messageId);
    // Every message of the transport.
    int32_t DeleteMessages(TolmarRequest* handle, const std::string& token, int32_t transport);
    int32_t SubscribeList(TolmarRequest* handle, const std::string& token, const std::string& listName,
                          bool unsubscribe);
    int32_t GetLists(TolmarRequest* handle, const std::string& token, uint8_t** data, int32_t* size);
    int32_t GetEndpoints(TolmarRequest* handle, const std::string& token, int32_t transport, uint8_t** data,
                         int32_t* size);

    // The operations under their older names.
    int32_t SendToInboxes(TolmarRequest* handle, const std::string& token, const std::string& credentials,
                          const MessageOptions* content, const char* payload, int32_t payloadLength)
    {
        return SendMulticast(handle, token, credentials, content, payload, payloadLength);
    }
    int32_t DeleteAllMessages(TolmarRequest* handle, const std::string& token, int32_t transport)
    {
        return DeleteMessages(handle, token, transport);
    }
    int32_t SetListSubscription(TolmarRequest* handle, const std::string& token, const std::string& listName,
                                bool unsubscribe)
    {
        return SubscribeList(handle, token, listName, unsubscribe);
    }
};

}  // namespace tolmar
