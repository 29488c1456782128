/*
 * Loads movies through a Player and follows what comes with them: the path cache, error reports,
 * the stage, the debugger's list and the queue of pending loads. The movies are built from the
 * JSON constants and served by the library's test host, which also records what was opened and
 * printed. Loading alone runs no frame; advance does that, and completes queued loads. A test that
 * holds a loaded root drops its own reference and then the player's before the player is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "MovieTestSupport.h"
#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/display/PendingLoadQueue.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/display/Stage.h"
#include "swfcore/script/ASStage.h"
#include "swfcore/script/ClassLibraryPackages.h"
#include "swfcore/script/DebuggerModule.h"
#include "swfcore/script/Player.h"
#include "zkf/task/Task.h"
#include "zkf/task/TaskManager.h"

namespace {

using swfcore::Player;
using swftest::ScopedLibrary;

// In a raw string the \n stays two characters; the JSON reader turns it into the line break
// between push and trace.
const char* const kLoadingMovie = R"({"version": 8, "as3": false, "width": 100, "height": 100, "rate": 10,
  "tags": [{"type": "action", "script": "push \"first frame\"\ntrace"}, {"type": "frame"}]})";

TEST(MovieLoading, APathIsReadOncePerPlayerWhateverItsCase)
{
    ScopedLibrary library;
    library.host.files["menu.swf"] = swftest::build_movie_bytes(kLoadingMovie);
    Player player;
    swfcore::MovieDefImpl* first = player.createMovie("menu.swf");
    ASSERT_NE(first, nullptr);
    // The same pointer for another spelling, and one file opened: the second call was answered
    // from the player's cache without going to the host.
    EXPECT_EQ(player.createMovie("MENU.SWF"), first);
    EXPECT_EQ(library.host.opened.size(), 1u);
}

TEST(MovieLoading, AnUnopenablePathIsReportedTwice)
{
    ScopedLibrary library;
    Player player;
    testing::internal::CaptureStderr();
    const swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("absent.swf");
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(root.get(), nullptr);
    // One report goes through the host and the other to stderr, hence two places to look. The
    // host's text is compared whole; stderr is only searched, as other output may share it.
    EXPECT_EQ(library.host.printed(), "error: file opener can't open 'absent.swf'\n");
    EXPECT_NE(errors.find("error: can't create a movie from 'absent.swf'\n"), std::string::npos);
    EXPECT_EQ(player.getMovieCache().count(), 0);
}

TEST(MovieLoading, AnAs2MovieRunsItsFirstFrameAndKeepsItsStage)
{
    ScopedLibrary library;
    library.host.files["menu.swf"] = swftest::build_movie_bytes(kLoadingMovie);
    Player player;
    player.initGlobals();
    swfcore::ASObject* stage = player.getStage();
    ASSERT_NE(stage, nullptr);
    swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("menu.swf");
    ASSERT_NE(root.get(), nullptr);
    // An advance of zero seconds is enough to run the first frame's actions.
    root->advance(0.0f, false);
    EXPECT_EQ(library.host.printed(), "first frame\n");
    EXPECT_EQ(player.getStage(), stage);
    EXPECT_TRUE(stage->is(swfcore::ASStage::kStageId));
    root = nullptr;
    player.setRoot(nullptr);
}

// The least bytecode movie: an entry script that returns.
const char* const kLoadingAs3Movie = R"({"version": 10, "as3": true, "width": 100, "height": 100, "rate": 24,
  "tags": [{"type": "abc", "name": "main", "script": "method $main\nend\nbody $main\n  maxstack 1\n  locals 1\n  returnvoid\nend\nscript\n  init $main\nend\n"},
           {"type": "frame"}]})";

TEST(MovieLoading, AnAs3MovieHangsItsRootUnderTheStageAsRoot1)
{
    ScopedLibrary library;
    library.host.files["race.swf"] = swftest::build_movie_bytes(kLoadingAs3Movie);
    Player player;
    player.initGlobals();
    // Held so that the old stage can't be freed and its address reused by the new one, which would
    // make the comparison of pointers below meaningless.
    swfcore::StrongRef<swfcore::ASObject> as2Stage(player.getStage());
    swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("race.swf");
    ASSERT_NE(root.get(), nullptr);
    ASSERT_TRUE(player.isAS3());
    swfcore::ASObject* object = player.getStage();
    ASSERT_NE(object, nullptr);
    EXPECT_NE(object, as2Stage.get());
    ASSERT_TRUE(object->is(swfcore::Stage::kStageId));
    EXPECT_TRUE(object->is(swfcore::Character::kContainerId));
    auto* stage = static_cast<swfcore::Stage*>(object);
    EXPECT_STREQ(stage->getName().c_str(), "stage");
    EXPECT_TRUE(stage->isOnStage());

    swfcore::SpriteInstance* sprite = root->getRootSpriteInstance();
    ASSERT_EQ(stage->getDisplayList().size(), 1);
    EXPECT_EQ(stage->getDisplayList().at(0), sprite);
    EXPECT_STREQ(sprite->getName().c_str(), "root1");
    EXPECT_EQ(sprite->getDepth(), swfcore::Stage::kRootDepth);
    EXPECT_EQ(sprite->getParent(), stage);
    EXPECT_TRUE(sprite->isOnStage());
    EXPECT_FLOAT_EQ(sprite->getRatio(), 1.0f);
    EXPECT_EQ(sprite->getMatrix().tx, 0.0f);
    EXPECT_EQ(sprite->getMatrix().a, 1.0f);

    root = nullptr;
    player.setRoot(nullptr);
}

TEST(MovieLoading, WithoutTheStageClassAnAs3MovieAttachesNothing)
{
    ScopedLibrary library;
    library.host.files["race.swf"] = swftest::build_movie_bytes(kLoadingAs3Movie);
    // Taken away before the player exists, so that its globals are set up without the filler; the
    // inner scope ends the player before the filler is put back.
    const swfcore::PackageFiller filler = swfcore::set_display_package_filler(nullptr);
    {
        Player player;
        player.initGlobals();
        swfcore::ASObject* as2Stage = player.getStage();
        swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("race.swf");
        ASSERT_NE(root.get(), nullptr);
        EXPECT_EQ(player.getStage(), as2Stage);
        EXPECT_EQ(root->getRootSpriteInstance()->getParent(), nullptr);
        root = nullptr;
        player.setRoot(nullptr);
    }
    swfcore::set_display_package_filler(filler);
}

TEST(MovieLoading, ALoadedPlayerIsRegisteredWithTheDebuggerUntilItGoes)
{
    ScopedLibrary library;
    library.host.files["menu.swf"] = swftest::build_movie_bytes(kLoadingMovie);
    // Other players may be registered already, so the test compares with this count rather than
    // with fixed numbers.
    const int32_t before = swfcore::DebuggerModule::getRegisteredCount();
    {
        Player player;
        EXPECT_FALSE(player.getDebugger().isRegistered());
        EXPECT_EQ(player.loadFile("absent.swf").get(), nullptr);
        EXPECT_FALSE(player.getDebugger().isRegistered());
        swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("menu.swf");
        ASSERT_NE(root.get(), nullptr);
        EXPECT_TRUE(player.getDebugger().isRegistered());
        EXPECT_EQ(player.getDebugger().getPlayer(), &player);
        // Loading again keeps one entry.
        root = player.loadFile("menu.swf");
        EXPECT_EQ(swfcore::DebuggerModule::getRegisteredCount(), before + 1);
        root = nullptr;
        player.setRoot(nullptr);
    }
    EXPECT_EQ(swfcore::DebuggerModule::getRegisteredCount(), before);
}

// A loader that notes its completions; made without a Player, so that
// dropping the last reference destroys it.
class StandInLoader : public swfcore::ASObject {
public:
    StandInLoader(Player* player, std::vector<std::string>* log, const char* name)
        : ASObject(player), mLog(log), mName(name)
    {
    }
    static void complete(swfcore::ASObject* loader, tessel::video::ITexture* texture)
    {
        // The cast is unchecked, so this function may only be set on requests whose loader is a
        // StandInLoader.
        auto* self = static_cast<StandInLoader*>(loader);
        self->mLog->push_back(self->mName + (texture != nullptr ? ":texture" : ":movie"));
    }

private:
    // Not owned: the log has to outlive the loaders, so the test declares it before them.
    std::vector<std::string>* mLog;
    std::string mName;
};

swfcore::PendingLoad* make_pending_load(const char* path, swfcore::ASObject* loader, bool isMovie)
{
    // Built in memory from swf_new rather than by plain new, and handed over with enqueue; the
    // test doesn't free it.
    auto* request = new (swfcore::swf_new(sizeof(swfcore::PendingLoad))) swfcore::PendingLoad();
    request->path = path;
    request->loader = loader;
    request->complete = StandInLoader::complete;
    request->isMovie = isMovie;
    return request;
}

TEST(MovieLoading, QueuedLoadsCompleteOnTheNextAdvanceInOrder)
{
    ScopedLibrary library;
    library.host.files["menu.swf"] = swftest::build_movie_bytes(kLoadingMovie);
    Player player;
    player.initGlobals();
    swfcore::StrongRef<swfcore::RootMovie> root = player.loadFile("menu.swf");
    ASSERT_NE(root.get(), nullptr);
    std::vector<std::string> log;
    auto a = swftest::make_object<StandInLoader>(nullptr, &log, "a");
    auto b = swftest::make_object<StandInLoader>(nullptr, &log, "b");
    auto c = swftest::make_object<StandInLoader>(nullptr, &log, "c");
    auto gone = swftest::make_object<StandInLoader>(nullptr, &log, "gone");
    swfcore::PendingLoadQueue& queue = root->getPendingLoads();
    queue.enqueue(make_pending_load("a.png", a.get(), false));
    queue.enqueue(make_pending_load("gone.png", gone.get(), false));
    queue.enqueue(make_pending_load("b.swf", b.get(), true));
    queue.enqueue(make_pending_load("c.png", c.get(), false));
    // The last reference goes, which destroys the loader while its request is still queued. The
    // queue has to pass over that request without calling complete and keep the others in order.
    gone = nullptr;
    EXPECT_TRUE(log.empty());
    // The test gives the host neither b.swf nor the images, and the loaders still alive are told
    // all the same.
    root->advance(0.0f, false);
    // The recording host supplies no textures, so images complete empty.
    EXPECT_EQ(log, (std::vector<std::string>{"a:movie", "b:movie", "c:movie"}));
    EXPECT_EQ(queue.size(), 0);
    root->advance(0.0f, false);
    EXPECT_EQ(log.size(), 3u);
    root = nullptr;
    player.setRoot(nullptr);
}

// A texture load that finishes by posting its completion, as engine loads
// do: the second task exists only once the first has run.
class PostingTask : public zkf::Task {
public:
    PostingTask(int* runs, int more) : Task(true), mRuns(runs), mMore(more) {}
    void Run() override
    {
        ++*mRuns;
        // With 1 to go the task runs and posts a successor with 0, which posts nothing: two runs
        // in all.
        if (mMore > 0) {
            zkf::TaskManager::GetInstance().PushTask(new PostingTask(mRuns, mMore - 1));
        }
    }

private:
    int* mRuns;
    int mMore;
};

TEST(MovieLoading, DestroyingAQueueRunsTheTasksItWaitsFor)
{
    ScopedLibrary library;
    int runs = 0;
    {
        // The task below is given to the manager, not to this queue. The queue's destructor, at
        // the end of the scope, runs what the manager holds, including the successor posted
        // meanwhile.
        swfcore::PendingLoadQueue queue;
        zkf::TaskManager::GetInstance().PushTask(new PostingTask(&runs, 1));
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(zkf::TaskManager::GetInstance().GetSize(), 0);

    // Work that never ends: the wait gives up and says so.
    swfcore::PendingLoadQueue::setDrainLimitMs(20);
    {
        swfcore::PendingLoadQueue queue;
        // Each run posts one more, for a count far beyond what 20 milliseconds allow. One task is
        // left waiting when the queue gives up, hence the 1 in the message.
        zkf::TaskManager::GetInstance().PushTask(new PostingTask(&runs, 1 << 30));
    }
    // The limit is static and would otherwise stay at 20 for later queues. It is put back only
    // after the scope, since the destructor needs the short one.
    swfcore::PendingLoadQueue::setDrainLimitMs(swfcore::PendingLoadQueue::kDefaultDrainLimitMs);
    EXPECT_NE(library.host.printed().find("pending loads: gave up waiting for 1 queued tasks\n"), std::string::npos);
    // The task left over points at runs, a local, so it must not stay queued when the test
    // returns.
    while (zkf::TaskManager::GetInstance().GetSize() > 0) {
        // Drops the endless task's successor without running it again.
        delete zkf::TaskManager::GetInstance().PopTask();
    }
}

}  // namespace

namespace {

TEST(MovieLoading, ACachedEntryThatIsNoMovieGivesNullWithoutARead)
{
    ScopedLibrary library;
    Player player;
    // A definition that is no movie, cached under the path. The lookup finds it despite the other
    // case, and createMovie answers null rather than trying the file.
    auto notAMovie = swftest::make_object<swftest::RectDefinition>(swftest::make_rect(0, 0, 1, 1));
    player.addMovieDefinition(swfcore::String("shape.swf"), notAMovie.get());
    EXPECT_EQ(player.createMovie("SHAPE.swf"), nullptr);
    EXPECT_TRUE(library.host.opened.empty());
}

}  // namespace
