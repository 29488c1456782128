#pragma once

#include <json/json.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "MovieDescription.h"
#include "SwfTestSupport.h"
#include "SwfWriter.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/MovieReader.h"

namespace swftest {

// The JSON of a one-frame movie, 100 x 100, holding the bytecode block `abc`
// (none when empty) after the tags of `extraTags` (a JSON array's elements).
inline std::string one_frame_movie_json(const std::string& abc, bool as3 = true, int rate = 10,
                                        const std::string& extraTags = "")
{
    Json::Value movie;
    movie["version"] = 10;
    movie["as3"] = as3;
    movie["width"] = 100;
    movie["height"] = 100;
    movie["rate"] = rate;
    if (!extraTags.empty()) {
        Json::Value tags;
        Json::Reader().parse("[" + extraTags + "]", tags);
        for (const Json::Value& tag : tags) {
            movie["tags"].append(tag);
        }
    }
    if (!abc.empty()) {
        Json::Value block;
        block["type"] = "abc";
        block["name"] = "main";
        block["script"] = abc;
        movie["tags"].append(block);
    }
    Json::Value frame;
    frame["type"] = "frame";
    movie["tags"].append(frame);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, movie);
}

// The bytes of a movie that swf-build makes from a JSON description.
inline std::vector<uint8_t> build_movie_bytes(const std::string& json)
{
    Json::Value description;
    Json::CharReaderBuilder builder;
    std::string error;
    std::istringstream in(json);
    EXPECT_TRUE(Json::parseFromStream(builder, in, &description, &error)) << error;
    swfwrite::SwfWriter writer;
    EXPECT_TRUE(swfwrite::build_movie(description, writer, error)) << error;
    return writer.finish(false);
}

// A movie read by the player and made into its root movie, the root
// sprite's first frame built as loading does; what the player prints is
// read back as text.
class LoadedMovie {
public:
    explicit LoadedMovie(const std::string& json, bool globals = true) : LoadedMovie(build_movie_bytes(json), globals)
    {
    }
    LoadedMovie(const std::vector<uint8_t>& bytes, bool globals)
    {
        if (globals) {
            player.initGlobals();
        }
        library.host.files["movie.swf"] = bytes;
        definition = swfcore::read_movie(&player, "movie.swf");
        if (definition.get() == nullptr) {
            ADD_FAILURE() << "the movie was not read";
            return;
        }
        movie = definition->createInstance();
        root()->executeFrameTags(0, false);
    }
    ~LoadedMovie()
    {
        movie = nullptr;
        definition = nullptr;
    }

    swfcore::SpriteInstance* root() { return movie->getRootSpriteInstance(); }

    // One advance of a frame period (the first one runs from the full
    // accumulator as it is).
    void advance() { movie->advance(mAdvanced++ == 0 ? 0.0f : movie->getFramePeriod(), false); }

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

    ScopedLibrary library;
    swfcore::Player player;
    swfcore::StrongRef<swfcore::MovieDefImpl> definition;
    swfcore::StrongRef<swfcore::RootMovie> movie;

private:
    size_t mRead = 0;
    int mAdvanced = 0;
};

// The display list as "depth:id name (tx,ty)" entries separated by spaces;
// a container's children follow in brackets. Names and non-zero ratios and
// alpha multiplies other than 1 are shown when set.
inline std::string dump_display_list(swfcore::DisplayObjectContainer& container)
{
    std::string out;
    swfcore::DisplayList& list = container.getDisplayList();
    for (int32_t i = 0; i < list.size(); ++i) {
        swfcore::Character* child = list.at(i);
        if (!out.empty()) {
            out += " ";
        }
        char text[160];
        const swfcore::Matrix& m = child->getMatrix();
        std::snprintf(text, sizeof(text), "%d:%d", int(child->getDepth()), int(child->getId()));
        out += text;
        if (child->getName().length() > 0) {
            out += std::string(" ") + child->getName().c_str();
        }
        std::snprintf(text, sizeof(text), " (%g,%g)", double(m.tx), double(m.ty));
        out += text;
        if (m.a != 1.0f) {
            std::snprintf(text, sizeof(text), " x%g", double(m.a));
            out += text;
        }
        const float alpha = child->getColorTransform().channels[3].mul;
        if (alpha != 1.0f) {
            std::snprintf(text, sizeof(text), " a%g", double(alpha));
            out += text;
        }
        if (child->getRatio() != 0.0f) {
            std::snprintf(text, sizeof(text), " r%g", double(child->getRatio()));
            out += text;
        }
        if (child->is(swfcore::Character::kContainerId)) {
            const std::string inner = dump_display_list(*static_cast<swfcore::DisplayObjectContainer*>(child));
            if (!inner.empty()) {
                out += " [" + inner + "]";
            }
        }
    }
    return out;
}

}  // namespace swftest
