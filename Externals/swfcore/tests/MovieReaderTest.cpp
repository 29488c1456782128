/*
 * Builds small SWF movies in memory, reads them with read_movie() and checks the resulting
 * definition and the messages printed on the way. A test describes its movie with a SwfWriter,
 * finish() turns that into plain or compressed bytes, and read_bytes() stores them under a path in
 * the host's file table, where the reader finds them. The same host collects the printed text, so
 * a test that compares the log needs a new ScopedLibrary or must clear the prints first. The
 * larger tests are tables whose rows pair a movie with its expected log and contents; the last
 * part covers damaged, truncated and absent files.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Avm2TestSupport.h"
#include "SwfTestSupport.h"
#include "SwfWriter.h"
#include "swfcore/core/String.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/ExecuteTag.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/swf/MovieReader.h"
#include "swfcore/swf/SetBackgroundColorTag.h"
#include "swfcore/swf/SpriteDefinition.h"

namespace {

using swfcore::MovieDefImpl;
using swfcore::Player;
using swfcore::StrongRef;
using swftest::ScopedLibrary;
using swfwrite::SwfWriter;

// A DoAction body: one Stop action and the End action.
const std::vector<uint8_t> kStopActions = {0x07, 0x00};

// Replaces whatever the host held under `path`, so a test that needs two files at once must give
// them different paths. The result can be null, for example for an empty file, so callers check it
// before use.
StrongRef<MovieDefImpl> read_bytes(ScopedLibrary& library, Player& player, const std::vector<uint8_t>& bytes,
                                   const std::string& path = "movie.swf")
{
    library.host.files[path] = bytes;
    return swfcore::read_movie(&player, path.c_str());
}

// Gives -1 when the frame has no list at all, which keeps that case apart from a list that exists
// but is empty (0).
int32_t playlist_size(swfcore::MovieDefinition& movie, int32_t frame)
{
    const auto* list = movie.getPlaylist(frame);
    return list != nullptr ? list->size() : -1;
}

// What the definition holds, in a stable text form.
std::string summary(MovieDefImpl& movie)
{
    // std::to_string() writes floating-point values with six decimals, so a width of 550 appears
    // as "550.000000" in the expected texts. The last pair is announced frames, then loaded
    // frames.
    std::string out = "v" + std::to_string(movie.getVersion()) + " " + std::to_string(movie.getWidthPixels()) + "x" +
                      std::to_string(movie.getHeightPixels()) + " @" + std::to_string(movie.getFrameRate()) +
                      " frames " + std::to_string(movie.getFrameCount()) + "/" +
                      std::to_string(movie.getLoadedFrames()) + "\n";
    // Runs to the announced frame count, not the loaded one, so a difference between the two shows
    // up in the text as well.
    for (int32_t f = 0; f < movie.getFrameCount(); ++f) {
        out += "frame " + std::to_string(f) + ": " + std::to_string(playlist_size(movie, f)) + " tags, " +
               std::to_string(movie.getInitActions(f)->size()) + " init\n";
    }
    swfcore::Array<swfcore::FrameLabel> labels;
    movie.getFrameLabels(labels);
    for (const auto& l : labels) {
        out += "label " + std::string(l.label->c_str()) + " " + std::to_string(l.frame) + "\n";
    }
    movie.forEachExport([&](const swfcore::String* name, int32_t id, swfcore::CharacterDef*) {
        out += "export " + std::string(name->c_str()) + " " + std::to_string(id) + "\n";
    });
    out += "characters " + std::to_string(movie.getCharacterCount()) + "\n";
    return out;
}

// Two frames that use the main kinds of content. Frame 0 gets a background colour, a label, sprite
// 5 with its export, and an action; frame 1 gets an init action for sprite 5 and a label. Tests
// compare against these exact counts, ids and names, so a change here also changes the expected
// summary.
SwfWriter sample_writer()
{
    SwfWriter w;
    // The writer marks a movie as ActionScript 3 unless told otherwise; the script tags used here
    // are the older action kind.
    w.as3 = false;
    w.setBackgroundColor(10, 20, 30);
    w.addFrameLabel("intro");
    SwfWriter sprite;
    sprite.addFrameLabel("spin");
    sprite.addDoAction(kStopActions);
    sprite.showFrame();
    sprite.showFrame();
    w.addSprite(5, sprite);
    w.addExports({{5, "Spinner"}});
    w.addDoAction(kStopActions);
    w.showFrame();
    // The body starts with the sprite id as a little-endian 16-bit number (5, 0), followed by the
    // same Stop and End bytes as kStopActions.
    w.addDoInitAction({5, 0, 0x07, 0x00});
    w.addFrameLabel("outro");
    w.showFrame();
    return w;
}

TEST(MovieReader, CompressedAndPlainFilesGiveTheSameDefinition)
{
    ScopedLibrary library;
    Player player;
    const SwfWriter w = sample_writer();
    // Both forms come from one writer, so a difference between the two definitions can only come
    // from how the file was packed and read.
    StrongRef<MovieDefImpl> plain = read_bytes(library, player, w.finish(false), "plain.swf");
    StrongRef<MovieDefImpl> packed = read_bytes(library, player, w.finish(true), "packed.swf");
    ASSERT_NE(plain.get(), nullptr);
    ASSERT_NE(packed.get(), nullptr);
    EXPECT_FALSE(plain->isCompressed());
    EXPECT_TRUE(packed->isCompressed());
    EXPECT_EQ(summary(*plain), summary(*packed));
    // Frame 0 counts 2 tags although more were written before its ShowFrame: the background colour
    // and the action go into the playlist, while the label, sprite and export are kept in the
    // definition's own tables. The init action is counted apart, in frame 1. The label and the
    // action inside the sprite do not appear here.
    EXPECT_EQ(summary(*plain),
              "v10 550.000000x400.000000 @24.000000 frames 2/2\n"
              "frame 0: 2 tags, 0 init\n"
              "frame 1: 0 tags, 1 init\n"
              "label intro 0\n"
              "label outro 1\n"
              "export Spinner 5\n"
              "characters 1\n");
    EXPECT_EQ(library.host.printed(), "");
    EXPECT_TRUE(plain->hasInitActions());
    // The playlist keeps file order, so the colour is entry 0 and the action entry 1, even though
    // a label, a sprite and an export were written between them.
    const auto* tags = plain->getPlaylist(0);
    EXPECT_EQ((*tags)[0]->getCode(), swfcore::SetBackgroundColorTag::kCode);
    // 20 is the middle value of the (10, 20, 30) set in sample_writer(). The cast relies on the
    // tag code checked just before.
    EXPECT_EQ(static_cast<swfcore::SetBackgroundColorTag*>((*tags)[0])->getColor().g, 20);
    EXPECT_TRUE((*tags)[1]->isActionTag());

    auto* sprite = static_cast<swfcore::SpriteDefinition*>(plain->getCharacterDef(5));
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->is(swfcore::CharacterDef::kSpriteDefinitionId));
    EXPECT_EQ(sprite->getFrameCount(), 2);
    // The sprite's first frame holds its action; its label is not a playlist entry.
    EXPECT_EQ(playlist_size(*sprite, 0), 1);
    // Version and frame rate are not stored per sprite in the file, so the sprite has to answer
    // with those of the movie around it.
    EXPECT_EQ(sprite->getVersion(), 10);
    EXPECT_FLOAT_EQ(sprite->getFrameRate(), 24.0f);
    // The label was written as "spin", so lookup ignores case. A null frame pointer is accepted
    // when only the existence of the label matters.
    EXPECT_TRUE(sprite->getLabeledFrame("SPIN", nullptr));
    // A sprite passes character lookups on to its movie, which is why asking it for id 5 gives the
    // sprite itself.
    EXPECT_EQ(sprite->getCharacterDef(5), sprite);
}

// Each row writes a movie, reads it and checks what the definition and the
// log say.
TEST(MovieReader, Movies)
{
    // `build` adds tags to a new writer, `frames` is the expected frame count, and `check` looks
    // at the definition after the count and the log were compared.
    const struct {
        const char* name;
        std::function<void(SwfWriter&)> build;
        int32_t frames;
        std::string log;  // a text the log must hold ("" for an empty log)
        std::function<void(MovieDefImpl&)> check;
    } cases[] = {
        {"a frame count of 0 reads as 1", [](SwfWriter& w) { w.frameCountOverride = 0; }, 1, "",
         [](MovieDefImpl& m) { EXPECT_EQ(m.getLoadedFrames(), 1); }},
        {"a label defined twice maps to the later frame",
         [](SwfWriter& w) {
             // The two spellings differ only in case and count as one label. The second definition
             // moves it from frame 0 to frame 1 and leaves a single entry.
             w.addFrameLabel("again");
             w.showFrame();
             w.addFrameLabel("AGAIN");
             w.showFrame();
         },
         2, "",
         [](MovieDefImpl& m) {
             int32_t frame = -1;
             EXPECT_TRUE(m.getLabeledFrame("Again", &frame));
             EXPECT_EQ(frame, 1);
             EXPECT_EQ(m.getFrameLabelCount(), 1);
         }},
        {"labels are sorted by frame",
         [](SwfWriter& w) {
             for (const char* label : {"a", "b", "c", "d", "e"}) {
                 w.addFrameLabel(label);
                 w.showFrame();
             }
         },
         5, "",
         [](MovieDefImpl& m) {
             swfcore::Array<swfcore::FrameLabel> labels;
             m.getFrameLabels(labels);
             // An ASSERT here leaves only this lambda, which is enough to keep the loop below from
             // indexing past the end when labels are lost.
             ASSERT_EQ(labels.size(), 5);
             for (int32_t i = 0; i < 5; ++i) {
                 EXPECT_EQ(labels[i].frame, i);
             }
         }},
        {"an early End warns and keeps what was read",
         [](SwfWriter& w) {
             w.addFrameLabel("before");
             // This End comes before the one finish() writes, so the label after it must stay
             // unread.
             w.addTag(SwfWriter::kTagEnd, {});
             w.addFrameLabel("after");
         },
         1, "warning: hit stream-end tag, but not at the end of the file yet; stopping for safety\n",
         [](MovieDefImpl& m) {
             EXPECT_TRUE(m.getLabeledFrame("before", nullptr));
             EXPECT_FALSE(m.getLabeledFrame("after", nullptr));
         }},
        {"an unknown code is logged and skipped",
         [](SwfWriter& w) {
             // The reader has to use the length in the tag header to step over the three body
             // bytes; otherwise the label that follows would not be found.
             w.addTag(3, {1, 2, 3});
             w.addFrameLabel("next");
         },
         1, "*** no tag loader for type 3\n", [](MovieDefImpl& m) { EXPECT_TRUE(m.getLabeledFrame("next", nullptr)); }},
        {"a shape inside a sprite is refused and kept nowhere",
         [](SwfWriter& w) {
             SwfWriter inner;
             // The body starts with the character id, 7, in two little-endian bytes. The refused
             // shape must not reach the movie's table, while sprite 1 around it is still kept.
             inner.addTag(2, {7, 0, 0});
             inner.showFrame();
             w.addSprite(1, inner);
         },
         1, "addCharacter tag appears in sprite tags!\n",
         [](MovieDefImpl& m) {
             EXPECT_EQ(m.getCharacterDef(7), nullptr);
             EXPECT_NE(m.getCharacterDef(1), nullptr);
         }},
        {"refused additions inside a sprite",
         [](SwfWriter& w) {
             // Shape 7 is defined in the movie first, so its export fails because the tag sits in
             // a sprite and not because the id is unknown. The three messages are matched as one
             // text, which also fixes their order.
             w.addTag(2, {7, 0, 0});
             SwfWriter inner;
             inner.addExports({{7, "shape"}});
             inner.addDoInitAction({7, 0, 0});
             inner.addTag(10, {8, 0});
             w.addSprite(1, inner);
         },
         1,
         "can't export from sprite\nSpriteDefinition::addInitAction called!  Ignored.\naddFont tag appears in sprite "
         "tags!\n",
         [](MovieDefImpl& m) {
             EXPECT_EQ(m.getExportedResource("shape"), nullptr);
             EXPECT_EQ(m.getFont(8), nullptr);
         }},
        {"a sprite frame count of 0 gives one frame",
         [](SwfWriter& w) {
             SwfWriter inner;
             inner.frameCountOverride = 0;
             w.addSprite(1, inner);
         },
         1, "",
         [](MovieDefImpl& m) {
             auto* sprite = static_cast<swfcore::SpriteDefinition*>(m.getCharacterDef(1));
             ASSERT_NE(sprite, nullptr);
             EXPECT_EQ(sprite->getFrameCount(), 1);
         }},
        {"a label used twice in a sprite is reported once",
         [](SwfWriter& w) {
             SwfWriter inner;
             // The first "x" is set on frame 0 and the second on frame 1. The message names the
             // new frame first, then the old one, and the later frame wins.
             inner.addFrameLabel("x");
             inner.showFrame();
             inner.addFrameLabel("x");
             inner.showFrame();
             w.addSprite(1, inner);
         },
         1, "addFrameName(1, 'x') -- frame name already assigned to frame 0; overriding\n",
         [](MovieDefImpl& m) {
             int32_t frame = -1;
             auto* sprite = static_cast<swfcore::SpriteDefinition*>(m.getCharacterDef(1));
             EXPECT_TRUE(sprite->getLabeledFrame("X", &frame));
             EXPECT_EQ(frame, 1);
         }},
        {"a tag longer than its sprite ends with the sprite",
         [](SwfWriter& w) {
             SwfWriter inner;
             // Without an End tag the raw bytes below are the last thing in the sprite. Their
             // header 0xFF 0x0A is 0x0AFF: the upper ten bits give tag code 43, the low six bits
             // are 63 and announce a 32-bit length, and 0xE8 0x03 0x00 0x00 is 1000.
             inner.endTag = false;
             // A FrameLabel that claims 1000 bytes and holds no terminator.
             inner.addRaw({0xFF, 0x0A, 0xE8, 0x03, 0x00, 0x00, 'z', 'z'});
             w.addSprite(1, inner);
             w.addFrameLabel("outside");
         },
         1, "",
         [](MovieDefImpl& m) {
             // Finding this label shows that the movie goes on right after the sprite's real end
             // and does not skip the claimed 1000 bytes.
             EXPECT_TRUE(m.getLabeledFrame("outside", nullptr));
             auto* sprite = static_cast<swfcore::SpriteDefinition*>(m.getCharacterDef(1));
             int32_t frame = -1;
             // The unterminated name ends where the sprite ends, giving "zz", and it belongs to
             // the sprite, not to the movie.
             EXPECT_TRUE(sprite->getLabeledFrame("zz", &frame));
             EXPECT_FALSE(m.getLabeledFrame("zz", nullptr));
         }},
        {"more ShowFrames than announced drop the extra frames' tags",
         [](SwfWriter& w) {
             // The header announces one frame but three are written. The message counts frames
             // from 1, so "frame 2" is the one labelled f1. Only the first pass of the loop leaves
             // an action and a label behind.
             w.frameCountOverride = 1;
             for (int i = 0; i < 3; ++i) {
                 w.addDoAction(kStopActions);
                 w.addFrameLabel("f" + std::to_string(i));
                 w.showFrame();
             }
         },
         1, "error: frame 2 is past the frame count 1; its tags are dropped\n",
         [](MovieDefImpl& m) {
             EXPECT_EQ(m.getLoadedFrames(), 1);
             EXPECT_EQ(playlist_size(m, 0), 1);
             EXPECT_FALSE(m.getLabeledFrame("f1", nullptr));
         }},
        {"exports are found in any case, symbol classes by id",
         [](SwfWriter& w) {
             w.addTag(2, {4, 0, 0});
             // Id 4 was defined just before; id 9 was not, so only the second export is refused.
             // "Ball" is then looked up as "bALL" to show that case does not matter.
             w.addExports({{4, "Ball"}, {9, "Missing"}});
             w.addSymbols({{4, "game.Ball"}});
         },
         1, "export error: don't know how to export resource 'Missing'\n",
         [](MovieDefImpl& m) {
             EXPECT_NE(m.getExportedResource("bALL"), nullptr);
             EXPECT_EQ(m.getExportedResource("Missing"), nullptr);
             ASSERT_NE(m.getSymbolClass(4), nullptr);
             EXPECT_STREQ(m.getSymbolClass(4)->c_str(), "game.Ball");
         }},
        {"hostile counts stop at the tag end",
         [](SwfWriter& w) {
             // The count says 65535 entries but the body holds one: id 1 with the name "a".
             // Reading has to stop at the tag's end, and as no character 1 exists, that one entry
             // is logged as an export error.
             w.addTag(SwfWriter::kTagExportAssets, {0xFF, 0xFF, 1, 0, 'a', 0});
             w.addTag(SwfWriter::kTagSymbolClass, {0xFF, 0xFF, 1, 0, 'b', 0});
             // Scene and label counts of four billion.
             w.addTag(SwfWriter::kTagSceneAndFrameLabels, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0, 's', 0});
             w.addFrameLabel("after");
         },
         1, "export error",
         [](MovieDefImpl& m) {
             EXPECT_TRUE(m.getLabeledFrame("after", nullptr));
             // The five count bytes decode to 4294967295 scenes, yet only "s" is present, so
             // exactly one scene is kept.
             EXPECT_EQ(m.getScenes().size(), 1);
         }},
        {"scenes, frame-label data and the debug id",
         [](SwfWriter& w) {
             // The movie has one frame, while the data names frames 2 and 3. These numbers are
             // kept as written and are not checked against the frame count.
             w.addSceneAndFrameLabels({{0, "Scene 1"}, {3, "Scene 2"}}, {{0, "start"}, {2, "end"}});
             w.addDebugId({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
         },
         1, "",
         [](MovieDefImpl& m) {
             ASSERT_EQ(m.getScenes().size(), 2);
             EXPECT_EQ(m.getScenes()[1].frameOffset, 3);
             EXPECT_STREQ(m.getScenes()[1].name->c_str(), "Scene 2");
             ASSERT_EQ(m.getFrameLabelData().size(), 2);
             EXPECT_EQ(m.getFrameLabelData()[1].frame, 2);
             EXPECT_EQ(m.getDebugId()[15], 16);
         }},
        {"sound tags define nothing and log nothing",
         [](SwfWriter& w) {
             w.addTag(19, {1, 2, 3, 4});  // a stream block before any head
             w.addTag(14, {3, 0, 0x3F, 1, 0, 0, 0, 0xFF});
             w.addTag(15, {3, 0, 0});
             w.addTag(18, {0, 0x0E, 10, 0});
         },
         1, "",
         [](MovieDefImpl& m) {
             // Tag 14 carries id 3, but no sample is stored under it. The two -1 values mean that
             // no stream was set up, and the empty playlist shows that the start request in tag 15
             // adds nothing either.
             EXPECT_EQ(m.getSoundSample(3), nullptr);
             EXPECT_EQ(m.getStreamSoundId(), -1);
             EXPECT_EQ(m.getStreamSoundStartFrame(), -1);
             EXPECT_EQ(playlist_size(m, 0), 0);
         }},
        {"sprites nested past the limit are skipped, not recursed into",
         [](SwfWriter& w) {
             SwfWriter inner;
             inner.showFrame();
             for (int depth = 0; depth < 40; ++depth) {
                 SwfWriter outer;
                 // Each level gets its own id, so the message can tell which sprite was refused.
                 // Sprite 100 is level 1, sprite 40 level 2, sprite 39 level 3, and so on: level n
                 // holds id 42 - n. Level 33, the first past the limit of 32, is therefore sprite
                 // 9.
                 outer.addSprite(uint16_t(depth + 1), inner);
                 outer.showFrame();
                 inner = outer;
             }
             w.addSprite(100, inner);
             w.addFrameLabel("after");
         },
         1, "error: sprite 9 is nested deeper than 32 sprites; skipped\n",
         [](MovieDefImpl& m) {
             // Skipping the deep sprite must leave the outer ones intact, and reading goes on
             // behind them.
             EXPECT_TRUE(m.getLabeledFrame("after", nullptr));
             EXPECT_NE(m.getCharacterDef(100), nullptr);
         }},
        {"long tag headers read as short ones",
         [](SwfWriter& w) {
             w.longHeaders = true;
             w.addFrameLabel("long");
         },
         1, "", [](MovieDefImpl& m) { EXPECT_TRUE(m.getLabeledFrame("long", nullptr)); }},
        {"font details for a known font read quietly",
         [](SwfWriter& w) {
             // Defines font 3 before the four tags that refer to it. Their bodies begin with the
             // same id; for an id that was not defined, the rows below expect a message.
             w.addTag(10, {3, 0});
             w.addTag(13, {3, 0, 1, 'A', 0});
             w.addTag(62, {3, 0, 1, 'A', 0, 0});
             w.addTag(73, {3, 0, 0});
             w.addTag(88, {3, 0, 'A', 0, 0});
             w.addFrameLabel("after");
         },
         1, "", [](MovieDefImpl& m) { EXPECT_TRUE(m.getLabeledFrame("after", nullptr)); }},
        {"font information for an unknown font is logged",
         [](SwfWriter& w) {
             w.addTag(62, {9, 0, 1, 'A', 0, 0});
         },
         1, "define_font_info_loader: can't find font w/ id 9\n", [](MovieDefImpl&) {}},
        {"alignment zones for an unknown font are logged",
         [](SwfWriter& w) {
             w.addTag(73, {9, 0, 0});
         },
         1, "define_font_alignzones: can't find font w/ id 9\n", [](MovieDefImpl&) {}},
        {"text settings for an unknown text are logged as the zones are",
         [](SwfWriter& w) {
             w.addTag(74, {8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
         },
         1, "define_font_alignzones: can't find font w/ id 8\n", [](MovieDefImpl&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row is read from a plain and from a compressed file and must give the same frame
        // count, log and checks.
        for (bool compressed : {false, true}) {
            // Declared before the player and the movie, so it is destroyed after them. A new
            // library per pass also starts with an empty log.
            ScopedLibrary library;
            {
                Player player;
                SwfWriter w;
                // Set before build() runs, so a row could still turn it back on.
                w.as3 = false;
                c.build(w);
                StrongRef<MovieDefImpl> movie = read_bytes(library, player, w.finish(compressed));
                // A null movie ends the whole test here, and the remaining rows are not run.
                ASSERT_NE(movie.get(), nullptr);
                EXPECT_EQ(movie->getFrameCount(), c.frames);
                // Taken before check() runs, so anything printed by the lookups there is not
                // compared.
                const std::string log = library.host.printed();
                // An empty text is found in any string, so "no message" needs an exact comparison
                // of its own.
                if (c.log.empty()) {
                    EXPECT_EQ(log, "");
                } else {
                    EXPECT_NE(log.find(c.log), std::string::npos) << log;
                }
                c.check(*movie);
            }
        }
    }
}

// The flag belongs to the player and not to a movie: reading an ActionScript 3 file sets it, and a
// later file without the attribute does not clear it. Both reads must use the same player for this
// to show.
TEST(MovieReader, FileAttributesMakeThePlayerActionScript3ForGood)
{
    ScopedLibrary library;
    Player player;
    SwfWriter as3;
    SwfWriter as2;
    as2.as3 = false;
    EXPECT_FALSE(player.isAS3());
    StrongRef<MovieDefImpl> first = read_bytes(library, player, as3.finish(false), "as3.swf");
    EXPECT_TRUE(player.isAS3());
    // 0x08 is the ActionScript 3 bit of the FileAttributes tag, the only bit the writer sets by
    // default.
    EXPECT_EQ(first->getFileAttributes(), 0x08u);
    StrongRef<MovieDefImpl> second = read_bytes(library, player, as2.finish(false), "as2.swf");
    EXPECT_TRUE(player.isAS3());
}

TEST(MovieReader, Imports)
{
    ScopedLibrary library;
    Player player;
    // The source movie: two shapes and a font, each exported by name. It stays in the host's file
    // table for the rows below.
    SwfWriter library_movie;
    library_movie.addTag(2, {1, 0, 0});
    library_movie.addTag(2, {2, 0, 0});
    library_movie.addTag(10, {3, 0});
    library_movie.addExports({{1, "Red"}, {2, "Blue"}, {3, "Font"}});
    library.host.files["lib.swf"] = library_movie.finish(true);

    // Each import is a pair of the id to use in the importing movie and the exported name. An
    // empty list writes a count of 0, which brings in the exports "Red" and "Blue" but not the
    // font. Import names are case-sensitive, unlike exports and labels: "Red" is found and "red"
    // is not.
    const struct {
        const char* name;
        std::string url;
        std::vector<std::pair<uint16_t, std::string>> imports;
        bool version2;
        std::vector<std::string> found;
        std::vector<std::string> missing;
        std::string log;
    } cases[] = {
        {"named imports", "lib.swf", {{20, "Red"}}, false, {"Red"}, {"red", "Blue"}, ""},
        {"count 0 imports every export but fonts", "lib.swf", {}, true, {"Red", "Blue"}, {"Font"}, ""},
        {"a missing source", "none.swf", {{20, "Red"}}, false, {}, {"Red"}, "can't import movie from url none.swf\n"},
        {"a movie importing itself",
         "self.swf",
         {{20, "Red"}},
         false,
         {},
         {"Red"},
         "can't import movie from url self.swf\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one library, so messages from the row before must be removed first.
        library.host.prints.clear();
        SwfWriter w;
        w.addImports(c.url, c.imports, c.version2);
        // Stored as "self.swf" in each row. In the last row the imported file therefore does
        // exist, and the import is refused because the movie would load itself; the message is the
        // same as for an absent source.
        StrongRef<MovieDefImpl> movie = read_bytes(library, player, w.finish(false), "self.swf");
        for (const std::string& name : c.found) {
            int32_t id = -1;
            EXPECT_NE(movie->getImport(name.c_str(), &id), nullptr) << name;
        }
        for (const std::string& name : c.missing) {
            EXPECT_EQ(movie->getImport(name.c_str(), nullptr), nullptr) << name;
        }
        const std::string log = library.host.printed();
        if (c.log.empty()) {
            EXPECT_EQ(log, "");
        } else {
            EXPECT_NE(log.find(c.log), std::string::npos) << log;
        }
    }
}

// DoABC and tag 300 keep the last block read, with its name; a refused
// block keeps nothing.
TEST(MovieReader, BytecodeTags)
{
    const char* const text = R"(
ns $pub package ""
mn $x qname $pub "x"
)";
    // `optimized` goes both to the assembler and to the writer, because the form of the block and
    // the tag that carries it have to match. `kept` is the name of the block expected to remain.
    const struct {
        const char* name;
        bool optimized;
        bool valid;
        const char* kept;
    } cases[] = {
        {"DoABC", false, true, "second"},
        {"tag 300", true, true, "second"},
        {"a refused block", false, false, "first"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLibrary library;
        Player player;
        SwfWriter w;
        w.addAbc(swftest::assemble_abc(text, c.optimized), "first", c.optimized);
        // Both blocks are made from the same text, so only their names tell which one the movie
        // kept.
        std::vector<uint8_t> second = swftest::assemble_abc(text, c.optimized);
        if (!c.valid) {
            // Five bytes are too few for a complete block, so it is refused and the first one
            // stays.
            second.resize(5);
        }
        w.addAbc(second, "second", c.optimized);
        StrongRef<MovieDefImpl> movie = read_bytes(library, player, w.finish(true));
        ASSERT_NE(movie->getABC(), nullptr);
        EXPECT_STREQ(movie->getAbcName().c_str(), c.kept);
        // A message is expected exactly when the second block is refused.
        EXPECT_EQ(library.host.printed().empty(), c.valid) << library.host.printed();
    }
}

TEST(MovieReader, EmptySpriteDefinition)
{
    ScopedLibrary library;
    Player player;
    // swf_new() supplies the raw memory and placement new constructs the sprite in it; the
    // StrongRef then holds it.
    auto sprite = StrongRef<swfcore::SpriteDefinition>(new (swfcore::swf_new(sizeof(swfcore::SpriteDefinition)))
                                                           swfcore::SpriteDefinition(&player, nullptr));
    EXPECT_EQ(sprite->getFrameCount(), 1);
    EXPECT_EQ(sprite->getLoadedFrames(), 1);
    // With null as the second constructor argument there is no movie to ask, so rate and version
    // are 0 and character lookups give null.
    EXPECT_EQ(sprite->getFrameRate(), 0.0f);
    EXPECT_EQ(sprite->getVersion(), 0);
    // Frame 0 already has one playlist entry although no tag was read.
    EXPECT_EQ(playlist_size(*sprite, 0), 1);
    EXPECT_EQ(sprite->getCharacterDef(1), nullptr);
}

// Broken files: each loads with a message and what was read before the
// damage, never a crash, an overread or a loop without end.
TEST(MovieReader, BrokenFiles)
{
    const std::vector<uint8_t> plain = sample_writer().finish(false);
    const std::vector<uint8_t> packed = sample_writer().finish(true);
    std::vector<uint8_t> corrupt = packed;
    // Starts behind the 8 bytes of signature, version and length, so the file still looks like a
    // compressed movie and the damage is met while unpacking. XOR with a non-zero value changes
    // each byte it touches.
    for (size_t i = 20; i < corrupt.size() && i < 40; ++i) {
        corrupt[i] ^= 0x5A;
    }
    std::vector<uint8_t> badSignature = plain;
    badSignature[0] = 'X';
    std::vector<uint8_t> hugeLength = plain;
    // Byte 7 is the highest byte of the little-endian 32-bit file length, so the header now claims
    // at least 0xFF000000 bytes, about 4.2 billion.
    hugeLength[7] = 0xFF;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        std::string log;
    } cases[] = {
        {"bad signature", badSignature, "MovieDefImpl::read() -- file does not start with a SWF header!\n"},
        {"corrupt zlib", corrupt, "error: "},
        // The End tag is the last byte, before the end the header claims.
        {"a length past the data", hugeLength, "error: the data stops at byte"},
        {"shorter than a header", {'F', 'W', 'S'}, "does not start with a SWF header"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLibrary library;
        Player player;
        StrongRef<MovieDefImpl> movie = read_bytes(library, player, c.bytes);
        // Damage is reported through the log, not through the result: even a file with a bad
        // signature gives a definition.
        ASSERT_NE(movie.get(), nullptr);
        EXPECT_NE(library.host.printed().find(c.log), std::string::npos) << library.host.printed();
    }
    // Cut at every byte: a message, and never more frames than announced
    // (an empty file cannot even be opened). A compressed file missing only
    // bytes of its checksum still holds the whole movie.
    std::string wholeSummary;
    {
        ScopedLibrary library;
        Player player;
        // The StrongRef returned by read_bytes() lives until the end of the full expression, so
        // the movie still exists while summary() walks it.
        wholeSummary = summary(*read_bytes(library, player, plain));
    }
    for (const auto* whole : {&plain, &packed}) {
        // The full length is left out, so at least one byte is missing in each pass. A cut of 0 is
        // the empty file.
        for (size_t cut = 0; cut < whole->size(); ++cut) {
            SCOPED_TRACE(cut);
            ScopedLibrary library;
            Player player;
            StrongRef<MovieDefImpl> movie =
                read_bytes(library, player, std::vector<uint8_t>(whole->begin(), whole->begin() + long(cut)));
            // A null result is accepted only together with a message.
            if (movie.get() == nullptr) {
                EXPECT_NE(library.host.printed(), "");
                continue;
            }
            EXPECT_LE(movie->getLoadedFrames(), 2);
            // A silent read must have produced the complete movie. Once something was printed, the
            // summary is not computed at all.
            EXPECT_TRUE(library.host.printed() != "" || summary(*movie) == wholeSummary);
        }
    }
}

TEST(MovieReader, NoHostOrNoFile)
{
    ScopedLibrary library;
    Player player;
    // The host is present but has no file of this name. The result is null, and the message
    // carries the path as it was given.
    EXPECT_EQ(swfcore::read_movie(&player, "absent.swf").get(), nullptr);
    EXPECT_EQ(library.host.printed(), "failed to open 'absent.swf'; can't create movie.\n");
}

}  // namespace
