/*
 * Runs real transfers against local peers and checks the result codes, request states, responses,
 * event streams, reports and log lines they leave. A test configures a request, starts it on a
 * connection, and then updates the core by hand until a worker has finished it; the response
 * handle then reads the outcome. Echo routes send back what the peer received, so the tests see
 * the request as it was on the wire. The log sink and threshold, the worker loop hook and the fake
 * clock value outlive a single object, so tests that change them set them up before the transfer
 * starts.
 */
#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RecordingLogSink.h"
#include "SecretRedaction.h"
#include "TaskGroup.h"
#include "UrlRequestImpl.h"
#include "WebPeer.h"
#include "WebToolsCore.h"
#include "Worker.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/LoopbackListener.h"
#include "zktest/TempFolder.h"
#include "zkwebtools/Result.h"
#include "zkwebtools/SseEvent.h"
#include "zkwebtools/UrlConnection.h"
#include "zkwebtools/UrlRequest.h"
#include "zkwebtools/UrlResponse.h"
#include "zkwebtools/WebTools.h"

namespace {

using zkwebtools::UrlConnection;
using zkwebtools::UrlRequest;
using zkwebtools::UrlRequestImpl;
using zkwebtools::UrlResponse;
using zkwebtools::WebTools;
using zkwebtools::test::PeerPort;
using zkwebtools::test::PeerUrl;
using zkwebtools::test::PlainPeer;
using zkwebtools::test::TlsPeer;
using zkwebtools::test::TlsUrl;

// A core that moves only when the test updates it, so a started transfer
// stays queued until then.
class TransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 means the peer is not running. Stopping here gives one clear failure instead of a
        // connect error in every test.
        ASSERT_NE(PeerPort(), 0);
        zkwebtools::CreationSettings settings;
        // Without a thread of its own the core only advances inside Update, which the queue and
        // cancel tests depend on.
        settings.useThread = false;
        ASSERT_EQ(tools.Initialize(settings), zkwebtools::kResultOk);
    }

    UrlRequest NewRequest(const std::string& url, int32_t method)
    {
        UrlRequest request;
        tools.CreateUrlRequest(&request);
        EXPECT_EQ(request.SetUrl(url.c_str()), zkwebtools::kResultOk);
        EXPECT_EQ(request.SetMethod(method), zkwebtools::kResultOk);
        return request;
    }

    // Updates the core until the connection's transfer is over.
    void Finish(const UrlConnection& connection)
    {
        // Turns a transfer that hangs into a failure after 20 seconds instead of a test run that
        // never ends.
        const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (connection.IsRunning() && std::chrono::steady_clock::now() < guard) {
            // The update must come before the wait: a freshly started transfer is still queued,
            // and no worker gets it until the core moves.
            tools.Update();
            // Returns as soon as the transfer ends; the update then runs again.
            connection.WaitWhileRunning(1);
        }
        // A fatal failure here leaves only this function. The caller goes on, so a test may report
        // further errors after a time-out.
        ASSERT_FALSE(connection.IsRunning());
    }

    // Runs `request` on `connection` to its end; the connection's last error.
    int32_t Run(UrlConnection& connection, const UrlRequest& request)
    {
        // A refused start is returned as it is, without any update, since no transfer exists that
        // could end.
        const int32_t started = connection.StartRequest(request);
        if (started != zkwebtools::kResultOk) {
            return started;
        }
        Finish(connection);
        return connection.GetLastError();
    }

    // Reads the response's text as JSON. It suits only transfers whose body stayed in the
    // response: after a failed transfer, or one that wrote to a file or packets, the read itself
    // is reported as a failure. The caller then gets a null value, whose members read as empty.
    static Json::Value Body(const UrlConnection& connection)
    {
        UrlResponse response;
        connection.GetUrlResponse(&response);
        std::string text;
        EXPECT_EQ(response.GetResponseData(&text), zkwebtools::kResultOk);
        Json::Value value;
        std::istringstream stream(text);
        std::string errors;
        EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &value, &errors)) << text;
        return value;
    }

    // Counts how often a header reached the peer. The echo lists headers as name and value pairs,
    // so repeated lines stay visible. Names are compared exactly, and another spelling of the same
    // name is not counted.
    static int HeaderLines(const Json::Value& echo, const std::string& name)
    {
        int count = 0;
        for (const Json::Value& pair : echo["headers"]) {
            count += pair[0].asString() == name ? 1 : 0;
        }
        return count;
    }

    // Belongs to the fixture, so it outlives the connections, requests and responses that are
    // local to a test body.
    WebTools tools;
};

TEST_F(TransferTest, MethodsCarryQueryOrBody)
{
    struct Case {
        int32_t method;
        std::string verb;
        std::string query;
        std::string body;
    };
    const Case cases[] = {
        {UrlRequest::kGet, "GET", "a=1&b=2", ""},
        {UrlRequest::kPost, "POST", "", "a=1&b=2"},
        {UrlRequest::kDelete, "DELETE", "a=1&b=2", ""},
        // An unknown method sends a GET of the plain URL.
        {7, "GET", "", ""},
    };
    // The same exchanges in the clear and over TLS, the peer verified
    // against the test CA.
    UrlConnection::CreationSettings settings;
    settings.caBundlePath = TlsPeer().Field("ca");
    // An empty path would mean the system's CAs, and the TLS half would then fail for a reason
    // that has nothing to do with methods.
    ASSERT_FALSE(settings.caBundlePath.empty());
    const std::string urls[] = {PeerUrl("/echo"), TlsUrl("tls", "/echo")};
    for (const std::string& url : urls) {
        // One connection serves all four methods in turn, so a body or verb left over from the
        // POST would show in the DELETE that follows.
        UrlConnection connection;
        tools.CreateUrlConnection(&connection, settings);
        for (const Case& c : cases) {
            SCOPED_TRACE(url + " " + c.verb + " " + std::to_string(c.method));
            UrlRequest request = NewRequest(url, c.method);
            // The same two values are added whatever the method, once through each overload. The
            // method decides where they go: the query for GET and DELETE, the body for POST, and
            // nowhere for the unknown 7.
            ASSERT_EQ(request.AddData("a", "1"), zkwebtools::kResultOk);
            ASSERT_EQ(request.AddData("b", std::string("2")), zkwebtools::kResultOk);
            ASSERT_EQ(Run(connection, request), zkwebtools::kResultOk);
            EXPECT_TRUE(connection.IsReady());
            const Json::Value echo = Body(connection);
            EXPECT_EQ(echo["method"].asString(), c.verb);
            EXPECT_EQ(echo["path"].asString(), "/echo");
            EXPECT_EQ(echo["query"].asString(), c.query);
            EXPECT_EQ(echo["body"].asString(), c.body);
            if (c.method == UrlRequest::kPost) {
                // Exactly one line: a length added by both the request and the transfer library
                // would count 2.
                EXPECT_EQ(HeaderLines(echo, "Content-Length"), 1);
            }
            EXPECT_EQ(HeaderLines(echo, "User-Agent"), 1);
        }
    }
}

