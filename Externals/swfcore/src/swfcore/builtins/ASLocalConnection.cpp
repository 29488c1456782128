/*
 * Implements the script LocalConnection object, which exchanges messages between players of one
 * library context. connect registers the object with its root movie under a name; send packs the
 * names and copied arguments into a message and queues it on the root movies of the context's
 * players. The natives at the end check the receiver's type and forward to these two methods.
 */
#include "swfcore/builtins/ASLocalConnection.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

String local_connection_text(const ASValue& value)
{
    return value.isString() ? value.getStringRef() : String();
}

}  // namespace

ASLocalConnection::ASLocalConnection(Player* player) : ASObject(player)
{
    ASValue connect;
    connect.setNativeFunction(as_local_connection_connect);
    setMemberByName(String("connect"), connect);
    ASValue send;
    send.setNativeFunction(as_local_connection_send);
    setMemberByName(String("send"), send);
}

void ASLocalConnection::connect(const FunctionCall& call)
{
    // A connection that already has a name ignores further calls, so it cannot be renamed this
    // way.
    if (call.nargs != 1 || mName.length() > 0) {
        return;
    }
    Player* player = getPlayer();
    // Without a root movie there is nowhere to register, and the name stays empty so that a later
    // connect can still succeed.
    RootMovie* root = player != nullptr ? player->getRootMovie() : nullptr;
    if (root == nullptr) {
        return;
    }
    // A name that is no string leaves the connection unnamed, so that a
    // later connect lists it once more.
    mName = local_connection_text(call.arg(0));
    root->addLocalConnection(this, mName);
}

void ASLocalConnection::send(const FunctionCall& call)
{
    // Connection name and method name are both required; the arguments for the method start at
    // index 2.
    if (call.nargs < 2) {
        return;
    }
    LocalConnectionMessage message;
    message.connectionName = local_connection_text(call.arg(0));
    message.methodName = local_connection_text(call.arg(1));
    message.arguments.reserve(call.nargs - 2);
    for (int32_t i = 2; i < call.nargs; ++i) {
        const ASValue& argument = call.arg(i);
        ASValue copy;
        // Texts are copied out of this player's string pool, since the
        // receiving player may outlive it; objects stay behind (undefined).
        if (argument.isString()) {
            copy.setString(argument.toCString());
        } else if (argument.tag() <= ASValue::kNumber) {
            copy = argument;
        }
        // Appended even when still undefined, so that the later arguments keep their positions.
        message.arguments.push_back(copy);
    }
    Player* sender = getPlayer();
    LibraryContext* context = sender != nullptr ? sender->getLibraryContext() : nullptr;
    if (context == nullptr) {
        // A player outside every library context reaches only itself.
        if (RootMovie* root = sender != nullptr ? sender->getRootMovie() : nullptr) {
            root->queueLocalConnectionMessage(message);
        }
        return;
    }
    // No player is picked by name here: the connection name travels inside the message, and the
    // message goes to each player that has a root movie.
    for (Player* player : context->getPlayers()) {
        if (RootMovie* root = player != nullptr ? player->getRootMovie() : nullptr) {
            root->queueLocalConnectionMessage(message);
        }
    }
}

// The returned object is not yet held by any reference, so the caller has to take one. Null means
// that the allocation failed.
ASObject* make_local_connection(Player* player)
{
    void* block = swf_new(sizeof(ASLocalConnection));
    return block != nullptr ? new (block) ASLocalConnection(player) : nullptr;
}

void as_local_connection_ctor(const FunctionCall& call)
{
    // This reference holds the object until the result has it, and frees it when there is no
    // result.
    const StrongRef<ASObject> connection(make_local_connection(call.player()));
    if (call.result != nullptr) {
        call.result->setObject(connection.get());
    }
}

void as_local_connection_connect(const FunctionCall& call)
{
    if (auto* connection = as_cast<ASLocalConnection::kLocalConnectionId, ASLocalConnection>(call.thisObject)) {
        connection->connect(call);
    }
}

void as_local_connection_send(const FunctionCall& call)
{
    if (auto* connection = as_cast<ASLocalConnection::kLocalConnectionId, ASLocalConnection>(call.thisObject)) {
        connection->send(call);
    }
}

}  // namespace swfcore
