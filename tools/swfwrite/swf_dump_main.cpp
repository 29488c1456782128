// swf-dump: prints what a SWF file holds and what the player reads of it.
//
//   swf-dump in.swf
//
// The header and every tag (code, name, length, short or long header form),
// then the definition the player's reader made: dictionary, playlists,
// labels, exports, imports and symbol classes. The reader's messages go to
// standard error. Exit status 1 when the file cannot be read or is no SWF.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "MovieDump.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/HostInterface.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Stream.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/Inflater.h"
#include "swfcore/swf/MovieReader.h"
#include "zkf/io/MemoryStream.h"

namespace {

// Serves the one file from memory; the reader's messages go to stderr.
class DumpHost : public swfcore::HostInterface {
public:
    DumpHost(std::string path, std::vector<uint8_t>& bytes) : mPath(std::move(path)), mBytes(bytes) {}
    zkf::Stream* openFile(const char* path, const char*) override
    {
        if (mPath != path) {
            return nullptr;
        }
        return new zkf::MemoryStream(mBytes.data(), uint32_t(mBytes.size()), false);
    }
    int print(int, const char* text) override
    {
        std::fputs(text, stderr);
        return int(std::strlen(text));
    }

private:
    std::string mPath;
    std::vector<uint8_t>& mBytes;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: swf-dump in.swf\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "swf-dump: cannot read %s\n", argv[1]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool fws = bytes.size() >= 8 && bytes[0] == 'F' && bytes[1] == 'W' && bytes[2] == 'S';
    const bool cws = bytes.size() >= 8 && bytes[0] == 'C' && bytes[1] == 'W' && bytes[2] == 'S';
    if (!fws && !cws) {
        std::fprintf(stderr, "swf-dump: %s is not a SWF file\n", argv[1]);
        return 1;
    }
    const uint32_t length =
        uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8 | uint32_t(bytes[6]) << 16 | uint32_t(bytes[7]) << 24;
    DumpHost host(argv[1], bytes);
    swfcore::init_library(&host);
    std::printf("version %d, file length %u\n", bytes[3], length);
    {
        swfcore::FileStream file = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
        file.seek(8);
        // Positions count from the byte after the file header either way.
        swfcore::FileStream body = cws ? swfcore::make_inflater(&file)
                                       : swfcore::create_memory_stream(int32_t(bytes.size() - 8), bytes.data() + 8);
        {
            swfcore::Stream stream(&body, cws ? 1 : 0);
            const int64_t end = int64_t(length) - 8;
            stream.setDataEnd(end > INT32_MAX ? INT32_MAX : end < 0 ? 0 : int32_t(end));
            std::fputs(swfwrite::dump_tags(stream, stream.getDataEnd()).c_str(), stdout);
        }
        body.close();
        file.close();
    }
    {
        swfcore::StrongRef<swfcore::Player> player(new (swfcore::swf_new(sizeof(swfcore::Player))) swfcore::Player());
        swfcore::StrongRef<swfcore::MovieDefImpl> movie = swfcore::read_movie(player.get(), argv[1]);
        if (movie.get() != nullptr) {
            std::fputs(swfwrite::dump_definition(*movie).c_str(), stdout);
        }
    }
    swfcore::shutdown_library();
    return 0;
}
