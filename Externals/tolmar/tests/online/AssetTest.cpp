/*
 * Runs the asset operations of the core against the local test services and checks what went over
 * the wire as well as what came back. Operations come in a function form with plain arguments and
 * a request form that reads a parameter handle; tables of lambdas let one loop drive both. The
 * usual round is to clear the service log, make the call, then read the logged requests, so a
 * missing Reset would mix one case's traffic into the next. Later tests queue request forms, drive
 * the asset client directly and run typed records, where a callback hands the result back through
 * a shared AssetHeard.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "StorageTestKit.h"
#include "tolmar/Corvo.h"
#include "tolmar/RequestDispatch.h"
#include "tolmar/ServiceRequest.h"
#include "tolmar/Tolmar.h"
#include "tolmar/TolmarRequest.h"
#include "tolmar/TypedRequest.h"
#include "zkf/core/SyncEvent.h"

namespace {

using tolmar::Corvo;
using tolmar::ServiceResponse;
using tolmar::Tolmar;
using tolmar::TolmarRequest;

constexpr int32_t kAssetAnon = Tolmar::kAnonymousAccount;

// Fixture for the asset operations, on top of the storage tests' base, which supplies the core,
// the services and the handle helpers. The helpers are public because the table lambdas reach them
// through an AssetTest reference, and C++ denies a derived test class protected access through its
// base type.
class AssetTest : public tolmar::test::StorageTestBase {
protected:
    void SetUp() override
    {
        // The base comes first: the core pointer used on the next line is a member it provides. If
        // Initialize fails, the fatal assertion keeps the test body from running.
        StorageTestBase::SetUp();
        ASSERT_EQ(core->Initialize("game", false, nullptr, nullptr), 0);
    }

public:
    // The table rows reach these through the fixture.
    static TolmarRequest AssetHandle(const char* parameters) { return StorageHandle(parameters); }
    // A request form run on a handle made from JSON text; the handle is
    // kept for the caller to read (and release).
    int32_t RunAssetForm(int32_t (Tolmar::*form)(TolmarRequest&), TolmarRequest& request)
    {
        // Called through a local, for gcc 12's vptr check (see StorageTest).
        Tolmar* const target = core;
        return (target->*form)(request);
    }
    // Shorthand for cases that need just the result code: it makes the handle, runs the form
    // through the overload above and releases the handle again. A test that reads the response
    // must use the other overload, or call the form itself, and release afterwards.
    int32_t RunAssetForm(int32_t (Tolmar::*form)(TolmarRequest&), const char* parameters)
    {
        TolmarRequest request = StorageHandle(parameters);
        const int32_t result = RunAssetForm(form, request);
        request.Release();
        return result;
    }
    // Narrows the log to asset paths, so the login an upload or coupon call triggers under
    // "/auth/" does not disturb the count of asset requests.
    std::vector<Json::Value> AssetRequests() { return LoggedUnder("/asset/"); }
};

// What one asset operation sends: method, path, parameter text, headers
// that must and must not be there, and the scope it logs in with (none for
// the reads).
struct AssetWireCase {
    const char* name;
    // Takes both the fixture and the core: request form rows go through the fixture's
    // RunAssetForm, function form rows call the core directly.
    std::function<int32_t(AssetTest&, Tolmar&)> call;
    int32_t result;
    const char* method;
    std::string path;
    // Compared as one whole text, so an extra, missing or reordered parameter fails the case.
    std::string parameters;
    std::vector<std::pair<std::string, std::string>> headers;
    // Needed beside the list above, which checks just the headers it names and would not notice an
    // unwanted Range.
    std::vector<std::string> absentHeaders;
    const char* scope;
};

// Walks one table through both forms and checks result, request line, parameters, headers and
// login scope for each row. A new row needs an outcome for every one of these, since the loop has
// no way to skip a check except the empty header lists.
TEST_F(AssetTest, EachOperationSendsItsRequestInBothForms)
{
    const std::string token = "access_token=token-game";
    // The lambdas capture these outputs by reference, so the rows share them. The loop frees and
    // clears the buffer after each call.
    uint8_t* data = nullptr;
    int32_t size = 0;
    std::vector<ServiceResponse> list;
    std::string text;
    // The explicit length keeps the zero byte; built from the literal alone, the string would end
    // after "a".
    const std::string zeroes("a\0b", 3);
    const AssetWireCase cases[] = {
        {"read, function form, no range",
         [&](AssetTest&, Tolmar& t) { return t.AssetGet("car", &data, &size, -1, -1); },
         0,
         "GET",
         "/asset/assets/game/car",
         "",
         {},
         {"Range", "If-None-Match"},
         nullptr},
        {"read, request form without offsets",
         [](AssetTest& f, Tolmar&) { return f.RunAssetForm(&Tolmar::AssetGet, R"({"asset_name": "car"})"); },
         0,
         "GET",
         "/asset/assets/game/car",
         "",
         {},
         {"Range", "If-None-Match"},
         nullptr},
        {"read, request form from offset 100 only",
         [](AssetTest& f, Tolmar&) {
             // With a start and no end the range stays open: from_offset 100 gives "bytes=100-".
             return f.RunAssetForm(&Tolmar::AssetGet, R"({"asset_name": "car", "from_offset": 100})");
         },
         0,
         "GET",
         "/asset/assets/game/car",
         "",
         {{"Range", "bytes=100-"}},
         {"If-None-Match"},
         nullptr},
        {"conditional read with its own offset names",
         [](AssetTest& f, Tolmar&) {
             // This form reads "fromOffset" and "toOffset", while the plain read takes
             // "from_offset" and "to_offset". The e-tag keeps its own quotes, hence the escaped
             // ones inside the JSON string.
             return f.RunAssetForm(&Tolmar::AssetGetIfNoneMatch,
                                   R"({"asset_name": "car", "Etag": "\"old\"", "fromOffset": 2, "toOffset": 9})");
         },
         0,
         "GET",
         "/asset/assets/game/car",
         "",
         {{"If-None-Match", "\"old\""}, {"Range", "bytes=2-9"}},
         {},
         nullptr},
        {"upload, function form keeps bytes of value 0, flags as given",
         [&](AssetTest&, Tolmar& t) {
             // With both flags false neither shows up in the parameters. The size argument of 3
             // carries the zero byte through, and it arrives encoded as "%00".
             return t.AssetUpload(kAssetAnon, "car", reinterpret_cast<const uint8_t*>(zeroes.data()), 3, false, false);
         },
         0,
         "POST",
         "/asset/assets/game/car",
         token + "&data=a%00b",
         {},
         {},
         "asset_upload"},
        {"upload, request form defaults",
         [](AssetTest& f, Tolmar&) {
             // Leaving the flags out of the handle is not the same as passing false for both:
             // only_this_client counts as true and is sent, override counts as false and is left
             // out.
             return f.RunAssetForm(&Tolmar::AssetUpload, R"({"accountType": 16, "asset_name": "car", "data": "d"})");
         },
         0,
         "POST",
         "/asset/assets/game/car",
         token + "&data=d&only_this_client=true",
         {},
         {},
         "asset_upload"},
        {"upload, request form with both flags turned",
         [](AssetTest& f, Tolmar&) {
             // The opposite of the defaults. A flag that is false is dropped from the text rather
             // than sent as "=false", so only_this_client disappears and "override=true" takes its
             // place.
             return f.RunAssetForm(
                 &Tolmar::AssetUpload,
                 R"({"accountType": 16, "asset_name": "car", "data": "d", "override": true, "only_this_client": false})");
         },
         0,
         "POST",
         "/asset/assets/game/car",
         token + "&data=d&override=true",
         {},
         {},
         "asset_upload"},
        {"hash, function form",
         [&](AssetTest&, Tolmar& t) { return t.AssetGetHash("car", list); },
         0,
         "GET",
         "/asset/assets/game/car/metadata/hash",
         "",
         {},
         {},
         nullptr},
        {"size, request form",
         [](AssetTest& f, Tolmar&) { return f.RunAssetForm(&Tolmar::AssetGetSize, R"({"asset_name": "car"})"); },
         0,
         "GET",
         "/asset/assets/game/car/metadata/size",
         "",
         {},
         {},
         nullptr},
        {"coupons, function form sends no count and no uses of 0",
         [&](AssetTest&, Tolmar& t) { return t.AssetCreateCoupons(kAssetAnon, "promo", text, 6, 0, 0); },
         0,
         "POST",
         "/asset/coupons/game",
         token + "&data=promo&length=6",
         {},
         {},
         "asset_upload"},
        {"coupons, request form uses default to 1",
         [](AssetTest& f, Tolmar&) {
             // The numbers are set in code as unsigned values because the form insists on that
             // type. Written in the JSON text, a small number such as 6 would parse as signed and
             // be refused, as RefusedCallsSendNothing shows.
             TolmarRequest request = f.AssetHandle(R"({"accountType": 16, "data": "promo"})");
             request.SetParameter("length", 6u);
             request.SetParameter("num", 2u);
             const int32_t result = f.RunAssetForm(&Tolmar::AssetCreateCoupons, request);
             request.Release();
             return result;
         },
         0,
         "POST",
         "/asset/coupons/game",
         token + "&data=promo&num=2&length=6&uses=1",
         {},
         {},
         "asset_upload"},
        {"unknown coupon, function form",
         [&](AssetTest&, Tolmar& t) { return t.AssetGetCoupon("C 1", &data, &size); },
         404,
         "GET",
         "/asset/coupons/game/C%201",
         "",
         {},
         {},
         nullptr},
        {"address, request form",
         [](AssetTest& f, Tolmar&) { return f.RunAssetForm(&Tolmar::AssetGetUrl, R"({"asset_name": "car"})"); },
         0,
         "GET",
         "/asset/assets/game/car/url",
         "",
         {},
         {},
         nullptr},
        {"e-tag, function form",
         [&](AssetTest&, Tolmar& t) { return t.AssetGetETag("car", text); },
         0,
         "HEAD",
         "/asset/assets/game/car",
         "",
         {},
         {"Range"},
         nullptr},
    };
    for (const AssetWireCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case logs in afresh, so its scope shows in its own authorisation.
        core->AuthLogout(kAssetAnon);
        // Follows the logout so that anything logged up to here is dropped and the log holds just
        // what this case causes.
        services.Reset();
        EXPECT_EQ(c.call(*this, *core), c.result);
        // The read operations allocate the buffer with malloc semantics, so the caller frees it.
        // For a case that left it null this does nothing.
        std::free(data);
        // Without this, a following case that does not write the buffer would free the same block
        // a second time.
        data = nullptr;
        const std::vector<Json::Value> sent = AssetRequests();
        // Fatal, because front() on an empty list is undefined. It also proves that a call costs
        // exactly one asset request.
        ASSERT_EQ(sent.size(), 1u);
        const Json::Value& request = sent.front();
        EXPECT_EQ(request["method"].asString(), c.method);
        EXPECT_EQ(request["path"].asString(), c.path);
        EXPECT_EQ(ParameterText(request), c.parameters);
        for (const auto& [header, value] : c.headers) {
            EXPECT_EQ(request["headers"][header].asString(), value) << header;
        }
        for (const std::string& header : c.absentHeaders) {
            EXPECT_FALSE(request["headers"].isMember(header)) << header;
        }
        // Reads must not log in at all, while uploads and coupons must log in once and with the
        // expected scope.
        const std::vector<std::string> scopes = LoggedScopes();
        if (c.scope == nullptr) {
            EXPECT_TRUE(scopes.empty());
        } else {
            ASSERT_EQ(scopes.size(), 1u);
            EXPECT_EQ(scopes.front(), Encoded(c.scope));
        }
    }
}

// A name is one path part whatever it holds: separators, dot parts, query
// and fragment marks, "%" and spaces are sent encoded, so no name reaches
// another resource; names of unreserved characters only go as they are.
TEST_F(AssetTest, AssetNamesStayOnePathPart)
{
    // Left is the name handed in, right the path part expected on the wire. Dots are normally left
    // alone, as in "...", but "." and ".." on their own would be taken as path steps and so become
    // "%2E" and "%2E%2E". A "%" is encoded even when it looks like an escape already: "%2F" turns
    // into "%252F". Non-ASCII text is encoded byte by byte, so "é" in UTF-8 gives "%C3%A9".
    const std::pair<std::string, std::string> names[] = {
        {"car", "car"},
        {"A-Z.a_z~09", "A-Z.a_z~09"},
        {"...", "..."},
        {"maps/level1", "maps%2Flevel1"},
        {"../other", "..%2Fother"},
        {"..", "%2E%2E"},
        {".", "%2E"},
        {"a?b=1&c", "a%3Fb%3D1%26c"},
        {"x#frag", "x%23frag"},
        {"100%", "100%25"},
        {"%2F", "%252F"},
        {"my car", "my%20car"},
        {"\xC3\xA9t\xC3\xA9", "%C3%A9t%C3%A9"},
    };
    uint8_t* data = nullptr;
    int32_t size = 0;
    std::string text;
    std::vector<ServiceResponse> list;
    const uint8_t byte = 1;
    for (const auto& [name, part] : names) {
        SCOPED_TRACE(name);
        const std::string base = "/asset/assets/game/" + part;
        // Covers the operations that build a path from a name, including those that add a suffix:
        // the encoded part must stay in front of "/metadata/hash" or "/url". Coupon codes go
        // through the same encoding under their own folder.
        const std::pair<std::function<void()>, std::string> calls[] = {
            {[&] { core->AssetGet(name.c_str(), &data, &size, -1, -1); }, base},
            {[&] { core->AssetGetETag(name.c_str(), text); }, base},
            {[&] { core->AssetUpload(kAssetAnon, name.c_str(), &byte, 1, false, true); }, base},
            {[&] { core->AssetGetHash(name.c_str(), list); }, base + "/metadata/hash"},
            {[&] { core->AssetGetUrl(name.c_str(), text); }, base + "/url"},
            {[&] { core->AssetGetCoupon(name.c_str(), &data, &size); }, "/asset/coupons/game/" + part},
        };
        for (const auto& [call, path] : calls) {
            core->AuthLogout(kAssetAnon);
            services.Reset();
            // The return code is ignored on purpose here; just the path that was sent matters.
            call();
            std::free(data);
            data = nullptr;
            const std::vector<Json::Value> sent = AssetRequests();
            ASSERT_EQ(sent.size(), 1u) << path;
            EXPECT_EQ(sent.front()["path"].asString(), path);
        }
    }
}

// Checks how the two offsets of a read turn into a Range header, where -1 stands for an offset
// that was not given.
TEST_F(AssetTest, RangeHeaderNamesTheBytesTheCallerMeant)
{
    struct Case {
        int32_t from;
        int32_t to;
        const char* range;  // null: no header at all
    };
    // Both ends are inclusive, so 5 to 5 is one byte and 0 to 0 is the first byte, not "no range".
    // A missing start becomes 0, which makes -1 to 200 "bytes=0-200". An end before the start is
    // dropped: 100 to 50 becomes "bytes=100-". With both missing no header is sent.
    const Case cases[] = {
        {100, -1, "bytes=100-"}, {100, 50, "bytes=100-"}, {-1, 200, "bytes=0-200"},
        {-1, -1, nullptr},       {0, 0, "bytes=0-0"},     {5, 5, "bytes=5-5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + ", " + std::to_string(c.to));
        services.Reset();
        uint8_t* data = nullptr;
        int32_t size = 0;
        // The service answers a ranged read whole, with 200.
        EXPECT_EQ(core->AssetGet("car", &data, &size, c.from, c.to), 0);
        // The text is built from pointer and size, so nothing here relies on a terminating zero.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), "asset:assets/game/car");
        std::free(data);
        const std::vector<Json::Value> sent = AssetRequests();
        ASSERT_EQ(sent.size(), 1u);
        if (c.range == nullptr) {
            EXPECT_FALSE(sent.front()["headers"].isMember("Range"));
        } else {
            EXPECT_EQ(sent.front()["headers"]["Range"].asString(), c.range);
        }
    }
}

// Follows one asset through its life on the service: upload, read, e-tag, conditional read,
// metadata and address, then a coupon made and fetched. The steps build on each other, so most of
// the calls are fatal assertions.
TEST_F(AssetTest, UploadedBytesComeBackWithTheirETagAndMetadata)
{
    const std::string zeroes("a\0b", 3);
    // The zero byte in the middle shows that neither direction treats the content as a C string.
    ASSERT_EQ(core->AssetUpload(kAssetAnon, "car", reinterpret_cast<const uint8_t*>(zeroes.data()), 3, false, true), 0);
    uint8_t* data = nullptr;
    int32_t size = 0;
    ASSERT_EQ(core->AssetGet("car", &data, &size, -1, -1), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), static_cast<size_t>(size)), zeroes);
    std::free(data);

    std::string eTag;
    ASSERT_EQ(core->AssetGetETag("car", eTag), 0);
    EXPECT_FALSE(eTag.empty());
    // The current e-tag: 304 and an empty bytes response.
    TolmarRequest request = StorageHandle(R"({"asset_name": "car"})");
    // Set as a value instead of being pasted into the JSON text, where the quotes inside an e-tag
    // would need escaping.
    request.SetParameter("Etag", eTag);
    EXPECT_EQ(core->AssetGetIfNoneMatch(request), 304);
    EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kData);
    EXPECT_TRUE(request.GetResponseData().empty());
    request.Release();

    // Starts with one entry to show that the function form appends: the list has two entries
    // afterwards and the new one is at index 1. The request form further down has a list of its
    // own and ends with one.
    std::vector<ServiceResponse> list(1);
    ASSERT_EQ(core->AssetGetSize("car", list), 0);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].type, Tolmar::kAssetEntryKind);
    EXPECT_EQ(list[1].value["size"].asInt(), 3);
    // The variable is reused for several handles. Each one is released before the next is
    // assigned.
    request = StorageHandle(R"({"asset_name": "car"})");
    ASSERT_EQ(core->AssetGetHash(request), 0);
    ASSERT_EQ(request.GetResponseList().size(), 1u);
    EXPECT_EQ(request.GetResponseList()[0].type, Tolmar::kAssetEntryKind);
    EXPECT_EQ(request.GetResponseList()[0].value["hash"].asString().size(), 32u);
    request.Release();

    std::string url;
    ASSERT_EQ(core->AssetGetUrl("car", url), 0);
    EXPECT_EQ(url, "https://" + services.ServiceHost("asset") + "/files/game/car");

    std::string codes;
    // The last three arguments are length, count and uses: one coupon with a code of length 5 that
    // can be used twice. The codes come back as the text of a JSON array, which is parsed below to
    // get at the first one.
    ASSERT_EQ(core->AssetCreateCoupons(kAssetAnon, "promo", codes, 5, 1, 2), 0);
    Json::Value made;
    std::istringstream stream(codes);
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &made, &errors)) << codes;
    ASSERT_EQ(made.size(), 1u);
    request = StorageHandle("{}");
    request.SetParameter("coupon_code", made[0].asString());
    ASSERT_EQ(core->AssetGetCoupon(request), 0);
    // Searched as raw text for the uses asked for above. This happens before Release, while the
    // handle still holds the response.
    const std::vector<uint8_t>& coupon = request.GetResponseData();
    EXPECT_NE(std::string(coupon.begin(), coupon.end()).find("\"uses\": 2"), std::string::npos);
    request.Release();
}

TEST_F(AssetTest, ETagAnswersTakeEitherHeaderAndARedirectCountsAsFound)
{
    // A redirect is not followed: its own e-tag is the answer.
    Json::Value script;
    // Scripts the answer by hand because it needs headers of its own. The tag comes under the
    // spelling "Etag".
    script["method"] = "HEAD";
    script["path"] = "/asset/assets/game/moved";
    script["status"] = 302;
    script["headers"]["Etag"] = "\"low\"";
    // Leads away from the test services, so a client that followed it could not come back with the
    // scripted tag.
    script["headers"]["Location"] = "https://127.0.0.1:1/elsewhere";
    services.Script(script);
    std::string eTag;
    EXPECT_EQ(core->AssetGetETag("moved", eTag), 0);
    EXPECT_EQ(eTag, "\"low\"");
    TolmarRequest request = StorageHandle(R"({"asset_name": "moved"})");
    EXPECT_EQ(core->AssetGetETag(request), 0);
    EXPECT_EQ(request.GetResponseText(), "\"low\"");
    request.Release();
    // Two calls, two requests: neither form sent a second one because of the redirect.
    EXPECT_EQ(AssetRequests().size(), 2u);

    // A missing asset still hands back what the answer carried.
    ScriptRoute("HEAD", "/asset/assets/game/gone", 404, {""});
    // Filled beforehand to prove that a 404 overwrites the output with an empty text instead of
    // leaving the old tag in place.
    eTag = "stale";
    EXPECT_EQ(core->AssetGetETag("gone", eTag), 404);
    EXPECT_EQ(eTag, "");
}

TEST_F(AssetTest, MetadataThatIsNotJsonFailsOnlyTheRequestForm)
{
    // Both forms below meet this answer: status 200 with a body that does not parse.
    ScriptRoute("GET", "/asset/assets/game/car/metadata/hash", 200, {"not json"});
    std::vector<ServiceResponse> list;
    // The function form reports the transfer's success and leaves the list empty, so a caller must
    // look at the list as well as the result.
    EXPECT_EQ(core->AssetGetHash("car", list), 0);
    EXPECT_TRUE(list.empty());
    TolmarRequest request = StorageHandle(R"({"asset_name": "car"})");
    EXPECT_EQ(core->AssetGetHash(request), Tolmar::kResultBadAnswer);
    // Even on failure the handle is marked as holding a list, so reading the response as one stays
    // valid and yields no entries.
    EXPECT_EQ(request.GetResponseKind(), TolmarRequest::kList);
    EXPECT_TRUE(request.GetResponseList().empty());
    request.Release();
}

// Bad arguments and accounts must be turned down before anything goes out. The expected codes tell
// two kinds apart: -22 for an argument that is missing, empty, out of range or of the wrong type,
// and -19 for an account that is valid but not logged in.
TEST_F(AssetTest, RefusedCallsSendNothing)
{
    uint8_t* data = nullptr;
    int32_t size = 0;
    std::string text;
    std::vector<ServiceResponse> list;
    const uint8_t byte = 1;
    struct Case {
        const char* name;
        std::function<int32_t(AssetTest&, Tolmar&)> call;
        int32_t result;
    };
    const Case cases[] = {
        // An empty name would address the client's whole folder (or the
        // coupon list) instead.
        {"empty asset name, read", [&](AssetTest&, Tolmar& t) { return t.AssetGet("", &data, &size, -1, -1); }, -22},
        {"empty asset name, upload",
         [&](AssetTest&, Tolmar& t) { return t.AssetUpload(kAssetAnon, "", &byte, 1, false, true); }, -22},
        {"null asset name, e-tag", [&](AssetTest&, Tolmar& t) { return t.AssetGetETag(nullptr, text); }, -22},
        {"empty coupon code", [&](AssetTest&, Tolmar& t) { return t.AssetGetCoupon("", &data, &size); }, -22},
        {"empty asset name, request form",
         [](AssetTest& f, Tolmar&) { return f.RunAssetForm(&Tolmar::AssetGetUrl, R"({"asset_name": ""})"); }, -22},
        {"empty coupon code, request form",
         [](AssetTest& f, Tolmar&) { return f.RunAssetForm(&Tolmar::AssetGetCoupon, R"({"coupon_code": ""})"); }, -22},
        {"to_offset as text",
         [](AssetTest& f, Tolmar&) {
             // Types are not converted: the text "200" is refused even though it reads as a
             // number.
             return f.RunAssetForm(&Tolmar::AssetGet, R"({"asset_name": "car", "to_offset": "200"})");
         },
         -22},
        {"coupon count as a signed number",
         [](AssetTest& f, Tolmar&) {
             // Numbers in JSON text parse as signed when they fit, and the form accepts unsigned
             // ones. The accepted counterpart in the table at the top sets them with the "u"
             // suffix.
             return f.RunAssetForm(&Tolmar::AssetCreateCoupons,
                                   R"({"accountType": 16, "data": "d", "length": 6, "num": 1})");
         },
         -22},
        {"upload without accountType",
         [](AssetTest& f, Tolmar&) {
             return f.RunAssetForm(&Tolmar::AssetUpload, R"({"asset_name": "car", "data": "d"})");
         },
         -22},
        {"upload for a type not logged in",
         [&](AssetTest&, Tolmar& t) { return t.AssetUpload(3, "car", &byte, 1, false, true); }, -19},
        {"coupons for a type out of range",
         [&](AssetTest&, Tolmar& t) { return t.AssetCreateCoupons(20, "d", text, 1, 1, 1); }, -22},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.Reset();
        EXPECT_EQ(c.call(*this, *core), c.result);
        EXPECT_TRUE(AssetRequests().empty());
        // No login was tried either, so the refusal comes before the authorisation step.
        EXPECT_TRUE(LoggedUnder("/auth/").empty());
    }
    // Ends the instance that SetUp initialised. The member has to be fetched anew, because the old
    // pointer no longer stands for a live core and RunAssetForm goes through it too.
    Tolmar::Shutdown();
    core = Tolmar::GetInstance();
    EXPECT_EQ(core->AssetGet("car", &data, &size, -1, -1), Tolmar::kResultNotInitialized);
    EXPECT_EQ(RunAssetForm(&Tolmar::AssetGetHash, R"({"asset_name": "car"})"), Tolmar::kResultNotInitialized);
    EXPECT_EQ(core->AssetCancelAllRequests(), Tolmar::kResultNotInitialized);
}

// Carries a result from a callback to the waiting test. The fields are atomic because the callback
// may run on another thread, and result starts at 1 so that a 0 proves the callback wrote it.
struct AssetHeard {
    std::atomic<int32_t> code{0};
    std::atomic<int32_t> result{1};
    zkf::SyncEvent done;
};

// Completion callback for request handles. The event is set last: once the test wakes it reads
// both values, and the object, which lives on its stack, may go away.
void OnAssetRequestHeard(TolmarRequest request)
{
    auto* heard = static_cast<AssetHeard*>(request.GetUserValue());
    heard->code = request.GetRequestCode();
    heard->result = request.GetResult();
    heard->done.Set();
}

// Runs three asset operations through the queue and checks the code and result their callbacks
// report.
TEST_F(AssetTest, QueuedRequestFormsRunOnTheAssetWorker)
{
    for (const int32_t code : {4501, 4502, 4509}) {
        SCOPED_TRACE(code);
        // Fresh for each round, so an event set by the previous operation cannot satisfy this
        // wait.
        AssetHeard heard;
        TolmarRequest request = StorageHandle(R"({"asset_name": "car", "Etag": ""})");
        // Makes the form queue the work: the 0 it returns then means "accepted", and the outcome
        // arrives through the callback.
        request.SetAsync(true);
        request.SetUserValue(&heard);
        request.SetCompletionCallback(&OnAssetRequestHeard);
        const int32_t queued = code == 4501   ? core->AssetGet(request)
                               : code == 4502 ? core->AssetGetIfNoneMatch(request)
                                              : core->AssetGetETag(request);
        ASSERT_EQ(queued, 0);
        ASSERT_TRUE(heard.done.Wait(0));
        EXPECT_EQ(heard.code.load(), code);
        EXPECT_EQ(heard.result.load(), 0);
        // Comes after the wait, when the callback has finished reading the handle.
        request.Release();
    }
}

// The asset client, noting the request code of every answer it takes.
class CodeNotingCorvo : public Corvo {
public:
    using Corvo::Corvo;
    // Replaces the inherited handling and just records the code, which would otherwise not be
    // visible from outside the client.
    void OnResponse(const std::string& /*body*/, tolmar::ServiceRequest* request) override
    {
        codes.push_back(request->requestCode);
    }
    std::vector<int32_t> codes;
};

