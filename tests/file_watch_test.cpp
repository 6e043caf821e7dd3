// Waiting for the settings file to change: every way an editor saves wakes
// the waiter once, other files of the folder do not, and Stop() ends a wait
// from another thread.
#include "watch/file_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "core/host_error.h"
#include "support/plugin_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::TempDir;

// Long enough for any loaded machine to deliver an event; a wait that must
// not end is given a shorter while.
constexpr auto Delivered = 5s;
constexpr auto Quiet = 300ms;

void Save(const fs::path& file, const std::string& bytes) { std::ofstream(file, std::ios::binary) << bytes; }

// Stops the watch when it goes, before the waits declared ahead of it,
// whose futures wait for their task to end.
struct StoppedAtTheEnd {
  FileWatch& Watch;
  ~StoppedAtTheEnd() { Watch.Stop(); }
};

struct SaveCase {
  const char* Name;
  std::function<void(const fs::path& folder)> Act;  // on "ring.ini" in `folder`
  bool Wakes;
};

TEST(FileWatch, WakesOnceForEachWayOfSavingAndNotForOtherFiles) {
  const std::vector<SaveCase> cases = {
      {"write in place", [](const fs::path& folder) { Save(folder / "ring.ini", "[Setup]\nType=1\n"); }, true},
      {"rename over",
       [](const fs::path& folder) {
         Save(folder / ".ring.ini.swp", "[Setup]\nType=2\n");
         fs::rename(folder / ".ring.ini.swp", folder / "ring.ini");
       },
       true},
      {"delete", [](const fs::path& folder) { fs::remove(folder / "ring.ini"); }, true},
      {"delete and recreate",
       [](const fs::path& folder) {
         fs::remove(folder / "ring.ini");
         Save(folder / "ring.ini", "[Setup]\nType=3\n");
       },
       true},
      {"another file of the folder",
       [](const fs::path& folder) {
         Save(folder / "other.ini", "[Setup]\n");
         fs::rename(folder / "other.ini", folder / "ring.ini.bak");
       },
       false},
  };
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TempDir dir;
    Save(dir.Path / "ring.ini", "[Setup]\n");
    FileWatch watch(dir.Path / "ring.ini");
    auto woken = std::async(std::launch::async, [&] { return watch.WaitForChange(); });
    c.Act(dir.Path);
    if (c.Wakes) {
      ASSERT_EQ(woken.wait_for(Delivered), std::future_status::ready);
      EXPECT_TRUE(woken.get());
      // One save, one change: the next wait sees nothing more.
      woken = std::async(std::launch::async, [&] { return watch.WaitForChange(); });
    }
    EXPECT_EQ(woken.wait_for(Quiet), std::future_status::timeout);
    watch.Stop();
    EXPECT_FALSE(woken.get());
  }
}

TEST(FileWatch, StopFromAnotherThreadEndsTheWaitAndEveryLaterOne) {
  const TempDir dir;
  FileWatch watch(dir.Path / "not-yet.ini");  // the file need not exist
  auto woken = std::async(std::launch::async, [&] { return watch.WaitForChange(); });
  EXPECT_EQ(woken.wait_for(Quiet), std::future_status::timeout);
  std::thread([&] { watch.Stop(); }).join();
  ASSERT_EQ(woken.wait_for(Delivered), std::future_status::ready);
  EXPECT_FALSE(woken.get());
  Save(dir.Path / "not-yet.ini", "[Setup]\n");
  EXPECT_FALSE(watch.WaitForChange());
}

TEST(FileWatch, SeesTheTargetOfALinkChange) {
  const TempDir dir;
  fs::create_directory(dir.Path / "real");
  Save(dir.Path / "real/ring.ini", "[Setup]\n");
  fs::create_symlink("real/ring.ini", dir.Path / "ring.ini");
  FileWatch watch(dir.Path / "ring.ini");
  auto woken = std::async(std::launch::async, [&] { return watch.WaitForChange(); });
  Save(dir.Path / "real/ring.ini", "[Setup]\nType=1\n");
  ASSERT_EQ(woken.wait_for(Delivered), std::future_status::ready);
  EXPECT_TRUE(woken.get());
}

