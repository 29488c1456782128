/*
 * Adapts queued storage, profile and configuration requests to the calls that carry them out. For
 * a typed record, a small function reads the named parameters, picks the output targets and calls
 * the core, the user profile or the configuration object, returning that call's result unchanged.
 * Request handles go through RunStorageForm, which passes the whole request to a member of the
 * core. RegisterStorageOperations enters both tables, so it has to run before requests with these
 * codes are dispatched.
 */
#include "StorageOperations.h"

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "tolmar/RequestDispatch.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/Tolmar_Oberl.h"
#include "tolmar/TypedRequest.h"
#include "tolmar/UserProfile.h"

namespace tolmar {

namespace {

// The core has to exist by the time an operation runs, since the instance is dereferenced at once.
Tolmar& StorageCore()
{
    return *Tolmar::GetInstance();
}

// The record's inputs: a text (empty when absent or of another type), a
// signed number (-1 when absent) and a JSON value as it stands.
std::string StoredText(const TypedRequest& request, const char* name)
{
    // The const record matters: reading a missing name yields a null value, whereas the non-const
    // operator would add the name to the record.
    const Json::Value& value = request.parameters[name];
    return value.isString() ? value.asString() : std::string();
}

int32_t StoredNumber(const TypedRequest& request, const char* name)
{
    const Json::Value& value = request.parameters[name];
    // A value that does not fit a signed 32-bit integer counts as absent too: 3000000000 and the
    // text "3" both give -1.
    return value.isInt() ? value.asInt() : -1;
}

// The record's list output, or a list of its own when the caller gave none.
std::vector<ServiceResponse>& StoredList(TypedRequest& request, std::vector<ServiceResponse>& scratch)
{
    // The result may refer to scratch, so the caller has to keep scratch alive for the whole call.
    return request.listOutput != nullptr ? *static_cast<std::vector<ServiceResponse>*>(request.listOutput) : scratch;
}

// Data outputs: the caller's, or scratch ones freed afterwards.
struct DataOutputs {
    explicit DataOutputs(TypedRequest& request)
        : data(request.dataOutput != nullptr ? static_cast<uint8_t**>(request.dataOutput) : &scratchData),
          size(request.sizeOutput != nullptr ? static_cast<int32_t*>(request.sizeOutput) : &scratchSize)
    {
    }
    // scratchData stays null when the caller supplied the data pointer, and free ignores null; the
    // caller's buffer is left alone.
    ~DataOutputs() { std::free(scratchData); }
    // A copy would keep pointing at the first object's scratch members and, with its own copy of
    // scratchData, free the same buffer twice.
    DataOutputs(const DataOutputs&) = delete;
    DataOutputs& operator=(const DataOutputs&) = delete;