TEST_F(TransferTest, ReusedConnectionAndRequest)
{
    UrlConnection connection;
    tools.CreateUrlConnectionDefault(&connection);

    // A DELETE after a POST on the same connection sends no body.
    UrlRequest post = NewRequest(PeerUrl("/echo"), UrlRequest::kPost);
    // The length of 10 covers "x=1", the zero byte and "hidden", so the string really holds all of
    // it. Only the part before the zero byte is sent, as the echo shows.
    ASSERT_EQ(post.SetData(std::string("x=1\0hidden", 10)), zkwebtools::kResultOk);
    ASSERT_EQ(Run(connection, post), zkwebtools::kResultOk);
    EXPECT_EQ(Body(connection)["body"].asString(), "x=1");
    UrlRequest remove = NewRequest(PeerUrl("/echo"), UrlRequest::kDelete);
    ASSERT_EQ(Run(connection, remove), zkwebtools::kResultOk);
    EXPECT_EQ(Body(connection)["method"].asString(), "DELETE");
    EXPECT_EQ(Body(connection)["body"].asString(), "");
    // A length header would mean the connection still carried settings of the POST before it.
    EXPECT_EQ(HeaderLines(Body(connection), "Content-Length"), 0);

    // A request sent twice carries one agent line each time.
    UrlRequest get = NewRequest(PeerUrl("/echo"), UrlRequest::kGet);
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(Run(connection, get), zkwebtools::kResultOk);
        const Json::Value echo = Body(connection);
        EXPECT_EQ(HeaderLines(echo, "User-Agent"), 1) << round;
        // After a successful exchange the request is back in its configured state, which is why
        // the same object can be started again. Error statuses, failures and cancels leave it done
        // instead.
        EXPECT_EQ(UrlRequestImpl::Resolve(get.GetIdentifier())->GetState(), UrlRequestImpl::kConfigured);
    }

    // HEAD: the status and headers, no body.
    UrlRequest head = NewRequest(PeerUrl("/echo"), UrlRequest::kHead);
    ASSERT_EQ(Run(connection, head), zkwebtools::kResultOk);
    UrlResponse response;
    connection.GetUrlResponse(&response);
    EXPECT_EQ(response.GetResponseCode(), 200);
    std::string text;
    // An empty body is still a success: the caller tells it from a missing response by the result
    // code, not by the text.
    EXPECT_EQ(response.GetResponseData(&text), zkwebtools::kResultOk);
    EXPECT_EQ(text, "");
    EXPECT_STREQ(response.GetResponseHeader("content-type"), "application/json");
}

TEST_F(TransferTest, HttpStatusAndHeaders)
{
    UrlConnection connection;
    tools.CreateUrlConnectionDefault(&connection);
    UrlResponse response;
    // Taken before any transfer has run. The handle follows the connection, so it reads the result
    // of each later transfer without being fetched again.
    connection.GetUrlResponse(&response);

    UrlRequest failing = NewRequest(PeerUrl("/status/500"), UrlRequest::kGet);
    // A 500 is a completed transfer: the run succeeds and the connection is ready. The error shows
    // only in the response's code and in the request's state, which is done.
    ASSERT_EQ(Run(connection, failing), zkwebtools::kResultOk);
    EXPECT_TRUE(connection.IsReady());
    EXPECT_EQ(response.GetResponseCode(), 500);
    EXPECT_TRUE(response.IsHttpError());
    EXPECT_EQ(Body(connection)["status"].asInt(), 500);
    EXPECT_EQ(UrlRequestImpl::Resolve(failing.GetIdentifier())->GetState(), UrlRequestImpl::kDone);

    // Names equal but for case keep one entry: the first spelling, the later value.
    UrlRequest headers = NewRequest(PeerUrl("/headers"), UrlRequest::kGet);
    ASSERT_EQ(Run(connection, headers), zkwebtools::kResultOk);
    EXPECT_FALSE(response.IsHttpError());
    EXPECT_STREQ(response.GetResponseHeader("X-TWICE"), "second");
    // X-Blank and X-Missing give the same null, so a caller cannot tell them apart through this
    // lookup.
    EXPECT_EQ(response.GetResponseHeader("X-Blank"), nullptr);
    EXPECT_EQ(response.GetResponseHeader("X-Missing"), nullptr);

    // The copying form answers the same, and leaves the text alone when absent.
    std::string value = "untouched";
    EXPECT_TRUE(response.GetResponseHeader("x-twice", &value));
    EXPECT_EQ(value, "second");
    // Set back to the marker, so the four refused lookups that follow can be shown to have written
    // nothing.
    value = "untouched";
    EXPECT_FALSE(response.GetResponseHeader("X-Blank", &value));
    EXPECT_FALSE(response.GetResponseHeader("X-Missing", &value));
    // A null name or a null destination is answered with false, like an absent header.
    EXPECT_FALSE(response.GetResponseHeader(nullptr, &value));
    EXPECT_FALSE(response.GetResponseHeader("X-TWICE", nullptr));
    EXPECT_EQ(value, "untouched");
}

TEST_F(TransferTest, RedirectsAndEncodings)
{
    struct Case {
        std::string path;
        int32_t result;
        std::string echoPath;
    };
    const Case cases[] = {
        {"/redirect/3", zkwebtools::kResultOk, "/echo"},
        // Followed redirects are bounded: a loop fails instead of running for ever.
        {"/loop", zkwebtools::kResultTooManyRedirects, ""},
    };
    UrlConnection connection;
    tools.CreateUrlConnectionDefault(&connection);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        UrlRequest request = NewRequest(PeerUrl(c.path), UrlRequest::kGet);
        ASSERT_EQ(Run(connection, request), c.result);
        // The looping case ends without a response, and reading its body would itself be reported
        // as a failure.
        if (c.result == zkwebtools::kResultOk) {
            EXPECT_EQ(Body(connection)["path"].asString(), c.echoPath);
        }
    }

    // A gzip body arrives decoded.
    UrlRequest packed = NewRequest(PeerUrl("/gzip"), UrlRequest::kGet);
    ASSERT_EQ(Run(connection, packed), zkwebtools::kResultOk);
    UrlResponse response;
    connection.GetUrlResponse(&response);
    std::string text;
    ASSERT_EQ(response.GetResponseData(&text), zkwebtools::kResultOk);
    std::string expected;
    // Twenty times twelve characters: 240 in the decoded text.
    for (int i = 0; i < 20; ++i) {
        expected += "packed text ";
    }
    EXPECT_EQ(text, expected);
}

