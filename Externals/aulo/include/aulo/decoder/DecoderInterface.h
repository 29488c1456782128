#pragma once

namespace aulo {

class DecoderCursorInterface;
class StreamCursorInterface;

// The decoder of one loaded sound source. It is shared by every reader of
// the source, so it holds no state that a cursor changes; each reader opens
// its own cursor on its own stream cursor.
class DecoderInterface {
public:
    virtual ~DecoderInterface() = default;
    DecoderInterface(const DecoderInterface&) = delete;
    DecoderInterface& operator=(const DecoderInterface&) = delete;

    virtual void OnAttach() {}
    virtual void OnDetach() {}
    // A cursor reading that stream cursor (which it does not own), or null
    // when memory is out. A source that cannot be read still gets a cursor,
    // one whose format is all zero.
    virtual DecoderCursorInterface* CreateNewCursor(StreamCursorInterface* stream) = 0;
    // Destroys a cursor of this decoder; null is ignored.
    virtual void DestroyCursor(DecoderCursorInterface* cursor);
    // The decoder's factory number: raw 0, WAV 1, Vorbis 2, Musepack 3, native 4.
    virtual int GetDecoderType() const = 0;
    // What a new decoder of the same type needs to read the source again.
    virtual void* GetDecoderArgument() { return nullptr; }

protected:
    DecoderInterface() = default;
};

}  // namespace aulo
