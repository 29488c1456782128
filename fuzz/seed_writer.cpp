// Writes the seed inputs that the system's own writers make: attribute XML,
// the scrambled file index, the framework's zip index, macros recorded by the
// event recorder, its tool packets, binary event records and framed remote
// messages, and the JPEG, TGA and PNG files of the image writers.
// make-corpus.sh runs it after it has made the archives with zip
// and python3; the zip index is taken from the stored archive made there.
//
// Usage: fuzz_seed_writer <corpus folder>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CAttributes.h"
#include "tessel/io/CXMLAttributesWriter.h"
#include "tessel/io/CXMLWriter.h"
#include "tessel/io/IWriteFile.h"
#include "tessel/video/CImage.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/ImageFormats.h"
#include "zkf/event/AppEvents.h"
#include "zkf/event/ByteArray.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventRecorder.h"
#include "zkf/event/EventSerializer.h"
#include "zkf/input/InputEvents.h"
#include "zkf/io/FileIndex.h"
#include "zkf/io/MemoryStream.h"
#include "zkf/io/ZipArchive.h"

namespace {

// Set by main before any writer runs. It is the parent of one folder per fuzz target.
std::string sCorpus;

// The path is corpus, target and name, so the target's folder has to exist: opening a file in a
// missing folder fails and is reported here.
bool writeSeed(const std::string& target, const std::string& name, const void* bytes, size_t size)
{
    const std::string path = sCorpus + "/" + target + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// Passes the string's own size, so zero bytes inside the seed do not end it early.
bool writeSeed(const std::string& target, const std::string& name, const std::string& bytes)
{
    return writeSeed(target, name, bytes.data(), bytes.size());
}

// Keeps what the XML writer writes.
class StringWriteFile : public tessel::io::IWriteFile {
public:
    // Appends by size, not up to a terminator, because UTF-16 text has zero bytes in it.
    tessel::s32 write(const void* buffer, tessel::u32 sizeToWrite) override
    {
        bytes.append(static_cast<const char*>(buffer), sizeToWrite);
        return static_cast<tessel::s32>(sizeToWrite);
    }
    bool seek(tessel::s32, bool) override { return false; }
    tessel::s32 getPos() const override { return static_cast<tessel::s32>(bytes.size()); }
    const char* getFileName() const override { return "seed"; }
    const char* getFullPath() const override { return "seed"; }

    std::string bytes;
};

// Builds one attribute of each of four types and returns the XML. The special name has the
// characters that markup has to escape, a tab, a literal "&lt;" that must not be mistaken for an
// escape already made, and a character above U+FFFF, which takes two units in UTF-16.
std::string attributeXml(bool special)
{
    boost::intrusive_ptr<tessel::io::CAttributes> attributes(new tessel::io::CAttributes);
    attributes->addInt("laps", 3);
    attributes->addFloat("scale", 1.25f);
    attributes->addBool("visible", true);
    attributes->addStringW("name", special ? L"\"<&>'\t&lt; \U0001F600" : L"car one");
    // Held here as well as by the writer, so that the bytes can still be read after the write.
    boost::intrusive_ptr<StringWriteFile> file(new StringWriteFile);
    tessel::io::CXMLAttributesWriter writer(new tessel::io::CXMLWriter(file), true);
    writer.write(attributes.get());
    return file->bytes;
}

bool writeXmlSeeds()
{
    const std::string plain = attributeXml(false);
    const std::string special = attributeXml(true);
    return writeSeed("fuzz_xml_attributes", "attributes.xml", plain) &&
           writeSeed("fuzz_xml_attributes", "escaped.xml", special) &&
           writeSeed("fuzz_xml_reader", "attributes-utf16.xml", special);
}

// The engine reads the index with its history kept as signed bytes; the
// target takes the key from the first byte.
bool writeFileIndexSeeds()
{
    struct Seed {
        const char* name;
        int key;
        const char* text;
    };
    // 4294967295 is the largest 32-bit unsigned value. The second seed has bytes above 127, which
    // count as negative in a signed history, and a key above 127 too.
    const Seed seeds[] = {
        {"two-triples", 77, "s1 a.bin 4294967295\ns2 b.bin 42\n"},
        {"eight-bit-name", 200, "s\xc3\xa9 caf\xc3\xa9.bin 99\n"},
        {"bad-checksum", 5, "s1 a.bin 11\ns2 c.bin notanumber\n"},
    };
    for (const Seed& seed : seeds) {
        // The key goes in front as a single byte, so it has to lie in 0 to 255: 200 becomes the
        // byte 0xC8, whatever the sign of char. The same number has to go to Encode, or the target
        // would decode with another key.
        const std::string bytes = std::string(1, static_cast<char>(seed.key)) +
                                  zkf::FileIndex::Encode(seed.text, seed.key, zkf::FileIndex::History::SignedBytes);
        if (!writeSeed("fuzz_file_index", seed.name, bytes)) {
            return false;
        }
    }
    return true;
}

// The framework's index of an archive that make-corpus.sh made.
bool writeZipIndexSeed()
{
    const std::string archivePath = sCorpus + "/fuzz_zip_archive/stored.zip";
    std::ifstream in(archivePath, std::ios::binary);
    std::string archive((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened also reads as empty, so this one test covers both cases.
    if (archive.empty()) {
        std::fprintf(stderr, "no %s\n", archivePath.c_str());
        return false;
    }
    zkf::MemoryStream archiveStream(archive.data(), static_cast<uint32_t>(archive.size()), false);
    zkf::ZipArchive scanned(&archiveStream, "stored.zip", false, false, true);
    // The buffer is a fixed 4096 bytes, but only the part up to out.Tell() becomes the seed. The
    // && makes sure that the position is asked for after SaveIndex has moved it.
    std::vector<uint8_t> index(4096);
    zkf::MemoryStream out(index.data(), static_cast<uint32_t>(index.size()), false);
    return scanned.SaveIndex(out) && writeSeed("fuzz_zip_archive", "stored.index", index.data(), out.Tell());
}

// The character is 'a' for any key code, so the two need not agree.
zkf::KeyEvent key(int type, int code)
{
    zkf::KeyEvent event(type);
    event.mKeyCode = code;
    event.mCharacter = 'a';
    return event;
}

// A move has no button and carries -1; any other type carries button 0. Coordinates are narrowed
// to 16 bits, which the callers' small values fit.
zkf::MouseEvent mouse(int type, int x, int y)
{
    zkf::MouseEvent event(type);
    event.mButton = type == zkf::IET_MOUSE_MOVED ? -1 : 0;
    event.mX = static_cast<int16_t>(x);
    event.mY = static_cast<int16_t>(y);
    return event;
}

bool writeEventRecordSeeds()
{
    // The positions sent below lie inside this size; 568, 320 is its middle.
    zkf::SetEventScreenSize(1136, 640);
    zkf::EventManager events;

    // A macro as the recorder writes it: idle frames, keys and mouse.
    zkf::EventRecorder recorder(events);
    // Recording starts before the first dispatch, so the macro opens with a frame in which nothing
    // was sent. The next frame has a key press, a button press and a move, and the last has the
    // key release.
    recorder.StartRecording();
    events.DispatchEvents();
    events.SendEvent(key(zkf::IET_KEY_PRESSED, 52));
    events.SendEvent(mouse(zkf::IET_MOUSE_BTN_DOWN, 100, 200));
    events.SendEvent(mouse(zkf::IET_MOUSE_MOVED, 568, 320));
    events.DispatchEvents();
    events.SendEvent(key(zkf::IET_KEY_RELEASED, 52));
    events.DispatchEvents();
    recorder.StopRecording();
    // Taken after StopRecording, when the text is complete.
    const std::string macro = recorder.GetText();

    // The records only a tool or a person writes: waits, reports, loops.
    const std::string controls =
        "NEW_FRAME 99 2\n"
        "WAIT_TIME 97 50\n"
        "WAIT_NOTIFICATION 96 level_loaded\n"
        "REPORT_PATH 98 1 reports\n"
        "REPORT_LINE 95 lap\n"
        "CAPTURE_START 94\n"
        "CAPTURE_END 93 lap\n"
        "LOOP 92\n";

    // A tool packet carrying the macro: not local, name, text.
    zkf::ByteArray packet;
    packet.WriteInt32(0);
    packet.WriteInt32(1);
    packet.WriteInt32(0);
    // The length of the name that follows; the 4 here and the 4 in the next line have to agree, as
    // no terminator is written.
    packet.WriteInt32(4);
    packet.WriteBytes("tool", 4);
    // Comes last because the text has to follow the name in the packet.
    recorder.SendToTool(packet);

    // Binary event records as the serializer writes them.
    zkf::ByteArray records;
    // All three records go one after another into the same array and form one seed.
    zkf::WriteEvent(records, key(zkf::IET_KEY_PRESSED, 13), 0);
    zkf::WriteEvent(records, mouse(zkf::IET_MOUSE_MOVED, 10, 20), 0);
    zkf::SystemEvent system;
    system.mState = 1;
    zkf::WriteEvent(records, system, 0);

    return writeSeed("fuzz_event_record", "recorded.macro", macro) &&
           writeSeed("fuzz_event_record", "controls.macro", controls) &&
           writeSeed("fuzz_event_record", "tool.packet", packet.GetData(), static_cast<size_t>(packet.GetSize())) &&
           writeSeed("fuzz_event_record", "events.bin", records.GetData(), static_cast<size_t>(records.GetSize()));
}

// One remote message: the byte count, then the event as it lies in memory.
// Built in zeroed storage and without a clock, so the seed is the same on
// every run.
template <typename Event, typename... Args, typename Fill>
void frame(std::string& out, Fill fill, Args... args)
{
    // Aligned for the event, since the constructor runs right in this storage and the bytes are
    // then copied out of it.
    alignas(Event) unsigned char storage[sizeof(Event)] = {};
    Event* event = new (storage) Event(args...);
    // The time is reset only for types derived from InputEvent; for others this branch is not
    // compiled. It comes before `fill`, so the caller's function has the last word on every
    // member.
    if constexpr (std::is_base_of_v<zkf::InputEvent, Event>) {
        event->mTime = 0;
    }
    fill(*event);
    const uint32_t count = sizeof(Event);
    // Low byte first on any machine: a count of 24 would give the bytes 24, 0, 0, 0. The event
    // after it keeps the layout of this build, so the reader has to be built with the same one.
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<char>(count >> (8 * i)));
    }
    out.append(reinterpret_cast<const char*>(storage), sizeof(Event));
}

bool writeRemoteSeeds()
{
    std::string app;
    // Each call appends to the string, so one seed holds several messages in a row.
    frame<zkf::SystemEvent>(app, [](zkf::SystemEvent& e) { e.mState = 2; });
    frame<zkf::OrientationEvent>(app, [](zkf::OrientationEvent& e) { e.mOrientation = 1; });
    std::string input;
    // Shared by press and release, so the two messages differ only in the type given to the
    // constructor.
    const auto keyA = [](zkf::KeyEvent& e) {
        e.mKeyCode = 65;
        e.mCharacter = 'a';
    };
    frame<zkf::KeyEvent>(input, keyA, zkf::IET_KEY_PRESSED);
    frame<zkf::MouseEvent>(
        input,
        [](zkf::MouseEvent& e) {
            e.mX = 30;
            e.mY = 40;
        },
        zkf::IET_MOUSE_MOVED);
    frame<zkf::KeyEvent>(input, keyA, zkf::IET_KEY_RELEASED);
    return writeSeed("fuzz_remote_message", "app-events", app) &&
           writeSeed("fuzz_remote_message", "input-events", input);
}

}  // namespace

// Small images of a few formats through each image writer.
bool writeImageSeeds()
{
    // Hides the class of the same name in the unnamed namespace for the length of this function.
    class StringWriteFile : public tessel::io::IWriteFile {
    public:
        tessel::s32 write(const void* buffer, tessel::u32 size) override
        {
            bytes.append(static_cast<const char*>(buffer), size);
            return static_cast<tessel::s32>(size);
        }
        bool seek(tessel::s32, bool) override { return false; }
        tessel::s32 getPos() const override { return static_cast<tessel::s32>(bytes.size()); }
        const char* getFileName() const override { return "seed"; }
        const char* getFullPath() const override { return "seed"; }
        std::string bytes;
    };
    struct Seed {
        const char* name;
        tessel::video::IImageWriter* writer;
        tessel::u32 format;
    };
    // Every entry has a writer of its own, even for the same format, because the loop holds each
    // one only for a single turn.
    const Seed seeds[] = {
        {"rgba.jpg", tessel::video::createJPEGImageWriter(), tessel::video::EPF_R8G8B8A8},
        {"rgba.tga", tessel::video::createTGAImageWriter(), tessel::video::EPF_R8G8B8A8},
        {"rgb.tga", tessel::video::createTGAImageWriter(), tessel::video::EPF_R8G8B8},
        {"rgba.png", tessel::video::createPNGImageWriter(), tessel::video::EPF_R8G8B8A8},
        {"grey.png", tessel::video::createPNGImageWriter(), tessel::video::EPF_L8},
    };
    // Room for 8 by 8 pixels of four bytes, the largest format used. The three-byte format needs
    // 192 of the 256 bytes and the grey one 64.
    std::vector<tessel::u8> pixels(8 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The cast keeps the value modulo 256: i = 7 gives 259 and so 3. As 37 is odd, each byte
        // value occurs exactly once.
        pixels[i] = static_cast<tessel::u8>(i * 37);
    }
    for (const Seed& seed : seeds) {
        boost::intrusive_ptr<tessel::video::IImageWriter> writer(seed.writer);
        boost::intrusive_ptr<tessel::video::CImage> image(
            new tessel::video::CImage(seed.format, tessel::core::dimension2du(8, 8), pixels.data(), false, true));
        // A new file for each seed, so that one image does not run on into the next.
        StringWriteFile file;
        // The order matters: file.bytes is filled by writeImage and only then written out.
        if (!writer->writeImage(&file, image, 0) || !writeSeed("fuzz_image_loaders", seed.name, file.bytes)) {
            return false;
        }
    }
    return true;
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    sCorpus = argv[1];
    // Stops at the first failure, leaving the seeds already written. The zip index step needs
    // stored.zip in the corpus, so without it the event, remote and image seeds are not written
    // either.
    const bool written = writeXmlSeeds() && writeFileIndexSeeds() && writeZipIndexSeed() && writeEventRecordSeeds() &&
                         writeRemoteSeeds() && writeImageSeeds();
    return written ? 0 : 1;
}