TEST_F(TransferTest, CancelWhileRunning)
{
    UrlConnection connection;
    tools.CreateUrlConnectionDefault(&connection);
    UrlRequest request = NewRequest(PeerUrl("/slow/5000"), UrlRequest::kGet);
    // Started directly, because the helper that runs a request would wait for its end and leave
    // nothing to cancel.
    ASSERT_EQ(connection.StartRequest(request), zkwebtools::kResultOk);
    zkwebtools::TaskGroup* group = tools.GetCore()->FindTaskGroup(zkwebtools::WebToolsCore::kDefaultTaskGroupName);
    ASSERT_NE(group, nullptr);
    // Update until a worker took the transfer off the queue.
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // An empty queue is the sign that a worker holds the transfer. Cancelling earlier would test
    // the queued case, which ends in another way.
    while (group->GetQueueLength() > 0 && std::chrono::steady_clock::now() < guard) {
        tools.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Without this check, running out of time in the loop would quietly turn the test into a
    // cancel of a queued transfer.
    ASSERT_EQ(group->GetQueueLength(), 0u);
    EXPECT_EQ(connection.CancelRequest(), zkwebtools::kResultOk);
    // Cancelling a running transfer only asks for its end. The worker has to notice it, so the
    // core is updated until the connection stops; a queued transfer needs no such wait.
    Finish(connection);
    EXPECT_TRUE(connection.HasFailed());
    EXPECT_EQ(connection.GetLastError(), zkwebtools::kResultCancelled);
    EXPECT_EQ(UrlRequestImpl::Resolve(request.GetIdentifier())->GetState(), UrlRequestImpl::kDone);
}

TEST_F(TransferTest, CancelWhileQueuedBehindABusyWorker)
{
    // A group of one worker, held by a slow transfer: the next one waits in
    // the queue, and its cancel ends it at once.
    ASSERT_EQ(tools.GetCore()->CreateTaskGroup("one worker", {0, 1, 2, 0, 1000}), zkwebtools::kResultOk);
    zkwebtools::TaskGroup* group = tools.GetCore()->FindTaskGroup("one worker");
    ASSERT_NE(group, nullptr);
    UrlConnection::CreationSettings settings;
    // Both connections name the same group, so they compete for its single worker.
    settings.taskGroupName = "one worker";
    UrlConnection busy;
    tools.CreateUrlConnection(&busy, settings);
    UrlConnection waiting;
    tools.CreateUrlConnection(&waiting, settings);
    UrlRequest slow = NewRequest(PeerUrl("/slow/5000"), UrlRequest::kGet);
    UrlRequest queued = NewRequest(PeerUrl("/echo"), UrlRequest::kGet);
    ASSERT_EQ(busy.StartRequest(slow), zkwebtools::kResultOk);
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The slow transfer must hold the worker before the second one starts, or the worker could
    // pick the second one and the queue would be empty when it is measured.
    while (group->GetQueueLength() > 0 && std::chrono::steady_clock::now() < guard) {
        tools.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(group->GetQueueLength(), 0u);
    ASSERT_EQ(waiting.StartRequest(queued), zkwebtools::kResultOk);
    // Gives the core a chance to hand out the second transfer. With the only worker busy, it has
    // to stay in the queue.
    tools.Update();
    EXPECT_EQ(group->GetQueueLength(), 1u);
    EXPECT_EQ(waiting.CancelRequest(), zkwebtools::kResultOk);
    // Checked without another update: the cancel itself fails the connection, empties the queue
    // and sets the request to done.
    EXPECT_TRUE(waiting.HasFailed());
    EXPECT_EQ(waiting.GetLastError(), zkwebtools::kResultCancelled);
    EXPECT_EQ(group->GetQueueLength(), 0u);
    EXPECT_EQ(UrlRequestImpl::Resolve(queued.GetIdentifier())->GetState(), UrlRequestImpl::kDone);
    // Ends the slow transfer early, so the test does not have to wait for its route to answer.
    EXPECT_EQ(busy.CancelRequest(), zkwebtools::kResultOk);
    Finish(busy);
    EXPECT_EQ(busy.GetLastError(), zkwebtools::kResultCancelled);
}

TEST_F(TransferTest, StallLimitMeasuresSilence)
{
    struct Case {
        std::string path;
        int32_t result;
    };
    // Both routes take longer than the limit; only the silent one is cut.
    const Case cases[] = {
        {"/stall", zkwebtools::kResultCancelled},
        {"/drip", zkwebtools::kResultOk},
    };
    UrlConnection::CreationSettings settings;
    // Silence is measured, not total time: "/drip" keeps sending and completes, while "/stall" is
    // cut and reports the same code as a cancel by the caller.
    settings.stallLimit = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // A new connection for each route, so the one that was cut cannot affect the next.
        UrlConnection connection;
        tools.CreateUrlConnection(&connection, settings);
        UrlRequest request = NewRequest(PeerUrl(c.path), UrlRequest::kGet);
        EXPECT_EQ(Run(connection, request), c.result);
    }
}

TEST_F(TransferTest, LoggedUrlsHoldNoSecrets)
{
    zkwebtools::test::RecordingLogSink sink;
    const uint32_t threshold = zkwebtools::GetLogThreshold();
    // The most detailed level lets every line reach the sink, so a secret logged only at a low
    // priority is caught too. The old threshold is kept to be put back.
    zkwebtools::SetLogThreshold(zkwebtools::kLogVerbose);
    UrlConnection connection;
    tools.CreateUrlConnectionDefault(&connection);
    UrlRequest request = NewRequest(PeerUrl("/echo"), UrlRequest::kGet);
    ASSERT_EQ(request.AddData("token", "abc"), zkwebtools::kResultOk);
    ASSERT_EQ(Run(connection, request), zkwebtools::kResultOk);
    // The peer still receives the real value.
    EXPECT_EQ(Body(connection)["query"].asString(), "token=abc");
    // A session cookie in a response is kept but never logged.
    UrlResponse response;
    connection.GetUrlResponse(&response);
    UrlRequest cookie = NewRequest(PeerUrl("/headers"), UrlRequest::kGet);
    ASSERT_EQ(Run(connection, cookie), zkwebtools::kResultOk);
    EXPECT_STREQ(response.GetResponseHeader("Set-Cookie"), "session=s3cr3t");
    zkwebtools::SetLogThreshold(threshold);
    int urlLines = 0;
    int cookieLines = 0;
    for (const auto& line : sink.lines) {
        // Every recorded line is searched for both values, not only the lines expected to carry
        // them.
        EXPECT_EQ(line.text.find("abc"), std::string::npos) << line.text;
        EXPECT_EQ(line.text.find("s3cr3t"), std::string::npos) << line.text;
        // The whole line is compared and counted, and the count must be exactly 1. A URL that was
        // left out instead of masked would pass the searches above but fail here.
        urlLines += line.text == "Setting request url : " + PeerUrl("/echo") + "?token=***" ? 1 : 0;
        cookieLines += line.text == "Adding Header Set-Cookie = ***" ? 1 : 0;
    }
    EXPECT_EQ(urlLines, 1);
    EXPECT_EQ(cookieLines, 1);
}

TEST(SecretRedactionTest, ValuesOfCredentialParameters)
{
    struct Case {
        const char* text;
        const char* redacted;
    };
    const Case cases[] = {
        {"", ""},
        {"a=1&b=2", "a=1&b=2"},
        {"http://h/p?access_token=x&a=1", "http://h/p?access_token=***&a=1"},
        {"password=p&refresh_token=r&secret=s&token=t", "password=***&refresh_token=***&secret=***&token=***"},
        {"http://h/p?a=1&token=", "http://h/p?a=1&token=***"},
        // Only whole names count, and a name without a value is left alone.
        {"mytoken=1&token_type=2&token", "mytoken=1&token_type=2&token"},
        {"http://h/p?a=1#token=x", "http://h/p?a=1#token=***"},
    };
    // A name starts at the beginning of the text or after "?", "&" or "#", so "mytoken" and
    // "token_type" stay as they are. An empty value is masked as well: "token=" becomes
    // "token=***".
    for (const Case& c : cases) {
        EXPECT_EQ(zkwebtools::RedactSecrets(c.text), c.redacted) << c.text;
    }
    // Bodies in reports: JSON members by name, and strings as above.
    const Case bodies[] = {
        {"", ""},
        {"password=p&a=1", "password=***&a=1"},
        {R"({"access_token":"x","n":{"secret":2,"list":["token=y"]},"token":{"a":1}})",
         R"({"access_token":"***","n":{"list":["token=***"],"secret":"***"},"token":{"a":1}})"},
        {"\"token=z\"", "\"token=***\""},
    };
    // A JSON body is parsed and written again, which sorts its members: "list" comes before
    // "secret" in the result. A masked number turns into the string "***". A member named "token"
    // that holds an object is kept, and its own members are looked at by name.
    for (const Case& c : bodies) {
        EXPECT_EQ(zkwebtools::RedactBodySecrets(c.text), c.redacted) << c.text;
    }
    // Header values: credential and session headers whole, in any case.
    struct HeaderCase {
        const char* name;
        const char* value;
        const char* logged;
    };
    const HeaderCase headers[] = {
        {"Authorization", "Bearer x", "***"},
        {"set-COOKIE", "a=b", "***"},
        {"Proxy-Authorization", "Basic y", "***"},
        {"Cookies", "a=b", "a=b"},
        {"Location", "http://h/p?token=t", "http://h/p?token=***"},
    };
    // The name must match as a whole, apart from case, so "Cookies" is not masked. The value of an
    // ordinary header still goes through the masking of parameters, as the Location case shows.
    for (const HeaderCase& c : headers) {
        EXPECT_EQ(zkwebtools::RedactHeaderValue(c.name, c.value), c.logged) << c.name;
    }
}

TEST_F(TransferTest, TransportFailures)
{
    int closedPort = 0;
    {
        zktest::LoopbackListener listener;
        ASSERT_TRUE(listener.IsListening());
        // The listener serves only to find a port number. It is closed at the end of the block, so
        // connecting to that port is refused.
        closedPort = listener.Port();
    }
    struct Case {
        std::string url;
        int32_t result;
    };
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", zkwebtools::kResultConnectFailed},
        {"foo://x", zkwebtools::kResultUnsupportedProtocol},
        {"http://[::1", zkwebtools::kResultMalformedUrl},
    };
    UrlConnection connection;
    tools.CreateUrlConnectionDefault(&connection);
    UrlResponse response;
    connection.GetUrlResponse(&response);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UrlRequest request = NewRequest(c.url, UrlRequest::kGet);
        // A check that does not stop the test, so one wrong code does not hide the remaining URLs.
        // All three run on the same connection, which must stay usable after a failure.
        EXPECT_EQ(Run(connection, request), c.result);
        EXPECT_TRUE(connection.HasFailed());
        EXPECT_EQ(UrlRequestImpl::Resolve(request.GetIdentifier())->GetState(), UrlRequestImpl::kDone);
        std::string text;
        // After a failed transfer there is no response to read. An earlier status or body must not
        // shine through, so the code is 0.
        EXPECT_EQ(response.GetResponseData(&text), zkwebtools::kResultInvalidState);
        EXPECT_EQ(response.GetResponseCode(), 0);
    }
}

