#include "AssetOperations.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "tolmar/RequestDispatch.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"

namespace tolmar {

namespace {

Tolmar& AssetCore()
{
    return *Tolmar::GetInstance();
}

std::string AssetStoredText(const TypedRequest& request, const char* name)
{
    const Json::Value& value = request.parameters[name];
    return value.isString() ? value.asString() : std::string();
}

// A signed input; `absent` when missing or of another type.
int32_t AssetStoredNumber(const TypedRequest& request, const char* name, int32_t absent)
{
    const Json::Value& value = request.parameters[name];
    return value.isInt() ? value.asInt() : absent;
}

uint32_t AssetStoredCount(const TypedRequest& request, const char* name)
{
    const Json::Value& value = request.parameters[name];
    return value.isUInt() ? value.asUInt() : 0;
}

bool AssetStoredFlag(const TypedRequest& request, const char* name)
{
    const Json::Value& value = request.parameters[name];
    return value.isBool() && value.asBool();
}

// The record's outputs, or scratch ones (a scratch block is freed).
struct AssetOutputs {
    explicit AssetOutputs(TypedRequest& request)
        : list(request.listOutput != nullptr ? static_cast<std::vector<ServiceResponse>*>(request.listOutput)
                                             : &scratchList),
          text(request.secondOutput != nullptr ? static_cast<std::string*>(request.secondOutput) : &scratchText),
          data(request.dataOutput != nullptr ? static_cast<uint8_t**>(request.dataOutput) : &scratchData),
          size(request.sizeOutput != nullptr ? static_cast<int32_t*>(request.sizeOutput) : &scratchSize)
    {
    }
    ~AssetOutputs() { std::free(scratchData); }
    AssetOutputs(const AssetOutputs&) = delete;
    AssetOutputs& operator=(const AssetOutputs&) = delete;

    std::vector<ServiceResponse> scratchList;
    std::string scratchText;
    uint8_t* scratchData = nullptr;
    int32_t scratchSize = 0;
    std::vector<ServiceResponse>* list;
    std::string* text;
    uint8_t** data;
    int32_t* size;
};

int32_t TypedAssetGet(TypedRequest& r)
{
    AssetOutputs out(r);
    return AssetCore().AssetGet(AssetStoredText(r, "asset_name").c_str(), out.data, out.size,
                                AssetStoredNumber(r, "fromOffset", -1), AssetStoredNumber(r, "toOffset", -1));
}

int32_t TypedAssetUpload(TypedRequest& r)
{
    // The bytes travel with the record as its "data" text; "dataSize" of
    // them are sent.
    const std::string data = AssetStoredText(r, "data");
    const int32_t given = AssetStoredNumber(r, "dataSize", static_cast<int32_t>(data.size()));
    const int32_t size =
        given < 0 || static_cast<size_t>(given) > data.size() ? static_cast<int32_t>(data.size()) : given;
    return AssetCore().AssetUpload(AssetStoredNumber(r, "accountType", -1), AssetStoredText(r, "asset_name").c_str(),
                                   reinterpret_cast<const uint8_t*>(data.data()), size, AssetStoredFlag(r, "_override"),
                                   AssetStoredFlag(r, "only_this_client"));
}

int32_t TypedAssetGetHash(TypedRequest& r)
{
    AssetOutputs out(r);
    return AssetCore().AssetGetHash(AssetStoredText(r, "asset_name").c_str(), *out.list);
}

int32_t TypedAssetGetSize(TypedRequest& r)
{
    AssetOutputs out(r);
    return AssetCore().AssetGetSize(AssetStoredText(r, "asset_name").c_str(), *out.list);
}

int32_t TypedAssetCreateCoupons(TypedRequest& r)
{
    AssetOutputs out(r);
    return AssetCore().AssetCreateCoupons(AssetStoredNumber(r, "accountType", -1), AssetStoredText(r, "data").c_str(),
                                          *out.text, AssetStoredCount(r, "coupon_length"),
                                          AssetStoredCount(r, "number_of_coupons"), AssetStoredCount(r, "coupon_uses"));
}

int32_t TypedAssetGetCoupon(TypedRequest& r)
{
    AssetOutputs out(r);
    return AssetCore().AssetGetCoupon(AssetStoredText(r, "coupon_code").c_str(), out.data, out.size);
}

int32_t TypedAssetGetUrl(TypedRequest& r)
{
    AssetOutputs out(r);
    return AssetCore().AssetGetUrl(AssetStoredText(r, "asset_name").c_str(), *out.text);
}

int32_t TypedAssetGetETag(TypedRequest& r)
{
    AssetOutputs out(r);
    return AssetCore().AssetGetETag(AssetStoredText(r, "asset_name").c_str(), *out.text);
}

struct AssetTypedEntry {
    int32_t code;
    TypedOperation operation;
};

constexpr AssetTypedEntry kAssetTypedOperations[] = {
    {4501, &TypedAssetGet},     {4503, &TypedAssetUpload},        {4504, &TypedAssetGetHash},
    {4505, &TypedAssetGetSize}, {4506, &TypedAssetCreateCoupons}, {4507, &TypedAssetGetCoupon},
    {4508, &TypedAssetGetUrl},  {4509, &TypedAssetGetETag},
};

template <int32_t (Tolmar::*Form)(TolmarRequest&)>
int32_t RunAssetForm(TolmarRequest& request)
{
    return (AssetCore().*Form)(request);
}

struct AssetHandleEntry {
    int32_t code;
    HandleOperation operation;
};

constexpr AssetHandleEntry kAssetHandleOperations[] = {
    {4501, &RunAssetForm<&Tolmar::AssetGet>},       {4502, &RunAssetForm<&Tolmar::AssetGetIfNoneMatch>},
    {4503, &RunAssetForm<&Tolmar::AssetUpload>},    {4504, &RunAssetForm<&Tolmar::AssetGetHash>},
    {4505, &RunAssetForm<&Tolmar::AssetGetSize>},   {4506, &RunAssetForm<&Tolmar::AssetCreateCoupons>},
    {4507, &RunAssetForm<&Tolmar::AssetGetCoupon>}, {4508, &RunAssetForm<&Tolmar::AssetGetUrl>},
    {4509, &RunAssetForm<&Tolmar::AssetGetETag>},
};

}  // namespace

void RegisterAssetOperations()
{
    for (const AssetTypedEntry& entry : kAssetTypedOperations) {
        SetTypedOperation(entry.code, entry.operation);
    }
    for (const AssetHandleEntry& entry : kAssetHandleOperations) {
        SetHandleOperation(entry.code, entry.operation);
    }
}

}  // namespace tolmar
