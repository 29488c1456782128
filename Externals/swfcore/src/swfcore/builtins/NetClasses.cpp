/*
 * Provides the script objects for URL requests and net connections, plus a video stream
 * constructor that only logs an error. A request keeps its url in a field reached through one
 * standard member index, which the constructor native writes too. Connections get their connect
 * method when they are built, and no network traffic starts here.
 */
#include "swfcore/builtins/NetClasses.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"

namespace swfcore {

namespace {

// Getter, setter and constructor native share this index; other indexes go on to ASObject.
constexpr int32_t kURLRequestUrlMember = 15;

}  // namespace

bool ASURLRequest::getStandardMember(int32_t index, ASValue& result)
{
    if (index != kURLRequestUrlMember) {
        return ASObject::getStandardMember(index, result);
    }
    result.setString(mUrl);
    return true;
}

// A value that is not a string empties the url, and the member still counts as handled.
bool ASURLRequest::setStandardMember(int32_t index, const ASValue& value)
{
    if (index != kURLRequestUrlMember) {
        return ASObject::setStandardMember(index, value);
    }
    mUrl = value.isString() ? value.getStringRef() : String();
    return true;
}

ASNetConnection::ASNetConnection(Player* player) : ASObject(player)
{
    ASValue connect;
    connect.setNativeFunction(as_net_connection_connect);
    setBuiltinMember(String("connect"), connect);
}

ASObject* make_url_request(Player* player)
{
    void* block = swf_new(sizeof(ASURLRequest));
    return block != nullptr ? new (block) ASURLRequest(player) : nullptr;
}

void as_url_request_ctor(const FunctionCall& call)
{
    if (ASObject* request = as_cast<ASURLRequest::kURLRequestId>(call.thisObject)) {
        request->setStandardMember(kURLRequestUrlMember, call.arg(0));
    }
}

ASObject* make_net_connection(Player* player)
{
    void* block = swf_new(sizeof(ASNetConnection));
    return block != nullptr ? new (block) ASNetConnection(player) : nullptr;
}

// Answers true only for connect(null); connect() and connect with a url both answer false.
void as_net_connection_connect(const FunctionCall& call)
{
    if (call.result != nullptr) {
        call.result->setBool(call.nargs == 1 && call.arg(0).isNull());
    }
}

void as_global_netconnection(const FunctionCall& call)
{
    // Holds the new object until the result has been set.
    const StrongRef<ASObject> connection(make_net_connection(call.player()));
    if (call.result != nullptr) {
        call.result->setObject(connection.get());
    }
}

void as_netstream_ctor(const FunctionCall& /*call*/)
{
    log_error("video requires FFMPEG library\n");
}

}  // namespace swfcore