TEST_F(TransferTest, VerificationAndConnectFailures)
{
    const std::string ca = TlsPeer().Field("ca");
    ASSERT_FALSE(ca.empty());
    // A certificate that does not verify gives the general error, whether the CA is unrelated, not
    // given, or the name is wrong. Only a peer that does not speak TLS gives the handshake code.
    struct Case {
        std::string name;
        std::string url;
        std::string caBundlePath;
        int32_t connectTimeoutSec;
        int32_t result;
    };
    // Peers are verified in every case: only the test CA's certificate for
    // this address passes, and only when that CA is given.
    const Case cases[] = {
        {"trusted", TlsUrl("tls", "/echo"), ca, 120, zkwebtools::kResultOk},
        {"TLS to a plain port", "https://127.0.0.1:" + std::to_string(PeerPort()) + "/echo", ca, 120,
         zkwebtools::kResultTlsHandshakeFailed},
        {"unrelated CA", TlsUrl("other", "/echo"), ca, 120, zkwebtools::kResultError},
        {"system CAs only", TlsUrl("tls", "/echo"), "", 120, zkwebtools::kResultError},
        {"wrong name", TlsUrl("wrong", "/echo"), ca, 120, zkwebtools::kResultError},
        // A secure exchange is never redirected to plain HTTP.
        {"HTTPS to HTTP redirect", TlsUrl("tls", "/to-http"), ca, 120, zkwebtools::kResultUnsupportedProtocol},
        {"HTTP redirect followed", PeerUrl("/to-http"), ca, 120, zkwebtools::kResultOk},
        // A listener whose backlog is full never answers the connect.
        {"connect time-out", "http://127.0.0.1:" + std::to_string(PlainPeer().Port("full")) + "/", ca, 1,
         zkwebtools::kResultTimedOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UrlConnection::CreationSettings settings;
        settings.caBundlePath = c.caBundlePath;
        // The last case has one second to connect, so it ends by this limit long before the 20
        // seconds the fixture waits. The other cases keep 120 and are not affected by it.
        settings.connectTimeoutSec = c.connectTimeoutSec;
        UrlConnection connection;
        tools.CreateUrlConnection(&connection, settings);
        UrlRequest request = NewRequest(c.url, UrlRequest::kGet);
        EXPECT_EQ(Run(connection, request), c.result);
        EXPECT_EQ(connection.HasFailed(), c.result != zkwebtools::kResultOk);
        // Both successes end at "/echo": the trusted case asks for it directly, and the plain one
        // gets there by following the redirect.
        if (c.result == zkwebtools::kResultOk) {
            EXPECT_EQ(Body(connection)["path"].asString(), "/echo");
        }
    }
}

TEST_F(TransferTest, StartsThatCannotRun)
{
    UrlConnection connection;
    tools.CreateUrlConnectionDefault(&connection);

    // Without a URL the request is done and the connection failed at once.
    UrlRequest bare;
    // Created without the helper, which would set a URL.
    tools.CreateUrlRequest(&bare);
    EXPECT_EQ(connection.StartRequest(bare), zkwebtools::kResultCannotProceed);
    EXPECT_TRUE(connection.HasFailed());
    EXPECT_EQ(UrlRequestImpl::Resolve(bare.GetIdentifier())->GetState(), UrlRequestImpl::kDone);
    // A start that failed leaves no response: reading one is refused, not an
    // empty success.
    UrlResponse failed;
    connection.GetUrlResponse(&failed);
    std::string failedBody;
    EXPECT_EQ(failed.GetResponseData(&failedBody), zkwebtools::kResultInvalidState);
    // The connection is valid here and the request handle is empty, which is an invalid argument.
    // An empty connection handle gives a different code.
    EXPECT_EQ(connection.StartRequest(UrlRequest()), zkwebtools::kResultInvalidArgument);

    // Queued (the core was not updated yet): the request is sent and frozen,
    // a second start is refused, and a cancel ends it at once.
    UrlRequest request = NewRequest(PeerUrl("/echo"), UrlRequest::kGet);
    // No update follows, so the transfer cannot leave the queue while the refusals below are
    // checked.
    ASSERT_EQ(connection.StartRequest(request), zkwebtools::kResultOk);
    EXPECT_TRUE(connection.IsRunning());
    EXPECT_EQ(request.AddHeader("X-Late", "1"), zkwebtools::kResultAlreadySent);
    EXPECT_EQ(request.SetUrl("http://127.0.0.1/"), zkwebtools::kResultAlreadySent);
    // The connection already has a transfer, so the second start is refused and the first one goes
    // on waiting.
    EXPECT_EQ(connection.StartRequest(request), zkwebtools::kResultInvalidState);
    EXPECT_EQ(connection.CancelRequest(), zkwebtools::kResultOk);
    EXPECT_TRUE(connection.HasFailed());
    EXPECT_EQ(connection.GetLastError(), zkwebtools::kResultCancelled);
    // The first cancel ended the transfer at once, so there is nothing left to cancel.
    EXPECT_EQ(connection.CancelRequest(), zkwebtools::kResultInvalidState);

    // The request is usable again, and the header added now arrives.
    ASSERT_EQ(request.AddHeader("X-Late", "1"), zkwebtools::kResultOk);
    ASSERT_EQ(request.SetUrl(PeerUrl("/echo").c_str()), zkwebtools::kResultOk);
    ASSERT_EQ(Run(connection, request), zkwebtools::kResultOk);
    // Exactly one line shows that the header refused while the request was frozen left no trace;
    // otherwise the count would be 2.
    EXPECT_EQ(HeaderLines(Body(connection), "X-Late"), 1);
}

TEST_F(TransferTest, BodiesToFilesAndPackets)
{
    zktest::TempFolder folder{"zkwebtools-bodies"};
    folder.MakeDir("home");
    zkf::Fs fs;
    zkf::FileStreamManager streams;
    // Output file names are relative to the home directory, so the files land in the temporary
    // folder. This must be set before the first transfer opens a file.
    fs.SetHomeDir((folder / "home").c_str());
    // Large enough that the body arrives in several pieces, which the packet case needs to show
    // that order is kept.
    const std::string big(100000, 'b');

    struct Case {
        std::string name;
        std::string outputFile;
        bool queueDataPackets;
        std::string path;
        int32_t result;
        // What the file or the joined packets hold; the response's data is
        // readable only when the body went to neither.
        std::string body;
    };
    const Case cases[] = {
        {"file", "out.bin", false, "/big/100000", zkwebtools::kResultOk, big},
        {"file wins over packets", "both.bin", true, "/big/100000", zkwebtools::kResultOk, big},
        {"packets", "", true, "/big/100000", zkwebtools::kResultOk, big},
        {"file of an error status", "status.bin", false, "/status/404", zkwebtools::kResultOk, "{\"status\": 404}"},
        {"file in a missing folder", "absent/out.bin", false, "/big/10", zkwebtools::kResultError, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UrlConnection::CreationSettings settings;
        settings.queueDataPackets = c.queueDataPackets;
        UrlConnection connection;
        tools.CreateUrlConnection(&connection, settings);
        UrlResponse response;
        connection.GetUrlResponse(&response);
        UrlRequest::CreationSettings requestSettings;
        requestSettings.outputFile = c.outputFile;
        UrlRequest request;
        // The output file is a setting given at creation, so the helper, which creates requests
        // with default settings, cannot be used.
        tools.CreateUrlRequest(&request, requestSettings);
        ASSERT_EQ(request.SetUrl(PeerUrl(c.path).c_str()), zkwebtools::kResultOk);
        EXPECT_EQ(Run(connection, request), c.result);
        if (c.result != zkwebtools::kResultOk) {
            EXPECT_TRUE(connection.HasFailed());
            EXPECT_EQ(UrlRequestImpl::Resolve(request.GetIdentifier())->GetState(), UrlRequestImpl::kDone);
            // The output file could not be opened, so there is neither a file nor a response to
            // compare.
            continue;
        }
        std::string data;
        // A body that went to a file or to packets is not in the response, and reading it gives
        // this code although nothing ran out of memory. The string is not compared.
        EXPECT_EQ(response.GetResponseData(&data), zkwebtools::kResultOutOfMemory);
        std::vector<std::string> packets;
        // The result depends on the connection's setting alone. When a file took the body, taking
        // packets still succeeds but yields an empty list.
        EXPECT_EQ(response.TakeDataPackets(&packets),
                  c.queueDataPackets ? zkwebtools::kResultOk : zkwebtools::kResultInvalidState);
        if (c.outputFile.empty()) {
            std::string joined;
            for (const std::string& packet : packets) {
                joined += packet;
            }
            EXPECT_EQ(joined, c.body);
            // Joining a single packet would prove nothing about order, so more than one is
            // required.
            EXPECT_GT(packets.size(), 1u);
        } else {
            EXPECT_TRUE(packets.empty());
            EXPECT_EQ(folder.Read("home/" + c.outputFile), c.body);
        }
    }

    // A plain connection keeps the body in the response.
    UrlConnection plain;
    tools.CreateUrlConnectionDefault(&plain);
    UrlResponse response;
    plain.GetUrlResponse(&response);
    UrlRequest request = NewRequest(PeerUrl("/big/10"), UrlRequest::kGet);
    ASSERT_EQ(Run(plain, request), zkwebtools::kResultOk);
    std::string data;
    EXPECT_EQ(response.GetResponseData(&data), zkwebtools::kResultOk);
    EXPECT_EQ(data, std::string(10, 'b'));
    std::vector<std::string> packets;
    EXPECT_EQ(response.TakeDataPackets(&packets), zkwebtools::kResultInvalidState);
    // A handle without an object gives another code than a valid response whose connection does
    // not queue packets.
    EXPECT_EQ(UrlResponse().TakeDataPackets(&packets), zkwebtools::kResultInvalidHandle);
}

TEST_F(TransferTest, StreamingConnections)
{
    // The events of the peer's stream, whatever its line ends; "event: x"
    // alone gives none.
    const std::vector<std::string> streamEvents = {"data:a\nb\n", "data:r\nretry:3000\n",
                                                   "event:y\ndata:spaced\nid:7\n", "data:\n"};
    struct Case {
        std::string url;
        int32_t result;
        std::vector<std::string> events;
        // What lands in the response's data.
        std::string body;
    };
    const Case cases[] = {
        {PeerUrl("/sse"), zkwebtools::kResultOk, streamEvents, ""},
        {PeerUrl("/sse?ends=crlf"), zkwebtools::kResultOk, streamEvents, ""},
        {PeerUrl("/sse?ends=cr"), zkwebtools::kResultOk, streamEvents, ""},
        {PeerUrl("/sse-chunked?ends=crlf"), zkwebtools::kResultOk, streamEvents, ""},
        // Lower-case header names, as over HTTP/2, still select the parser.
        {TlsUrl("tls", "/sse-lower"), zkwebtools::kResultOk, streamEvents, ""},
        // A plain body lands in the response; a chunked one would never end.
        {PeerUrl("/big/10"), zkwebtools::kResultOk, {}, std::string(10, 'b')},
        {PeerUrl("/json-chunked"), zkwebtools::kResultError, {}, ""},
    };
    UrlConnection::CreationSettings settings;
    // With streaming on, the response's headers decide where a body goes: an event stream goes to
    // the parser and leaves the data empty, while a body of known length is stored as usual.
    settings.streaming = true;
    settings.caBundlePath = TlsPeer().Field("ca");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        UrlConnection connection;
        tools.CreateUrlConnection(&connection, settings);
        EXPECT_TRUE(connection.IsStreaming());
        UrlResponse response;
        connection.GetUrlResponse(&response);
        UrlRequest request = NewRequest(c.url, UrlRequest::kGet);
        // Also stops the test for the chunked JSON case unless it fails as expected.
        ASSERT_EQ(Run(connection, request), c.result);
        std::vector<std::string> events;
        zkwebtools::SseEvent event;
        // Events are read only after the transfer has ended, so they have to remain queued in the
        // response until then.
        while (response.PopEvent(&event)) {
            events.push_back(event.ToText());
        }
        EXPECT_EQ(events, c.events);
        // The chunked body was refused, so that case has no data to read.
        if (c.result == zkwebtools::kResultOk) {
            std::string data;
            EXPECT_EQ(response.GetResponseData(&data), zkwebtools::kResultOk);
            EXPECT_EQ(data, c.body);
        }
    }

    // A plain connection has no events.
    UrlConnection plain;
    tools.CreateUrlConnectionDefault(&plain);
    UrlRequest request = NewRequest(PeerUrl("/sse"), UrlRequest::kGet);
    ASSERT_EQ(Run(plain, request), zkwebtools::kResultOk);
    UrlResponse response;
    plain.GetUrlResponse(&response);
    zkwebtools::SseEvent event;
    // The peer sends the same event stream, but without the streaming setting nothing is parsed
    // into events. An empty response handle answers false too.
    EXPECT_FALSE(response.PopEvent(&event));
    EXPECT_FALSE(UrlResponse().PopEvent(&event));
}

// Parses a report, or a body embedded in one, and records a failure with the whole text if it is
// not JSON. The test continues with whatever value the parser left.
Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    std::istringstream stream(text);
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), stream, &value, &errors)) << text;
    return value;
}

