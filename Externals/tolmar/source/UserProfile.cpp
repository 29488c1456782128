/*
 * Keeps an encrypted copy of the account's server profile in memory and carries changes between
 * the caller and the server. A change is filtered against a template of known member names and
 * types, sent through Write and then read back by Refresh, so the local copy follows what the
 * server holds rather than what was sent. Initialize has to succeed first: the calls that set,
 * merge, upload or delete a profile refuse to run without it. The copy and the template are both
 * held as encoded text and decoded again for each use.
 */
#include "tolmar/UserProfile.h"

#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <mutex>
#include <vector>

#include "tolmar/ClientSettings.h"
#include "tolmar/Mivvel.h"
#include "tolmar/Tolmar.h"
#include "zkwebtools/Base64.h"
#include "zkwebtools/Xxtea.h"

namespace tolmar {

namespace {

std::mutex gProfileInstanceLock;
UserProfile* gProfileInstance = nullptr;

// A leading underscore marks a private member: "_id" is private, "id" is not. FilterOnto lets such
// names pass without a template entry, and GetPublicDocument strips them.
bool IsPrivateMember(const std::string& name)
{
    return !name.empty() && name[0] == '_';
}

}  // namespace

// The check and the creation share one lock, so two threads making the first call get the same
// object.
UserProfile* UserProfile::GetInstance()
{
    const std::lock_guard<std::mutex> lock(gProfileInstanceLock);
    if (gProfileInstance == nullptr) {
        gProfileInstance = new UserProfile();
    }
    return gProfileInstance;
}

// Clearing the flag makes the next Initialize do its full work again; while it is set, Initialize
// returns 0 at once and keeps the old account type.
void UserProfile::Reset()
{
    mInitialized = false;
    mAccountType = Tolmar::kAnonymousAccount;
    mStoredDocument.clear();
    mTemplateDocument.clear();
}

// FilterOnto compares top-level members only. What stands inside "devices" and "inventory" is
// therefore not checked member by member; the given value only has to convert to an array or an
// object.
Json::Value UserProfile::BuildTemplate()
{
    // Only the member names and their JSON types count; the values are
    // placeholders.
    Json::Value store(Json::objectValue);
    store["name"] = "";
    store["currency"] = "";
    Json::Value device(Json::objectValue);
    device["id"] = "";
    device["model"] = "";
    device["carrier"] = "";
    device["valid_stores"].append(store);
    device["valid_stores"].append(store);
    device["download_code"] = "";
    Json::Value inventory(Json::objectValue);
    inventory["cash"] = 0;
    inventory["coins"] = 0;

    Json::Value profile(Json::objectValue);
    for (const char* name : {"credential", "created", "modified", "last_session", "total_spent_currency",
                             "last_purchase", "adid", "operation", "country", "language"}) {
        profile[name] = "";
    }
    for (const char* name : {"total_spent", "level", "xp", "total_playtime"}) {
        profile[name] = 0;
    }
    profile["devices"].append(device);
    profile["inventory"] = inventory;
    return profile;
}

// The document becomes JSON text, then XXTEA cipher text under the profile key, then Base64. The
// text is cleared first, so it is empty after a failure.
int32_t UserProfile::EncodeDocument(const Json::Value& document, std::string& text)
{
    text.clear();
    const std::string written = Json::StyledWriter().write(document);
    // XXTEA works on whole 32-bit words, so the buffer takes the padded size and not the length of
    // the JSON text.
    std::vector<uint8_t> buffer(zkwebtools::XxteaPaddedSize(written.size()), 0);
    const ClientSettings settings = GetClientSettings();
    if (!zkwebtools::XxteaEncrypt(written.data(), written.size(), buffer.data(), buffer.size(),
                                  settings.profileKey.data())) {
        return kResultTooShort;
    }
    if (!zkwebtools::Base64Encode(buffer.data(), buffer.size(), text)) {
        text.clear();
        return kResultNotEncoded;
    }
    return 0;
}

// Undoes EncodeDocument step by step. The document is assigned only after the parse succeeds, so a
// caller keeps its own value on failure.
int32_t UserProfile::DecodeDocument(const std::string& text, Json::Value& document)
{
    const size_t length = zkwebtools::Base64DecodedLength(text, false);
    std::vector<uint8_t> buffer(length, 0);
    const size_t decoded = zkwebtools::Base64Decode(text.data(), text.size(), buffer.data(), buffer.size(), false);
    const ClientSettings settings = GetClientSettings();
    // A decoded count that differs from the predicted length means the Base64 text was not read
    // whole, and it is refused before the cipher runs. The decryption works in place, with one
    // buffer as source and target.
    if (decoded != length || !zkwebtools::XxteaDecrypt(buffer.data(), buffer.size(), buffer.data(), buffer.size(),
                                                       settings.profileKey.data())) {
        return kResultNotDeciphered;
    }
    Json::CharReaderBuilder builder;
    builder["allowComments"] = true;
    builder["collectComments"] = true;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    const char* begin = reinterpret_cast<const char*>(buffer.data());
    // The zero padding ends the text for the reader.
    Json::Value parsed;
    std::string errors;
    if (!reader->parse(begin, begin + buffer.size(), &parsed, &errors)) {
        return kResultNotJson;
    }
    document = parsed;
    return 0;
}

// Members of the document that pass are laid over `accepted`, and the sum replaces the document.
// With {"level": 3, "_a": 1} accepted, a document {"level": 5, "foo": 1} becomes {"_a": 1,
// "level": 5}: the template has no "foo". If the template does not decode, the document stays as
// given.
int32_t UserProfile::FilterOnto(Json::Value& document, Json::Value accepted)
{
    Json::Value profileTemplate;
    const int32_t decoded = DecodeDocument(mTemplateDocument, profileTemplate);
    if (decoded != 0) {
        return decoded;
    }
    if (document.isObject()) {
        // Member names come out in ascending order.
        for (const std::string& name : document.getMemberNames()) {
            if (name.empty()) {
                continue;
            }
            const Json::Value& value = document[name];
            const Json::Value& expected =
                profileTemplate.isObject() ? profileTemplate[name] : Json::Value::nullSingleton();
            // The value need only convert to the template's type, and it is copied unconverted: a
            // number given for "country" passes and stays a number. A name that the template lacks
            // looks up as null and passes only when it is private.
            if (IsPrivateMember(name) || (!expected.isNull() && value.isConvertibleTo(expected.type()))) {
                if (!accepted.isObject()) {
                    accepted = Json::Value(Json::objectValue);
                }
                accepted[name] = value;
            }
        }
    }
    document = accepted;
    return 0;
}

// Starts from nothing, so the result holds only members the document brought; when none passes,
// the document becomes null.
int32_t UserProfile::FilterByTemplate(Json::Value& document)
{
    return FilterOnto(document, Json::Value());
}

// The stored copy is the base and the given members win over it. Stored members that the document
// does not name survive, private ones included.
int32_t UserProfile::MergeWithStored(Json::Value& document)
{
    Json::Value stored;
    const int32_t decoded = DecodeDocument(mStoredDocument, stored);
    if (decoded != 0) {
        return decoded;
    }
    return FilterOnto(document, stored.isObject() ? stored : Json::Value());
}

int32_t UserProfile::GetStoredDocument(Json::Value& document)
{
    return DecodeDocument(mStoredDocument, document);
}

int32_t UserProfile::GetPublicDocument(Json::Value& document)
{
    Json::Value stored;
    const int32_t decoded = DecodeDocument(mStoredDocument, stored);
    if (decoded != 0) {
        return decoded;
    }
    if (stored.isObject()) {
        // getMemberNames returns a list of its own, so removing members does not disturb the loop.
        for (const std::string& name : stored.getMemberNames()) {
            if (IsPrivateMember(name)) {
                stored.removeMember(name);
            }
        }
    }
    document = stored;
    return 0;
}

// Reads the profile from the server and replaces the local copy. A failed read returns early and
// keeps the old copy, while an empty answer clears it.
int32_t UserProfile::Refresh()
{
    Tolmar* core = Tolmar::GetInstance();
    std::vector<ServiceResponse> entries;
    int32_t result = core->StorageGetProfile(mAccountType, entries, "me", "", "", false, nullptr, nullptr);
    if (result == 404) {
        // No profile yet: the first one holds the play time only.
        Json::Value first(Json::objectValue);
        first["total_playtime"] = 0;
        result = core->StorageSetProfile(mAccountType, first, Mivvel::kLastVisibility, "me", "", "", false, nullptr,
                                         nullptr);
        if (result != 0) {
            return result;
        }
        result = core->StorageGetProfile(mAccountType, entries, "me", "", "", false, nullptr, nullptr);
    }
    if (result != 0) {
        return result;
    }
    // The read keeps the whole body as one entry, so an empty answer
    // arrives as an entry holding null or an empty array.
    const bool none = entries.empty() || entries.front().value.isNull() ||
                      (entries.front().value.isArray() && entries.front().value.empty());
    // An empty object does not count as empty here: {} is announced and stored like any other
    // profile.
    if (none) {
        mStoredDocument.clear();
        return kResultNoProfile;
    }
    const Json::Value& document = entries.front().value;
    Dispatch({kRefreshedEvent, kRefreshedCode, document});
    // A document that cannot be stored leaves the local copy as it was.
    std::string text;
    result = EncodeDocument(document, text);
    if (result == 0) {
        mStoredDocument = text;
    }
    return result;
}

// The flag is set only after the first Refresh succeeds, so a failed call can simply be repeated.
// The account type must be set before Refresh, which reads it.
int32_t UserProfile::Initialize(int32_t accountType)
{
    if (mInitialized) {
        return 0;
    }
    if (!Tolmar::IsInitialized()) {
        return Tolmar::kResultNotInitialized;
    }
    mStoredDocument.clear();
    mAccountType = accountType;
    int32_t result = EncodeDocument(BuildTemplate(), mTemplateDocument);
    if (result != 0) {
        return result;
    }
    result = Refresh();
    if (result != 0) {
        return result;
    }
    mInitialized = true;
    return 0;
}

// The result covers both the write and the read back, so an error can also mean that the server
// took the document and only the Refresh failed.
int32_t UserProfile::Write(const Json::Value& document, const std::string& selector, const std::string& operation)
{
    // No visibility is sent (index 3), so the login scope is "storage".
    const int32_t result =
        Tolmar::GetInstance()->StorageSetProfile(mAccountType, document, Mivvel::kLastVisibility, "me",
                                                 selector.c_str(), operation.c_str(), false, nullptr, nullptr);
    if (result != 0) {
        return result;
    }
    return Refresh();
}

// The write replaces the whole profile on the server, so the stored members are merged in first;
// otherwise those the caller left out would be lost.
int32_t UserProfile::SetProfile(const Json::Value& newProfile)
{
    if (!mInitialized) {
        return kResultNotInitialized;
    }
    // A template or local copy that does not decode lets the document go
    // out as given.
    Json::Value document = newProfile;
    MergeWithStored(document);
    return Write(document, "", "");
}

// Only the filtered members go out, without the stored ones, because the "merge" operation leaves
// the joining to the server.
int32_t UserProfile::MergeProfile(const Json::Value& newProfile)
{
    if (!mInitialized) {
        return kResultNotInitialized;
    }
    Json::Value document = newProfile;
    FilterByTemplate(document);
    return Write(document, "", "merge");
}

// Sets one member, the first in ascending order of names: {"xp": 5, "level": 2} sets "level" and
// ignores "xp". The bare value is the body and the name goes as the selector.
int32_t UserProfile::SetProfileField(const Json::Value& field)
{
    if (!mInitialized) {
        return kResultNotInitialized;
    }
    if (!field.isObject() || field.empty()) {
        return kResultNoMember;
    }
    const std::string name = field.getMemberNames().front();
    // The filter works on named members, so the value is wrapped in an object for it and taken out
    // again for the write.
    Json::Value document(Json::objectValue);
    document[name] = field[name];
    FilterByTemplate(document);
    if (!document.isObject() || !document.isMember(name) || document[name] != field[name]) {
        return kResultRefused;
    }
    return Write(document[name], name, "");
}

int32_t UserProfile::Upload()
{
    if (!mInitialized) {
        return kResultNotInitialized;
    }
    Json::Value document;
    const int32_t decoded = GetPublicDocument(document);
    if (decoded != 0) {
        return decoded;
    }
    // One write with no operation replaces the whole profile on the server;
    // deleting first would lose the profile whenever the write failed.
    return Write(document, "", "");
}

// When the server answers the Refresh with 404, it creates a first profile again, so a successful
// call can leave a fresh profile there and not none.
int32_t UserProfile::Delete()
{
    if (!mInitialized) {
        return kResultNotInitialized;
    }
    const int32_t result = Tolmar::GetInstance()->StorageDeleteProfile(mAccountType);
    if (result != 0) {
        return result;
    }
    return Refresh();
}

}  // namespace tolmar