// The link pointed at a file in another folder (ln -sfn: a new link renamed
// over it) is a change, and from then on the new target's saves are seen,
// the old one's not; so through a chain of two links.
TEST(FileWatch, FollowsALinkPointedAtAnotherFolder) {
  for (const bool chained : {false, true}) {
    SCOPED_TRACE(chained ? "through a second link" : "one link");
    const TempDir dir;
    for (const char* folder : {"a", "b", "links"}) fs::create_directory(dir.Path / folder);
    Save(dir.Path / "a/ring.ini", "[Setup]\n");
    Save(dir.Path / "b/ring.ini", "[Setup]\n");
    // chained: ring.ini -> links/current.ini -> a/ring.ini, the second link retargeted
    const fs::path retargeted = chained ? dir.Path / "links/current.ini" : dir.Path / "ring.ini";
    if (chained) fs::create_symlink("links/current.ini", dir.Path / "ring.ini");
    fs::create_symlink(dir.Path / "a/ring.ini", retargeted);
    FileWatch watch(dir.Path / "ring.ini");

    auto woken = std::async(std::launch::async, [&] { return watch.WaitForChange(); });
    const StoppedAtTheEnd stop(watch);  // a failed check ends no wait that is under way
    fs::create_symlink(dir.Path / "b/ring.ini", retargeted.string() + ".new");
    fs::rename(retargeted.string() + ".new", retargeted);
    ASSERT_EQ(woken.wait_for(Delivered), std::future_status::ready);
    EXPECT_TRUE(woken.get());

    woken = std::async(std::launch::async, [&] { return watch.WaitForChange(); });
    Save(dir.Path / "a/ring.ini", "[Setup]\nType=1\n");  // no longer the file
    EXPECT_EQ(woken.wait_for(Quiet), std::future_status::timeout);
    Save(dir.Path / "b/ring.ini", "[Setup]\nType=2\n");
    ASSERT_EQ(woken.wait_for(Delivered), std::future_status::ready);
    EXPECT_TRUE(woken.get());
  }
}

// The folder goes away with the file (a project folder deleted, or replaced
// by a checkout): the file is gone, and once a folder of that name holds it
// again it is back, although the watch had to be set up anew.
TEST(FileWatch, FollowsAFolderRemovedAndMadeAgain) {
  const TempDir dir;
  const fs::path folder = dir.Path / "project";
  fs::create_directory(folder);
  Save(folder / "ring.ini", "[Setup]\n");
  FileWatch watch(folder / "ring.ini");
  auto woken = std::async(std::launch::async, [&] { return watch.WaitForChange(); });
  fs::remove_all(folder);
  ASSERT_EQ(woken.wait_for(Delivered), std::future_status::ready);
  EXPECT_TRUE(woken.get());

  woken = std::async(std::launch::async, [&] { return watch.WaitForChange(); });
  EXPECT_EQ(woken.wait_for(Quiet), std::future_status::timeout);
  fs::create_directory(folder);
  Save(folder / "ring.ini", "[Setup]\nType=1\n");
  ASSERT_EQ(woken.wait_for(Delivered), std::future_status::ready);
  EXPECT_TRUE(woken.get());
  // Watched again: a later save wakes it as before.
  woken = std::async(std::launch::async, [&] { return watch.WaitForChange(); });
  Save(folder / "ring.ini", "[Setup]\nType=2\n");
  ASSERT_EQ(woken.wait_for(Delivered), std::future_status::ready);
  EXPECT_TRUE(woken.get());
}

TEST(FileWatch, AMissingFolderIsAnError) {
  const TempDir dir;
  try {
    FileWatch watch(dir.Path / "missing" / "ring.ini");
    ADD_FAILURE() << "watching a file in a missing folder";
  } catch (const HostError& error) {
    EXPECT_EQ(std::string(error.what()).rfind("cannot watch " + (dir.Path / "missing/ring.ini").string(), 0), 0u)
        << error.what();
  }
}

}  // namespace