// A peer that speaks only HTTP/2 (over TLS, chosen by ALPN): one plain
// transfer and one event stream, their header names in lower case as HTTP/2
// sends them. The peer needs Debian's python3-h2.
TEST_F(TransferTest, Http2TransferAndEventStream)
{
    // Static, so the peer process starts when this test first runs and stays until the program
    // ends.
    static const zkwebtools::test::WebPeer peer({"/usr/bin/python3", ZKWEBTOOLS_TEST_DIR "/h2peer.py"});
    // Port 0 means the peer did not come up. The test is skipped rather than failed, since the
    // Python package may be absent on a machine.
    if (peer.Port("port") == 0) {
        GTEST_SKIP() << "no HTTP/2 peer: Debian's python3-h2 is missing (scripts/install-deps.sh installs it)";
    }
    const std::string base = "https://127.0.0.1:" + std::to_string(peer.Port("port"));
    struct Case {
        const char* name;
        bool streaming;
        std::string path;
        std::string header;  // the x-peer header, asked for in another case
        std::string body;
        std::vector<std::string> events;
    };
    const Case cases[] = {
        {"plain", false, "/echo", "h2", R"({"path": "/echo", "method": "GET"})", {}},
        {"event stream", true, "/events", "", "", {"data:a\n", "data:b\nid:2\n"}},
    };
    for (const Case& c : cases) {
        UrlConnection::CreationSettings settings;
        // This peer brings its own CA, not the one the other TLS tests use.
        settings.caBundlePath = peer.Field("ca");
        settings.streaming = c.streaming;
        UrlConnection connection;
        tools.CreateUrlConnection(&connection, settings);
        const UrlRequest request = NewRequest(base + c.path, UrlRequest::kGet);
        ASSERT_EQ(Run(connection, request), zkwebtools::kResultOk) << c.name;
        UrlResponse response;
        connection.GetUrlResponse(&response);
        EXPECT_EQ(response.GetResponseCode(), 200) << c.name;
        const char* header = response.GetResponseHeader("X-Peer");
        // An absent header becomes an empty string, so the event stream case, which expects none,
        // fits the same comparison. Building a string from null would be undefined.
        EXPECT_EQ(header != nullptr ? std::string(header) : std::string(), c.header) << c.name;
        std::string body;
        response.GetResponseData(&body);
        EXPECT_EQ(body, c.body) << c.name;
        std::vector<std::string> events;
        zkwebtools::SseEvent event;
        // The plain case runs the same loop and must leave the list empty.
        while (response.PopEvent(&event)) {
            events.push_back(event.ToText());
        }
        EXPECT_EQ(events, c.events) << c.name;
    }
}

