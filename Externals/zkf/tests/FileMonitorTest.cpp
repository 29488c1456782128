/*
 * Checks file watching on a real directory while the tests move the clock by hand. The helpers
 * change a file and call Update at once, which stamps the change with the current time; a later
 * Update delivers it after more than 1000 milliseconds of quiet. RecordingListener stores the
 * deliveries as Change values, which the tests compare with the expected list. Expected events
 * name files relative to the watched directory.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "FsTestDir.h"
#include "zkf/io/FileMonitor.h"
#include "zkf/io/FileMonitorListener.h"

namespace zkf {
namespace {

constexpr uint8_t kCreated = FileMonitorListener::kCreated;
constexpr uint8_t kDeleted = FileMonitorListener::kDeleted;
constexpr uint8_t kModified = FileMonitorListener::kModified;

// One delivered event. The comparisons let gtest match whole vectors and let Sorted put them in a
// fixed order.
struct Change {
    int32_t id;
    std::string name;
    // Held as int because a stream would print a uint8_t as a character.
    int event;

    bool operator==(const Change& other) const { return id == other.id && name == other.name && event == other.event; }
    bool operator<(const Change& other) const
    {
        return std::tie(id, name, event) < std::tie(other.id, other.name, other.event);
    }
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Change.
void PrintTo(const Change& change, std::ostream* out)
{
    *out << "{" << change.id << ", \"" << change.name << "\", " << change.event << "}";
}

// Records a delivery before it runs onChange, so a callback that alters the watches finds its own
// event already stored. Entries with the same index in changes and directories belong together.
class RecordingListener : public FileMonitorListener {
public:
    void OnFileChanged(int32_t watchId, const std::string& directory, const std::string& fileName,
                       uint8_t event) override
    {
        changes.push_back(Change{watchId, fileName, event});
        directories.push_back(directory);
        if (onChange) {
            onChange(watchId, fileName);
        }
    }

    std::vector<Change> changes;
    std::vector<std::string> directories;
    // Optional hook; it may call back into the monitor while that is delivering.
    std::function<void(int32_t, const std::string&)> onChange;
};

class FileMonitorTest : public ::testing::Test {
protected:
    // The monitor is given the address of `now` as user data, so adding to `now` takes effect at
    // its next Update.
    static uint64_t ReadClock(void* user) { return *static_cast<uint64_t*>(user); }

    // inotify queues an event inside the system call that causes it, so a
    // change is visible to the very next Update.
    void Collect() { monitor->Update(); }
    // Lets every collected change become due and delivers it.
    void Deliver()
    {
        // A change is held for 1000 milliseconds inclusive, so 1001 is the smallest step that
        // makes one collected just now due.
        now += 1001;
        monitor->Update();
    }
    // Saving a new name leads to a created and a modified event, saving an existing one to
    // modified alone.
    void Save(const std::string& name, const std::string& bytes = "data")
    {
        dir.Write(name, bytes);
        Collect();
    }
    // A failing ASSERT in these helpers leaves the helper, not the test that called it.
    void Rename(const std::string& from, const std::string& to)
    {
        std::error_code error;
        std::filesystem::rename(dir / from, dir / to, error);
        ASSERT_FALSE(error) << error.message();
        Collect();
    }
    void Remove(const std::string& name)
    {
        std::error_code error;
        ASSERT_TRUE(std::filesystem::remove(dir / name, error)) << error.message();
        Collect();
    }
    // Used where a test does not fix the order of arrival between different files.
    std::vector<Change> Sorted(std::vector<Change> changes)
    {
        std::sort(changes.begin(), changes.end());
        return changes;
    }

    test::FsTestDir dir;
    // Declared before the monitor, which keeps a pointer to it. Members are destroyed in reverse
    // order, so the listener goes first, then the monitor, then the clock and the directory.
    uint64_t now = 50000;
    std::unique_ptr<FileMonitor> monitor = std::make_unique<FileMonitor>(&ReadClock, &now);
    RecordingListener listener;
};

TEST_F(FileMonitorTest, RepeatedSavesDeliverOneModifiedAfterAQuietSecond)
{
    dir.Write("a.png", "v0");
    // The file has to exist first; watching a missing one answers 0.
    const int32_t id = monitor->WatchFile((dir / "a.png").c_str(), &listener);
    ASSERT_NE(id, 0);

    // The saves happen at 50000, 50200 and 50400, and each restarts the wait. The event is
    // therefore still held at 51400 and comes at 51401.
    Save("a.png", "v1");
    now += 200;
    Save("a.png", "v2");
    now += 200;
    Save("a.png", "v3");
    EXPECT_TRUE(listener.changes.empty());

    now += 1000;  // exactly one second after the last save: still held back
    monitor->Update();
    EXPECT_TRUE(listener.changes.empty());

    now += 1;
    monitor->Update();
    EXPECT_EQ(listener.changes, (std::vector<Change>{{id, "a.png", kModified}}));
    // The directory arrives separately and the file name carries no path.
    EXPECT_EQ(listener.directories, (std::vector<std::string>{dir.Path()}));

    // A delivered change is gone from the queue; more time alone does not repeat it.
    now += 5000;
    monitor->Update();
    EXPECT_EQ(listener.changes.size(), 1u);
}

TEST_F(FileMonitorTest, CreatedThenModifiedAreSeparateEventsInOrder)
{
    const int32_t id = monitor->WatchDirectory(dir.Path().c_str(), &listener, false);
    ASSERT_NE(id, 0);
    Save("new.txt", "first");
    // Still inside the quiet period, so the modified events of both saves fold into one. The
    // created event is kept apart and comes first.
    now += 100;
    Save("new.txt", "second");
    Deliver();
    EXPECT_EQ(listener.changes, (std::vector<Change>{{id, "new.txt", kCreated}, {id, "new.txt", kModified}}));
}

TEST_F(FileMonitorTest, WatchFileReportsOnlyThatExactName)
{
    dir.Write("a.png", "a");
    const int32_t id = monitor->WatchFile((dir / "a.png").c_str(), &listener);
    ASSERT_NE(id, 0);
    // The names would slip through a looser match: one ends in a.png, one begins with it, one
    // differs in case and one is a character short.
    for (const char* other : {"b.png", "xa.png", "a.png.bak", "A.png", "a.pn"}) {
        Save(other);
    }
    Deliver();
    EXPECT_TRUE(listener.changes.empty());

    Save("a.png", "changed");
    Deliver();
    EXPECT_EQ(listener.changes, (std::vector<Change>{{id, "a.png", kModified}}));
}

TEST_F(FileMonitorTest, CreateDeleteAndRenameAreReported)
{
    dir.MakeDir("watched");
    dir.MakeDir("elsewhere");
    dir.Write("watched/old.txt", "o");
    dir.Write("watched/gone.txt", "g");
    dir.Write("watched/leaving.txt", "l");
    dir.Write("elsewhere/arriving.txt", "a");
    const int32_t id = monitor->WatchDirectory((dir / "watched").c_str(), &listener, false);
    ASSERT_NE(id, 0);

    // A rename inside the directory counts as a deletion of the old name and a creation of the new
    // one. A move out leaves just the deletion, a move in just the creation, with no modified
    // event since nothing was written.
    Save("watched/made.txt");
    Rename("watched/old.txt", "watched/new.txt");
    Remove("watched/gone.txt");
    Rename("watched/leaving.txt", "elsewhere/leaving.txt");
    Rename("elsewhere/arriving.txt", "watched/arriving.txt");
    Deliver();

    EXPECT_EQ(Sorted(listener.changes), Sorted({
                                            {id, "made.txt", kCreated},
                                            {id, "made.txt", kModified},
                                            {id, "old.txt", kDeleted},
                                            {id, "new.txt", kCreated},
                                            {id, "gone.txt", kDeleted},
                                            {id, "leaving.txt", kDeleted},
                                            {id, "arriving.txt", kCreated},
                                        }));
}

TEST_F(FileMonitorTest, SavingThroughARenameOverTheWatchedFileReportsCreated)
{
    dir.Write("a.png", "v0");
    const int32_t id = monitor->WatchFile((dir / "a.png").c_str(), &listener);
    ASSERT_NE(id, 0);
    dir.Write("a.png.tmp", "v1");
    // The content was written under the temporary name, which this watch ignores. What reaches
    // a.png is the rename alone, hence created without modified. The watch survives the
    // replacement of the file it was made for.
    Rename("a.png.tmp", "a.png");
    Deliver();
    EXPECT_EQ(listener.changes, (std::vector<Change>{{id, "a.png", kCreated}}));
}

TEST_F(FileMonitorTest, ListenerMayWatchAndUnwatchFromItsCallback)
{
    dir.Write("a.txt", "a");
    dir.Write("b.txt", "b");
    dir.Write("c.txt", "c");
    const int32_t idA = monitor->WatchFile((dir / "a.txt").c_str(), &listener);
    const int32_t idB = monitor->WatchFile((dir / "b.txt").c_str(), &listener);
    ASSERT_NE(idA, 0);
    ASSERT_NE(idB, 0);

    // Both changes become due in the same Update; the first call ends the
    // second watch, whose due change must then not be delivered.
    int32_t idC = 0;
    // The callback ends the watch it is being called for, ends another with a change still due,
    // and adds a new one, all while Update is walking its work. The monitor has to cope with its
    // watches changing during delivery.
    listener.onChange = [&](int32_t id, const std::string&) {
        if (id == idA) {
            monitor->Unwatch(idA);
            monitor->Unwatch(idB);
            idC = monitor->WatchFile((dir / "c.txt").c_str(), &listener);
        }
    };
    // a.txt is saved first so that its change is delivered first; the test relies on that order.
    Save("a.txt");
    Save("b.txt");
    Deliver();
    ASSERT_EQ(listener.changes, (std::vector<Change>{{idA, "a.txt", kModified}}));
    ASSERT_NE(idC, 0);
    EXPECT_EQ(listener.GetWatchIds(), (std::vector<int32_t>{idC}));

    // The first two saves must stay silent because their watches are gone. The first entry in the
    // expected list is the one left from the earlier round.
    Save("a.txt");
    Save("b.txt");
    Save("c.txt");
    Deliver();
    EXPECT_EQ(listener.changes, (std::vector<Change>{{idA, "a.txt", kModified}, {idC, "c.txt", kModified}}));
}

TEST_F(FileMonitorTest, UnwatchDropsUndeliveredChangesAndIgnoresUnknownIds)
{
    dir.Write("a.txt", "a");
    const int32_t id = monitor->WatchFile((dir / "a.txt").c_str(), &listener);
    ASSERT_NE(id, 0);
    // An id that was never given out must not disturb the live watch.
    monitor->Unwatch(id + 1000);
    // The change is collected but not yet due when the watch ends, so it has to vanish with it.
    // The second Unwatch of the same id must do nothing.
    Save("a.txt");
    monitor->Unwatch(id);
    monitor->Unwatch(id);
    Deliver();
    EXPECT_TRUE(listener.changes.empty());
    EXPECT_TRUE(listener.GetWatchIds().empty());
}

TEST_F(FileMonitorTest, WatchesOfOneDirectoryStayIndependent)
{
    dir.Write("a.txt", "a");
    dir.Write("b.txt", "b");
    ASSERT_NE(monitor->WatchDirectory(dir.Path().c_str(), &listener, false), 0);
    const int32_t idA = monitor->WatchFile((dir / "a.txt").c_str(), &listener);
    {
        // Two watches of the same directory, ended by the listener's destructor.
        RecordingListener shortLived;
        // When shortLived leaves its scope the monitor must drop both watches, or the saves below
        // would call a destroyed listener.
        EXPECT_NE(monitor->WatchFile((dir / "b.txt").c_str(), &shortLived), 0);
        EXPECT_NE(monitor->WatchDirectory(dir.Path().c_str(), &shortLived, false), 0);
        EXPECT_EQ(shortLived.GetWatchIds().size(), 2u);
    }
    // A file watch counts as a watch of its directory; the directory watch
    // was made first.
    monitor->UnwatchDirectory(dir.Path().c_str());
    // Removing by path ended one watch, the oldest. The file watch still reports a.txt, and nobody
    // is left to report b.txt.
    Save("a.txt");
    Save("b.txt");
    Deliver();
    EXPECT_EQ(listener.changes, (std::vector<Change>{{idA, "a.txt", kModified}}));
    EXPECT_EQ(listener.GetWatchIds(), (std::vector<int32_t>{idA}));
}

TEST_F(FileMonitorTest, SubdirectoriesAreWatchedOnlyWhenAsked)
{
    dir.MakeDir("root/sub/deeper");
    dir.Write("root/sub/deeper/x.txt", "x");
    RecordingListener flat;
    // Both watches cover the same root and differ in the last argument alone, so the same changes
    // show what it does.
    const int32_t idTree = monitor->WatchDirectory((dir / "root").c_str(), &listener, true);
    const int32_t idFlat = monitor->WatchDirectory((dir / "root").c_str(), &flat, false);
    ASSERT_NE(idTree, 0);
    ASSERT_NE(idFlat, 0);

    Save("root/sub/deeper/x.txt", "changed");
    dir.MakeDir("root/later");
    Collect();  // the new directory is watched from here on
    Save("root/later/y.txt");
    Save("root/top.txt");
    Deliver();

    // Names are given relative to the watched root, with the subdirectories in front. Making the
    // directory "later" adds no event of its own.
    EXPECT_EQ(Sorted(listener.changes), Sorted({
                                            {idTree, "sub/deeper/x.txt", kModified},
                                            {idTree, "later/y.txt", kCreated},
                                            {idTree, "later/y.txt", kModified},
                                            {idTree, "top.txt", kCreated},
                                            {idTree, "top.txt", kModified},
                                        }));
    EXPECT_EQ(Sorted(flat.changes), Sorted({
                                        {idFlat, "top.txt", kCreated},
                                        {idFlat, "top.txt", kModified},
                                    }));
}

TEST_F(FileMonitorTest, SubdirectoryMovedOutOfTheTreeIsNoLongerReported)
{
    dir.MakeDir("root/sub");
    dir.MakeDir("outside");
    const int32_t id = monitor->WatchDirectory((dir / "root").c_str(), &listener, true);
    ASSERT_NE(id, 0);
    // Moving the directory out must also end the watch on it, or z.txt would be reported from its
    // new place.
    Rename("root/sub", "outside/sub");
    Save("outside/sub/z.txt");
    // Coming back under another name, the directory is watched again and reported by its new path.
    // The move itself brings no event, nor does z.txt, which came along inside it.
    Rename("outside/sub", "root/back");
    Save("root/back/w.txt");
    Deliver();
    EXPECT_EQ(Sorted(listener.changes), Sorted({
                                            {id, "back/w.txt", kCreated},
                                            {id, "back/w.txt", kModified},
                                        }));
}

TEST_F(FileMonitorTest, WatchesThatCannotBeMadeAnswerZero)
{
    dir.Write("file.txt", "f");
    // In order: a missing file, a null path, a null listener, a missing directory, a file passed
    // as a directory, and an empty path.
    EXPECT_EQ(monitor->WatchFile((dir / "missing.png").c_str(), &listener), 0);
    EXPECT_EQ(monitor->WatchFile(nullptr, &listener), 0);
    EXPECT_EQ(monitor->WatchFile((dir / "file.txt").c_str(), nullptr), 0);
    EXPECT_EQ(monitor->WatchDirectory((dir / "missing").c_str(), &listener, false), 0);
    EXPECT_EQ(monitor->WatchDirectory((dir / "file.txt").c_str(), &listener, false), 0);
    EXPECT_EQ(monitor->WatchDirectory("", &listener, true), 0);
    // A refused watch must leave no id behind in the listener.
    EXPECT_TRUE(listener.GetWatchIds().empty());
}

TEST_F(FileMonitorTest, ListenerMayOutliveItsMonitor)
{
    dir.Write("a.txt", "a");
    {
        RecordingListener survivor;
        ASSERT_NE(monitor->WatchFile((dir / "a.txt").c_str(), &survivor), 0);
        // Leaves a change waiting, so the monitor is destroyed with work undelivered.
        Save("a.txt");
        // The monitor clears the listener's ids as it goes, so the listener's destructor later has
        // no watch to end on a monitor that no longer exists.
        monitor.reset();
        EXPECT_TRUE(survivor.GetWatchIds().empty());
    }
    // A listener freed by its monitor may serve another one.
    FileMonitor second(&ReadClock, &now);
    EXPECT_NE(second.WatchFile((dir / "a.txt").c_str(), &listener), 0);
}

}  // namespace
}  // namespace zkf
