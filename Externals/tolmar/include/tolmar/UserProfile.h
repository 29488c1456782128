#pragma once

#include <cstdint>
#include <string>

#include <json/value.h>

#include "tolmar/TolmarSimpleEventDispatcher.h"

namespace tolmar {

// The player's profile document, the JSON object the storage service keeps
// as the account's profile "me", with a local copy. A template fixes which
// top-level members a profile may carry and their JSON types; members it
// does not know are dropped before anything is written, except those whose
// names begin with "_". The local copy and the template are held
// enciphered. One profile per client, made by GetInstance; its operations
// run on the storage queue's worker (codes 1018 to 1023) and go through the
// storage facade with the profile's account type.
class UserProfile : public TolmarSimpleEventDispatcher<Json::Value> {
public:
    // Dispatched with the freshly read document after every read.
    static constexpr int32_t kRefreshedEvent = 5;
    static constexpr int32_t kRefreshedCode = 1;

    static constexpr int32_t kResultNotDeciphered = -6;
    static constexpr int32_t kResultTooShort = -8;
    static constexpr int32_t kResultNotEncoded = -11;
    static constexpr int32_t kResultNotJson = -24;
    static constexpr int32_t kResultNotInitialized = -28;
    static constexpr int32_t kResultNoMember = -29;
    static constexpr int32_t kResultNoProfile = -30;
    static constexpr int32_t kResultRefused = -31;

    // Made on first use under a process-wide lock; never destroyed.
    static UserProfile* GetInstance();

    // Once: remembers the account type, builds the template and reads the
    // profile (making it, with "total_playtime" 0, when there is none yet).
    // 0 at once when already initialised; -21 when the client is not.
    int32_t Initialize(int32_t accountType);
    // The local copy with the accepted members of `newProfile` over it,
    // written as the whole profile.
    int32_t SetProfile(const Json::Value& newProfile);
    // The accepted members, merged into the server's profile.
    int32_t MergeProfile(const Json::Value& newProfile);
    // The first member (by name) of `field`, written through its selector:
    // -29 without a member, -31 when the template refuses it.
    int32_t SetProfileField(const Json::Value& field);
    // The local copy without its "_" members, written as the whole profile.
    int32_t Upload();
    // Deletes the server's profile.
    int32_t Delete();
    // Every operation but Initialize answers -28 before Initialize has
    // succeeded; after a successful write or delete the profile is read
    // again and that read's result is the operation's.

    // Reads the profile (see Initialize), dispatches it and keeps it.
    int32_t Refresh();
    // Keeps the members of an object the template accepts (and every "_"
    // member), in name order; null when none is. An error decoding the
    // template leaves the document as it was.
    int32_t FilterByTemplate(Json::Value& document);
    // As FilterByTemplate, starting from the local copy.
    int32_t MergeWithStored(Json::Value& document);
    // The local copy without its "_" members.
    int32_t GetPublicDocument(Json::Value& document);
    // The local copy as it stands.
    int32_t GetStoredDocument(Json::Value& document);

    // The stored form: the styled JSON text, zero-padded to a multiple of 4,
    // XXTEA-enciphered under the client settings' profile key and
    // Base64-encoded. -8 for a text under 8 bytes, -11 when encoding fails.
    static int32_t EncodeDocument(const Json::Value& document, std::string& text);
    // -6 when the text does not decipher, -24 when it is not JSON.
    static int32_t DecodeDocument(const std::string& text, Json::Value& document);

    bool IsInitialized() const { return mInitialized; }
    int32_t GetAccountType() const { return mAccountType; }
    // The client's shutdown: back to not initialised, with nothing kept but
    // the listeners.
    void Reset();

private:
    UserProfile() = default;
    static Json::Value BuildTemplate();
    int32_t FilterOnto(Json::Value& document, Json::Value accepted);
    int32_t Write(const Json::Value& document, const std::string& selector, const std::string& operation);

    int32_t mAccountType = 16;
    bool mInitialized = false;
    std::string mStoredDocument;
    std::string mTemplateDocument;
};

}  // namespace tolmar