TEST_F(TransferTest, TransferReports)
{
    int closedPort = 0;
    {
        zktest::LoopbackListener listener;
        // Kept after the listener is closed, for a transfer that is bound to fail.
        closedPort = listener.Port();
    }
    const std::string tlsPort = std::to_string(TlsPeer().Port("tls"));
    struct Case {
        std::string name;
        std::string url;
        int32_t method;
        std::string data;
        // Members of "request" and of "response" checked by value; a null
        // value must be absent. No response part when `response` is null.
        Json::Value request;
        Json::Value response;
    };
    // Builds a JSON object from name and value pairs. A null value is stored as a member, not
    // dropped, and the response check reads it as "must be absent".
    auto object = [](std::initializer_list<std::pair<const char*, Json::Value>> members) {
        Json::Value value(Json::objectValue);
        for (const auto& [name, member] : members) {
            value[name] = member;
        }
        return value;
    };
    const Case cases[] = {
        {"POST over HTTPS", TlsUrl("tls", "/echo"), UrlRequest::kPost, "a=1",
         object({{"method", "POST"},
                 {"protocol", "HTTPS"},
                 {"path", "/echo"},
                 {"authority_port", "127.0.0.1:" + tlsPort},
                 {"port", std::stoi(tlsPort)},
                 {"authority", "127.0.0.1"},
                 {"data", "a=1"}}),
         object({{"code", 200}, {"error_msg", Json::Value()}})},
        {"error page", PeerUrl("/nowhere"), UrlRequest::kGet, "", object({{"method", "GET"}, {"protocol", "HTTP"}}),
         object({{"code", 404},
                 {"error_msg", "<html>not here</html>"},
                 {"data", Json::Value()},
                 {"data_size", Json::Value()}})},
        {"binary body", PeerUrl("/big/10"), UrlRequest::kGet, "", object({}),
         object({{"code", 200}, {"data", "Data omitted due to content-type"}, {"data_size", 10}})},
        {"credentials masked", PeerUrl("/echo?token=t1"), UrlRequest::kPost, "password=p1&a=2",
         object({{"path", "/echo?token=***"}, {"data", "password=***&a=2"}}), object({{"code", 200}})},
        {"failed transfer", "http://127.0.0.1:" + std::to_string(closedPort) + "/x", UrlRequest::kDelete, "",
         object({{"method", "DELETE"}, {"authority", "127.0.0.1"}, {"path", "/x"}}), Json::Value()},
    };
    UrlConnection::CreationSettings settings;
    // Reports are off by default; the last part of the test shows what a connection gives without
    // this.
    settings.report = true;
    settings.caBundlePath = TlsPeer().Field("ca");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UrlConnection connection;
        tools.CreateUrlConnection(&connection, settings);
        UrlRequest request = NewRequest(c.url, c.method);
        if (!c.data.empty()) {
            ASSERT_EQ(request.SetData(c.data), zkwebtools::kResultOk);
        }
        // The result is ignored because the case with the closed port has to fail. A report is
        // expected for every case, failed or not.
        Run(connection, request);
        std::string text;
        ASSERT_EQ(connection.GetLastReport(&text), zkwebtools::kResultOk);
        // The raw values of the masked parameters must not appear in any part of the report, not
        // only in the path and data that are compared below.
        EXPECT_EQ(text.find("t1"), std::string::npos);
        EXPECT_EQ(text.find("p1"), std::string::npos);
        const Json::Value report = ParseJson(text);
        EXPECT_TRUE(report["timestamp"].isString());
        EXPECT_EQ(report["timing"]["unit"].asString(), "s");
        EXPECT_GT(report["timing"]["total"].asDouble(), 0.0);
        for (const std::string& name : c.request.getMemberNames()) {
            EXPECT_EQ(report["request"][name], c.request[name]) << name;
        }
        // The response part exists exactly when the case expects one. A transfer that failed to
        // connect has no such part at all, not an empty one.
        EXPECT_EQ(report.isMember("response"), !c.response.isNull());
        for (const std::string& name : c.response.getMemberNames()) {
            // The body moves with the status: a 200 has no "error_msg", while the 404 puts its
            // page there and has neither "data" nor "data_size".
            if (c.response[name].isNull()) {
                EXPECT_FALSE(report["response"].isMember(name)) << name;
            } else {
                EXPECT_EQ(report["response"][name], c.response[name]) << name;
            }
        }
        // Selects only the first case; the other POST sends different data.
        if (c.method == UrlRequest::kPost && c.data == "a=1") {
            // The JSON body itself, and its size.
            UrlResponse response;
            connection.GetUrlResponse(&response);
            std::string body;
            ASSERT_EQ(response.GetResponseData(&body), zkwebtools::kResultOk);
            // The report holds the body as a string inside JSON. Both sides are parsed before
            // comparing, so spacing and the order of members do not matter.
            EXPECT_EQ(ParseJson(report["response"]["data"].asString()), ParseJson(body));
            // Measures the body as received, not the text stored in the report.
            EXPECT_EQ(report["response"]["data_size"].asUInt(), body.size());
            EXPECT_EQ(report["response"]["headers"]["Content-Type"].asString(), "application/json");
        }
    }

    // Without the setting there is no report.
    UrlConnection quiet;
    tools.CreateUrlConnectionDefault(&quiet);
    UrlRequest request = NewRequest(PeerUrl("/echo"), UrlRequest::kGet);
    ASSERT_EQ(Run(quiet, request), zkwebtools::kResultOk);
    // Starts with a marker, so the empty result proves that the call cleared the text instead of
    // leaving it alone.
    std::string text = "x";
    EXPECT_EQ(quiet.GetLastReport(&text), zkwebtools::kResultOk);
    EXPECT_EQ(text, "");
    EXPECT_EQ(UrlConnection().GetLastReport(&text), zkwebtools::kResultInvalidHandle);
}

