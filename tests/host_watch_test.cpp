// `generate --watch` and `preview --watch`, run as a user runs them: the
// outputs follow every save of the settings file, a save the library cannot
// read leaves them alone with one message, and a signal ends the command
// cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "support/host_command_runner.h"
#include "support/plugin_fixture.h"

namespace {

namespace fs = std::filesystem;
using host_testing::ReadFile;
using host_testing::RunMerovane;
using testing_support::LockInOtherProcess;
using testing_support::TempDir;

// Long enough for a loaded machine; nothing waits this long when all is well.
constexpr auto Patience = std::chrono::seconds(20);

void SaveInPlace(const fs::path& file, const std::string& bytes) {
  std::ofstream(file, std::ios::binary) << bytes;
}

// The way most editors save: a new file renamed over the old one.
void SaveByRename(const fs::path& file, const std::string& bytes) {
  const fs::path temporary = file.parent_path() / (".#" + file.filename().string());
  SaveInPlace(temporary, bytes);
  fs::rename(temporary, file);
}

// `merovane` with `arguments`, running in `folder` in the background, its
// standard error read as it comes.
class Watching {
 public:
  Watching(std::vector<std::string> arguments, const fs::path& folder) {
    arguments.insert(arguments.begin(), MEROVANE_HOST_PATH);
    int err[2];
    if (pipe2(err, O_CLOEXEC) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      dup2(open("/dev/null", O_RDWR), STDIN_FILENO);
      dup2(open("/dev/null", O_RDWR), STDOUT_FILENO);
      dup2(err[1], STDERR_FILENO);
      std::vector<char*> args;
      for (std::string& arg : arguments) args.push_back(arg.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    close(err[1]);
    err_ = err[0];
  }
  ~Watching() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (err_ >= 0) close(err_);
  }

  // Reads standard error until it holds `text` after what earlier calls
  // consumed: true, or false when the program ends or time runs out first.
  bool WaitForMessage(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    for (;;) {
      if (const std::size_t at = err_text_.find(text, consumed_); at != std::string::npos) {
        consumed_ = at + text.size();
        return true;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now());
      pollfd ready{err_, POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
      char buffer[4096];
      const ssize_t length = read(err_, buffer, sizeof buffer);
      if (length <= 0) return false;
      err_text_.append(buffer, static_cast<std::size_t>(length));
    }
  }

  // Sends `signal` and gives the exit status (-1: it did not exit normally
  // in time).
  int EndWith(int signal) {
    kill(child_, signal);
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    int status = 0;
    while (waitpid(child_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) return -1;
      usleep(10'000);
    }
    child_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& Messages() const { return err_text_; }

 private:
  pid_t child_ = -1;
  int err_ = -1;
  std::string err_text_;
  std::size_t consumed_ = 0;
};

// What a one-off run of `command` makes of `settings` as a file named
// ring.ini, output by output.
std::vector<std::string> OneOff(const std::string& command, const std::string& settings,
                                const std::vector<std::string>& outputs) {
  const TempDir dir;
  SaveInPlace(dir.Path / "ring.ini", settings);
  std::vector<std::string> arguments = {command, "ring.ini"};
  for (const std::string& output : outputs) arguments.insert(arguments.end(), {"-o", output});
  const host_testing::CommandResult result = RunMerovane(arguments, dir.Path);
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  std::vector<std::string> made;
  for (const std::string& output : outputs) made.push_back(ReadFile(dir.Path / output));
  return made;
}

// Waits until every output holds what `expected` says.
bool OutputsBecome(const fs::path& folder, const std::vector<std::string>& outputs,
                   const std::vector<std::string>& expected) {
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  for (;;) {
    bool all = true;
    for (std::size_t k = 0; k < outputs.size(); ++k) all = all && ReadFile(folder / outputs[k]) == expected[k];
    if (all) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    usleep(5'000);
  }
}

std::string Settings(int type) { return "; saved\n[Setup]\nType=" + std::to_string(type) + "\nColumns=4\n"; }

TEST(GenerateWatch, WritesEveryGoodSaveAndKeepsTheLastShapeOverABrokenOne) {
  const TempDir dir;
  const fs::path settings = dir.Path / "ring.ini";
  const std::vector<std::string> outputs = {"ring.txt", "ring.glb"};
  SaveInPlace(settings, Settings(0));
  Watching watching({"generate", "--watch", "ring.ini", "-o", "ring.txt", "-o", "ring.glb"}, dir.Path);
  ASSERT_TRUE(watching.WaitForMessage("watching ring.ini")) << watching.Messages();
  ASSERT_TRUE(OutputsBecome(dir.Path, outputs, OneOff("generate", Settings(0), outputs)));

  constexpr int Broken = 5;
  for (int save = 1; save <= 10; ++save) {
    SCOPED_TRACE("save " + std::to_string(save));
    const std::vector<std::string> expected = OneOff("generate", Settings(save), outputs);
    if (save == Broken) {
      // Another program holds a write lock while it saves: the library
      // refuses the file, the outputs keep the last shape; the lock's end
      // closes the file, which counts as a save again.
      const std::vector<std::string> before = OneOff("generate", Settings(save - 1), outputs);
      LockInOtherProcess writer(settings.string(), F_WRLCK);
      ASSERT_TRUE(writer.Held());
      SaveInPlace(settings, Settings(save));
      ASSERT_TRUE(watching.WaitForMessage("merovane: settings file " + settings.string() +
                                          " is locked by another process (still watching)\n"))
          << watching.Messages();
      EXPECT_TRUE(OutputsBecome(dir.Path, outputs, before));
      writer.Release();
    } else if (save % 2 == 0) {
      SaveByRename(settings, Settings(save));
    } else {
      SaveInPlace(settings, Settings(save));
    }
    EXPECT_TRUE(OutputsBecome(dir.Path, outputs, expected)) << watching.Messages();
  }
  EXPECT_EQ(watching.EndWith(SIGTERM), 0) << watching.Messages();
  EXPECT_EQ(watching.Messages().find("merovane:"), watching.Messages().rfind("merovane:"))
      << "one message, for the broken save:\n" << watching.Messages();
}

// A deleted settings file would read as the defaults: the outputs keep the
// last shape instead, until the file is back.
TEST(GenerateWatch, KeepsTheOutputsWhileTheSettingsFileIsGone) {
  const TempDir dir;
  const fs::path settings = dir.Path / "ring.ini";
  const std::vector<std::string> outputs = {"ring.txt"};
  SaveInPlace(settings, Settings(1));
  Watching watching({"generate", "--watch", "ring.ini", "-o", "ring.txt"}, dir.Path);
  ASSERT_TRUE(watching.WaitForMessage("watching ring.ini")) << watching.Messages();
  const std::vector<std::string> first = OneOff("generate", Settings(1), outputs);
  ASSERT_TRUE(OutputsBecome(dir.Path, outputs, first));

  fs::remove(settings);
  ASSERT_TRUE(watching.WaitForMessage("merovane: settings file ring.ini is gone (nothing written; still watching)\n"))
      << watching.Messages();
  EXPECT_EQ(ReadFile(dir.Path / "ring.txt"), first[0]);
  SaveInPlace(settings, Settings(3));
  EXPECT_TRUE(OutputsBecome(dir.Path, outputs, OneOff("generate", Settings(3), outputs))) << watching.Messages();
  EXPECT_EQ(watching.EndWith(SIGINT), 0) << watching.Messages();
}

// A folder made where the settings file was reads as the built-in
// defaults to the library: each save is an error instead, and the outputs
// keep the last shape until a file is back.
TEST(GenerateWatch, AFolderAtTheSettingsPathIsAnErrorNotTheDefaults) {
  const TempDir dir;
  const fs::path settings = dir.Path / "ring.ini";
  const std::vector<std::string> outputs = {"ring.txt"};
  SaveInPlace(settings, Settings(1));
  Watching watching({"generate", "--watch", "ring.ini", "-o", "ring.txt"}, dir.Path);
  ASSERT_TRUE(watching.WaitForMessage("watching ring.ini")) << watching.Messages();
  const std::vector<std::string> first = OneOff("generate", Settings(1), outputs);
  ASSERT_TRUE(OutputsBecome(dir.Path, outputs, first));

  fs::remove(settings);
  fs::create_directory(settings);
  ASSERT_TRUE(watching.WaitForMessage("merovane: cannot read settings file ring.ini: it is a folder, not a settings "
                                      "file (still watching)\n"))
      << watching.Messages();
  EXPECT_EQ(ReadFile(dir.Path / "ring.txt"), first[0]);
  fs::remove(settings);
  SaveInPlace(settings, Settings(3));
  EXPECT_TRUE(OutputsBecome(dir.Path, outputs, OneOff("generate", Settings(3), outputs))) << watching.Messages();
  EXPECT_EQ(watching.EndWith(SIGTERM), 0) << watching.Messages();
}

// A settings file that is not there at the start is refused at once, not
// watched for.
TEST(GenerateWatch, AMissingSettingsFileIsRefusedAtOnce) {
  const TempDir dir;
  Watching watching({"generate", "--watch", "nosuch.ini", "-o", "ring.txt"}, dir.Path);
  EXPECT_TRUE(watching.WaitForMessage("merovane: cannot read settings file nosuch.ini: there is no file at this "
                                      "path\n"))
      << watching.Messages();
  EXPECT_FALSE(watching.WaitForMessage("watching")) << "ended, not watching";
  EXPECT_FALSE(fs::exists(dir.Path / "ring.txt"));
}

TEST(PreviewWatch, DrawsEverySaveAndEndsOnCtrlC) {
  const TempDir dir;
  const fs::path settings = dir.Path / "ring.ini";
  const std::vector<std::string> outputs = {"ring.png"};
  SaveInPlace(settings, Settings(0));
  Watching watching({"preview", "--watch", "ring.ini", "-o", "ring.png", "--pixels", "64"}, dir.Path);
  ASSERT_TRUE(watching.WaitForMessage("watching ring.ini")) << watching.Messages();
  const auto drawn = [&](int type) {
    const TempDir one;
    SaveInPlace(one.Path / "ring.ini", Settings(type));
    EXPECT_EQ(RunMerovane({"preview", "ring.ini", "-o", "ring.png", "--pixels", "64"}, one.Path).ExitCode, 0);
    return std::vector<std::string>{ReadFile(one.Path / "ring.png")};
  };
  EXPECT_TRUE(OutputsBecome(dir.Path, outputs, drawn(0)));
  SaveByRename(settings, Settings(2));
  EXPECT_TRUE(OutputsBecome(dir.Path, outputs, drawn(2))) << watching.Messages();
  EXPECT_EQ(watching.EndWith(SIGINT), 0) << watching.Messages();
}

TEST(GenerateWatch, NeedsASettingsFile) {
  const TempDir dir;
  const host_testing::CommandResult result = RunMerovane({"generate", "--watch", "-o", "ring.txt"}, dir.Path);
  EXPECT_EQ(result.ExitCode, 2);
  EXPECT_EQ(result.Err, "merovane: --watch needs a settings file to watch\n");
  EXPECT_FALSE(fs::exists(dir.Path / "ring.txt"));
}

}  // namespace