    uint8_t* scratchData = nullptr;
    int32_t scratchSize = 0;
    uint8_t** data;
    int32_t* size;
};

int32_t SetData(TypedRequest& r)
{
    // The temporaries behind c_str() last until the full call ends, so the pointers passed here
    // and in the functions below are valid only during it.
    return StorageCore().StorageSetData(StoredText(r, "key").c_str(), StoredText(r, "data").c_str(),
                                        StoredNumber(r, "accountType"), StoredNumber(r, "forCredentials"),
                                        StoredText(r, "forUsername").c_str(), StoredNumber(r, "visibility"), false,
                                        nullptr, nullptr);
}

int32_t GetDataWithToken(TypedRequest& r)
{
    // The return value is worked out before out is destroyed, so a scratch buffer is freed only
    // after the call has finished with it.
    DataOutputs out(r);
    return StorageCore().StorageGetDataWithToken(StoredText(r, "key").c_str(), StoredText(r, "vandorToken").c_str(),
                                                 out.data, out.size, false, nullptr, nullptr);
}

int32_t GetData(TypedRequest& r)
{
    DataOutputs out(r);
    return StorageCore().StorageGetData(StoredText(r, "key").c_str(), out.data, out.size,
                                        StoredNumber(r, "accountType"), StoredNumber(r, "forCredentials"),
                                        StoredText(r, "forUsername").c_str(), false, nullptr, nullptr);
}

int32_t DeleteData(TypedRequest& r)
{
    return StorageCore().StorageDeleteData(StoredText(r, "key").c_str(), StoredNumber(r, "accountType"), false, nullptr,
                                           nullptr);
}

int32_t SetDataWithETag(TypedRequest& r)
{
    // Names match exactly, case included: a record that holds "ETag" instead of "Etag" is read as
    // an empty text.
    return StorageCore().StorageSetDataWithETag(StoredText(r, "key").c_str(), StoredText(r, "Etag").c_str(),
                                                StoredText(r, "data").c_str(), StoredNumber(r, "accountType"),
                                                StoredNumber(r, "forCredentials"), StoredText(r, "forUsername").c_str(),
                                                StoredNumber(r, "visibility"));
}

int32_t GetDataWithETag(TypedRequest& r)
{
    DataOutputs out(r);
    return StorageCore().StorageGetDataWithETag(
        StoredText(r, "key").c_str(), StoredText(r, "Etag").c_str(), out.data, out.size, StoredNumber(r, "accountType"),
        StoredNumber(r, "forCredentials"), StoredText(r, "forUsername").c_str());
}

int32_t SetProfile(TypedRequest& r)
{
    // The profile goes on as raw JSON, null when missing. forCredential is read as text here,
    // while the data operations read forCredentials as a number.
    return StorageCore().StorageSetProfile(StoredNumber(r, "accountType"), r.parameters["profile"],
                                           StoredNumber(r, "visibility"), StoredText(r, "forCredential").c_str(),
                                           StoredText(r, "selector").c_str(), StoredText(r, "operation").c_str(), false,
                                           nullptr, nullptr);
}

int32_t GetProfile(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return StorageCore().StorageGetProfile(
        StoredNumber(r, "accountType"), StoredList(r, scratch), StoredText(r, "forCredential").c_str(),
        StoredText(r, "include_fields").c_str(), StoredText(r, "selector").c_str(), false, nullptr, nullptr);
}

int32_t DeleteProfile(TypedRequest& r)
{
    return StorageCore().StorageDeleteProfile(StoredNumber(r, "accountType"));
}

int32_t CreateMatcher(TypedRequest& r)
{
    return StorageCore().StorageCreateMatcher(StoredNumber(r, "accountType"), StoredText(r, "matcherName").c_str(),
                                              StoredText(r, "condition").c_str());
}

int32_t GetMatches(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    const Json::Value& limit = r.parameters["limit"];
    // A missing limit, a negative number or a text gives 0, true gives 1, and 2.7 is cut to 2. The
    // typed record has no input for the final map, so it is empty.
    return StorageCore().StorageGetMatches(
        StoredNumber(r, "accountType"), StoredList(r, scratch), StoredText(r, "matcherName").c_str(),
        StoredText(r, "include_fields").c_str(), limit.isConvertibleTo(Json::uintValue) ? limit.asUInt() : 0,
        std::map<std::string, std::string>());
}

int32_t DeleteMatcher(TypedRequest& r)
{
    return StorageCore().StorageDeleteMatcher(StoredNumber(r, "accountType"), StoredText(r, "matcherName").c_str());
}

int32_t GetMatchers(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return StorageCore().StorageGetMatchers(StoredNumber(r, "accountType"), StoredList(r, scratch));
}

int32_t SetProfileVisibility(TypedRequest& r)
{
    // Visibility is passed on as JSON here, unlike in SetData and SetProfile, which read a number
    // and turn other values into -1.
    return StorageCore().StorageSetProfileVisibility(StoredNumber(r, "accountType"), r.parameters["visibility"]);
}

int32_t GetProfileVisibility(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return StorageCore().StorageGetProfileVisibility(StoredNumber(r, "accountType"), StoredList(r, scratch));
}

int32_t GetProfiles(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    return StorageCore().StorageGetProfiles(StoredNumber(r, "accountType"), StoredList(r, scratch),
                                            StoredText(r, "credentials").c_str(),
                                            StoredText(r, "include_fields").c_str());
}

int32_t ProfileInitialize(TypedRequest& r)
{
    // Only this profile operation reads an account type; the ones below take at most the new
    // values from their records.
    return UserProfile::GetInstance()->Initialize(StoredNumber(r, "accountType"));
}

int32_t ProfileSet(TypedRequest& r)
{
    return UserProfile::GetInstance()->SetProfile(r.parameters["newProfile"]);
}

int32_t ProfileMerge(TypedRequest& r)
{
    return UserProfile::GetInstance()->MergeProfile(r.parameters["newProfile"]);
}

int32_t ProfileSetField(TypedRequest& r)
{
    return UserProfile::GetInstance()->SetProfileField(r.parameters["newProfileField"]);
}

int32_t ProfileUpload(TypedRequest& /*r*/)
{
    return UserProfile::GetInstance()->Upload();
}

int32_t ProfileDelete(TypedRequest& /*r*/)
{
    return UserProfile::GetInstance()->Delete();
}

int32_t DownloadConfiguration(TypedRequest& r)
{
    std::vector<ServiceResponse> scratch;
    Tolmar_Oberl* configuration = StorageCore().GetConfiguration();
    // now is read as text, so a number stored under that name arrives as an empty string.
    return configuration->GetConfig(StoredNumber(r, "accountType"), StoredText(r, "Etag"), StoredList(r, scratch),
                                    StoredText(r, "profile_name"), StoredText(r, "clusters_space"),
                                    StoredText(r, "selector"), StoredText(r, "now"));
}

struct StorageTypedEntry {
    int32_t code;
    TypedOperation operation;
};

// 1017 names no operation; 1018 to 1023 are the user profile's.
constexpr StorageTypedEntry kStorageTypedOperations[] = {
    {1001, &SetData},
    {1002, &GetDataWithToken},
    {1003, &GetData},
    {1004, &DeleteData},
    {1005, &SetDataWithETag},
    {1006, &GetDataWithETag},
    {1007, &SetProfile},
    {1008, &GetProfile},
    {1009, &DeleteProfile},
    {1010, &CreateMatcher},
    {1011, &GetMatches},
    {1012, &DeleteMatcher},
    {1013, &GetMatchers},
    {1014, &SetProfileVisibility},
    {1015, &GetProfileVisibility},
    {1016, &GetProfiles},
    {1018, &ProfileInitialize},
    {1019, &ProfileSet},
    {1020, &ProfileMerge},
    {1021, &ProfileSetField},
    {1022, &ProfileUpload},
    {1023, &ProfileDelete},
    {Tolmar_Oberl::kConfigCode, &DownloadConfiguration},
};

// Turns a member of the core into the plain function that the handle table stores. The member is a
// template argument, so each form gets its own function without any stored state, and the
// parameter type picks the TolmarRequest& overload where a name such as StorageSetData has
// several.
template <int32_t (Tolmar::*Form)(TolmarRequest&)>
int32_t RunStorageForm(TolmarRequest& request)
{
    return (StorageCore().*Form)(request);
}

// The two tables can differ for one code: 1002 is StorageGetDataWithToken for a typed record but
// the request form of StorageGetData for a handle.
struct StorageHandleEntry {
    int32_t code;
    HandleOperation operation;
};

// 1003 has a function form only.
constexpr StorageHandleEntry kStorageHandleOperations[] = {
    {1001, &RunStorageForm<&Tolmar::StorageSetData>},
    {1002, &RunStorageForm<&Tolmar::StorageGetData>},
    {1004, &RunStorageForm<&Tolmar::StorageDeleteData>},
    {1005, &RunStorageForm<&Tolmar::StorageSetDataWithETag>},
    {1006, &RunStorageForm<&Tolmar::StorageGetDataWithETag>},
    {1007, &RunStorageForm<&Tolmar::StorageSetProfile>},
    {1008, &RunStorageForm<&Tolmar::StorageGetProfile>},
    {1009, &RunStorageForm<&Tolmar::StorageDeleteProfile>},
    {1010, &RunStorageForm<&Tolmar::StorageCreateMatcher>},
    {1011, &RunStorageForm<&Tolmar::StorageGetMatches>},
    {1012, &RunStorageForm<&Tolmar::StorageDeleteMatcher>},
    {1013, &RunStorageForm<&Tolmar::StorageGetMatchers>},
    {1014, &RunStorageForm<&Tolmar::StorageSetProfileVisibility>},
    {1015, &RunStorageForm<&Tolmar::StorageGetProfileVisibility>},
    {1016, &RunStorageForm<&Tolmar::StorageGetProfiles>},
};

}  // namespace

void RegisterStorageOperations()
{
    // The tables are entered separately because their codes differ: 1003 and 1018 to 1023, for
    // example, appear only in the typed one.
    for (const StorageTypedEntry& entry : kStorageTypedOperations) {
        SetTypedOperation(entry.code, entry.operation);
    }
    for (const StorageHandleEntry& entry : kStorageHandleOperations) {
        SetHandleOperation(entry.code, entry.operation);
    }
}

}  // namespace tolmar