// The time the core sees in the queue test, moved only by that test. It is global because the core
// is given the address of a plain function, which can carry no state, and atomic so that other
// threads may read it.
std::atomic<uint64_t> gTransferClockMs{0};
uint64_t TransferClock()
{
    return gTransferClockMs.load();
}

// Worker threads that end before their loop, as threads that never start.
bool RefuseWorkerLoop(zkwebtools::Worker* /*worker*/)
{
    return false;
}

TEST_F(TransferTest, QueueTimeOutWithoutStartedWorkers)
{
    zkwebtools::WebToolsCore& core = *tools.GetCore();
    core.SetClock(&TransferClock);
    // The clock starts at 1000 and one update runs before anything is queued, so the core has seen
    // the fake time before the waiting begins.
    gTransferClockMs = 1000;
    tools.Update();
    // Set before the transfer starts. Every worker that checks the hook ends without taking work,
    // so the transfer can only leave the queue by its time-out.
    zkwebtools::Worker::SetLoopHook(&RefuseWorkerLoop);
    UrlConnection::CreationSettings settings;
    settings.queueTimeoutMs = 500;
    UrlConnection connection;
    tools.CreateUrlConnection(&connection, settings);
    UrlRequest request = NewRequest(PeerUrl("/echo"), UrlRequest::kGet);
    ASSERT_EQ(connection.StartRequest(request), zkwebtools::kResultOk);
    // Each update lets 100 ms pass: the transfer waits out its 500 ms.
    for (int step = 1; step <= 5; ++step) {
        gTransferClockMs += 100;
        tools.Update();
        EXPECT_TRUE(connection.IsRunning()) << step;
    }
    gTransferClockMs += 100;
    tools.Update();
    // The hook belongs to the worker class, not to this core, so it has to be removed or workers
    // of later tests would end as well.
    zkwebtools::Worker::SetLoopHook(nullptr);
    EXPECT_TRUE(connection.HasFailed());
    EXPECT_EQ(connection.GetLastError(), zkwebtools::kResultQueueTimedOut);
    EXPECT_EQ(UrlRequestImpl::Resolve(request.GetIdentifier())->GetState(), UrlRequestImpl::kDone);
    UrlResponse response;
    connection.GetUrlResponse(&response);
    // The transfer never reached the peer, so there is no status.
    EXPECT_EQ(response.GetResponseCode(), 0);
}