TEST_F(AssetTest, AnyMetadataFieldIsAskedForAndOnlyHashAndSizeHaveCodes)
{
    // Talks to the asset host directly, without the core in between, because the field name is a
    // free argument at this level.
    CodeNotingCorvo client("game", services.ServiceHost("asset"));
    // Keeps the client updating while the blocking call below waits. Declared after the client, it
    // is destroyed first and never updates a dead one.
    tolmar::test::UpdatePump pump(client);
    // An unknown field such as "colour" is still requested under its own path, but with request
    // code 0.
    const std::pair<const char*, int32_t> cases[] = {{"hash", 4504}, {"size", 4505}, {"colour", 0}};
    for (const auto& [field, code] : cases) {
        SCOPED_TRACE(field);
        services.Reset();
        client.codes.clear();
        uint8_t* data = nullptr;
        int32_t size = 0;
        client.GetAssetMetadata(nullptr, "car", field, &data, &size);
        std::free(data);
        // Compares the whole list, so a second answer for the same call would fail as well.
        EXPECT_EQ(client.codes, std::vector<int32_t>{code});
        const std::vector<Json::Value> sent = AssetRequests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front()["path"].asString(), std::string("/asset/assets/game/car/metadata/") + field);
    }
}

// Counterpart of OnAssetRequestHeard for typed records, which pass code, result and user pointer
// directly instead of a handle. Here too the event is set last.
void OnAssetTypedHeard(int32_t code, const std::string& /*message*/, int32_t result, void* user)
{
    auto* heard = static_cast<AssetHeard*>(user);
    heard->code = code;
    heard->result = result;
    heard->done.Set();
}

