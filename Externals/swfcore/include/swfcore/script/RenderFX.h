#pragma once

namespace swfcore {

class ASObject;

// The host object that loads movies and drives their Players. The core
// reaches it only through these calls; the default answers do nothing, and
// the full host derives from this class.
class RenderFX {
public:
    virtual ~RenderFX() = default;

    // An FSCommand of a script, handed on to the host's listener.
    virtual void notifyFSCommand(const char* /*command*/, const char* /*arguments*/) {}
    // An AS3 class (the object given) has run its static initialiser.
    virtual void onScriptInitialized(ASObject* /*scriptClass*/) {}
};

}  // namespace swfcore