TEST_F(TransferTest, HandlesWithoutObjects)
{
    UrlConnection connection;
    UrlRequest request;
    UrlResponse response;
    connection.GetUrlResponse(&response);
    // Both handles are empty, and the connection's is what gets reported. With a valid connection
    // an empty request is an invalid argument instead.
    EXPECT_EQ(connection.StartRequest(request), zkwebtools::kResultInvalidHandle);
    // An empty connection counts as failed and not as running, so a loop that waits for the end of
    // a transfer stops at once.
    EXPECT_TRUE(connection.HasFailed());
    EXPECT_FALSE(connection.IsRunning());
    EXPECT_EQ(connection.GetLastError(), zkwebtools::kResultInvalidHandle);
    EXPECT_EQ(request.SetUrl("http://127.0.0.1/"), zkwebtools::kResultInvalidHandle);
    EXPECT_FALSE(response.IsValid());
    EXPECT_EQ(response.GetResponseHeader("a"), nullptr);
    std::string value;
    EXPECT_FALSE(response.GetResponseHeader("a", &value));

    WebTools idle;
    // These tools were never initialized. Creating through them does not crash but leaves the
    // handles invalid.
    idle.CreateUrlConnectionDefault(&connection);
    idle.CreateUrlRequest(&request);
    EXPECT_FALSE(connection.IsValid());
    EXPECT_FALSE(request.IsValid());
}

// Uses its own tools and no peer, because the URLs are only put together and nothing is sent.
TEST(UrlRequestTest, HostForms)
{
    WebTools tools;
    zkwebtools::CreationSettings settings;
    settings.useThread = false;
    ASSERT_EQ(tools.Initialize(settings), zkwebtools::kResultOk);
    UrlRequest request;
    tools.CreateUrlRequest(&request);
    // The public handle does not show the URL it built, so the test reads it from the object
    // behind the identifier.
    UrlRequestImpl* object = UrlRequestImpl::Resolve(request.GetIdentifier());
    ASSERT_NE(object, nullptr);

    EXPECT_EQ(request.SetUrl("example.test", "a/b", 0), zkwebtools::kResultOk);
    EXPECT_EQ(object->GetRequestUrl(), "https://example.test/a/b");
    // An empty path and a null path differ: the empty one still adds the slash after the host, the
    // null one adds nothing.
    EXPECT_EQ(request.SetUrl(std::string("example.test"), std::string(), 0), zkwebtools::kResultOk);
    EXPECT_EQ(object->GetRequestUrl(), "https://example.test/");
    EXPECT_EQ(request.SetUrl("example.test", nullptr, 0), zkwebtools::kResultOk);
    EXPECT_EQ(object->GetRequestUrl(), "https://example.test");
    EXPECT_EQ(request.SetUrl(nullptr, "a", 0), zkwebtools::kResultInvalidArgument);
    // The inner form chooses the scheme by its first argument: 0 gives "http", and 2 is refused.
    // The handle's own host form gives "https" in all the calls above.
    EXPECT_EQ(object->SetUrlFromHost(0, "h", "p", 0), zkwebtools::kResultOk);
    EXPECT_EQ(object->GetRequestUrl(), "http://h/p");
    EXPECT_EQ(object->SetUrlFromHost(2, "h", "p", 0), zkwebtools::kResultInvalidArgument);
    // A null name or a null value is refused, for data and headers alike.
    EXPECT_EQ(request.AddData(nullptr, "1"), zkwebtools::kResultInvalidArgument);
    EXPECT_EQ(request.AddHeader("a", nullptr), zkwebtools::kResultInvalidArgument);
}

}  // namespace