// A typed record names its operation by request code and its arguments by parameter name. The
// table checks that these reach the right argument positions and that the outputs and the callback
// are served.
TEST_F(AssetTest, TypedRecordsRunTheFunctionFormsByParameterName)
{
    struct Case {
        int32_t code;
        const char* parameters;
        int32_t result;
        const char* text;  // the text output, when the operation has one
        const char* sent;  // the parameter text sent, when checked
    };
    const Case cases[] = {
        {4508, R"({"asset_name": "car"})", 0, "/files/game/car", nullptr},
        {4509, R"({"asset_name": "car"})", 0, "\"asset\"", nullptr},
        // The data travels with the record; dataSize of its bytes are sent.
        {4503, R"({"accountType": 16, "asset_name": "car", "data": "abc", "dataSize": 2, "only_this_client": true})", 0,
         nullptr, "access_token=token-game&data=ab&only_this_client=true"},
        {4506, R"({"accountType": 16, "data": "d"})", 0, "[", "access_token=token-game&data=d&num=1"},
        // The conditional read has a request form only.
        {4502, R"({"asset_name": "car"})", tolmar::kResultNoOperation, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        services.Reset();
        AssetHeard heard;
        std::string text;
        auto* record = new tolmar::TypedRequest();
        record->requestCode = c.code;
        std::istringstream stream(c.parameters);
        std::string errors;
        ASSERT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &record->parameters, &errors));
        // Added in code to make it unsigned; the JSON text of the row would give a signed number.
        // It is sent as "num=1", while length and uses, not given, stay out of the parameters.
        if (c.code == 4506) {
            record->parameters["number_of_coupons"] = 1u;
        }
        record->secondOutput = &text;
        record->callback = &OnAssetTypedHeard;
        record->userData = &heard;
        // The record is not touched after this call. Results come back through heard and text, so
        // both must live until the callback has run.
        tolmar::RunTypedRequest(nullptr, record);
        // The callback is awaited for the refused code 4502 too: an operation that cannot run
        // still reports its result that way.
        ASSERT_TRUE(heard.done.Wait(0));
        EXPECT_EQ(heard.code.load(), c.code);
        EXPECT_EQ(heard.result.load(), c.result);
        if (c.text != nullptr) {
            EXPECT_NE(text.find(c.text), std::string::npos) << text;
        }
        if (c.sent != nullptr) {
            const std::vector<Json::Value> sent = AssetRequests();
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(ParameterText(sent.front()), c.sent);
        }
    }
}

}  // namespace
