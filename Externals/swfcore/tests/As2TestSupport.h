#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "As2Assembler.h"
#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ActionBuffer.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/SpriteStandIn.h"

namespace swftest {

// A buffer of the assembled actions.
inline swfcore::ActionBuffer as2_buffer(const std::string& source, bool appendEnd = true)
{
    as2asm::As2Assembler assembler;
    assembler.appendEnd = appendEnd;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(assembler.assemble(source, bytes)) << assembler.error();
    swfcore::ActionBuffer buffer;
    buffer.bytes().resize(int32_t(bytes.size()));
    for (size_t i = 0; i < bytes.size(); ++i) {
        buffer.bytes()[int32_t(i)] = bytes[i];
    }
    return buffer;
}

// A Player with its global object and a root sprite of five frames holding
// one child sprite "kid"; scripts run on the root's environment and what
// they print is read back as one text.
class As2Movie {
public:
    As2Movie()
    {
        player.initGlobals();
        root = make_object<swfcore::SpriteStandIn>(&player, 5);
        player.setRoot(root.get());
        kid = make_object<swfcore::SpriteStandIn>(&player, 5);
        root->addChild(swfcore::String("kid"), kid.get());
    }
    ~As2Movie()
    {
        kid = nullptr;
        root = nullptr;
    }

    // Everything printed since the last call, in order.
    std::string output()
    {
        std::string text;
        for (size_t i = mRead; i < library.host.prints.size(); ++i) {
            text += library.host.prints[i].second;
        }
        mRead = library.host.prints.size();
        return text;
    }
    // Runs the buffer on the root and answers what it printed.
    std::string run(swfcore::ActionBuffer& buffer)
    {
        buffer.executeActions(env());
        return output();
    }
    std::string run(const std::string& source)
    {
        swfcore::ActionBuffer buffer = as2_buffer(source);
        return run(buffer);
    }
    swfcore::ASEnvironment& env() { return *root->getEnvironment(); }
    swfcore::ASValue member(swfcore::ASObject* object, const char* name)
    {
        swfcore::ASValue value;
        object->getMemberByName(swfcore::String(name), value);
        return value;
    }

    ScopedLibrary library;
    swfcore::Player player;
    swfcore::StrongRef<swfcore::SpriteStandIn> root;
    swfcore::StrongRef<swfcore::SpriteStandIn> kid;

private:
    size_t mRead = 0;
};

}  // namespace swftest
