// `pinpick replay FILE` on the records `pinpick script` keeps: one JSON line and 0 for a run that
// replays to its end, 2 and the reason for a record refused, 1 for one that diverges.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/json_fields.h"
#include "services/run_record.h"
#include "support/files.h"
#include "support/harness.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
  int status = -1;
  std::string out, err;
};

class ReplayCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = pinpick::test::MakeTempDir("pinpick-replay"); }
  void TearDown() override { fs::remove_all(dir_); }

  // pinpick with the arguments (each a plain word here), its output and its status.
  Ran Pinpick(const std::string& args) {
    const std::string out = dir_ + "/out", err = dir_ + "/err";
    const std::string command =
        std::string(PINPICK_BINARY) + " " + args + " >" + out + " 2>" + err + " </dev/null";
    Ran r;
    const int raw = std::system(command.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = pinpick::test::ReadFile<std::string>(out);
    r.err = pinpick::test::ReadFile<std::string>(err);
    return r;
  }
  std::string Record() {
    const auto names = pinpick::test::NamesStartingWith(dir_ + "/data/runs", "run-");
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? "" : dir_ + "/data/runs/" + names[0];
  }
  std::string dir_;
};

TEST_F(ReplayCommandTest, AScriptsRunReplaysAndWhatIsNoRunIsRefused) {
  std::ofstream(dir_ + "/play.txt")
      << "frames 50\nclick AcceptContract\nclick startGame\nframes 40\n"
         "click GoToChest\nclick startChestButton\n"
         "until-inside\ntap\nuntil-inside\ntap\nuntil-inside\ntap\n"
         "until-inside\ntap\nuntil-inside\ntap\nframes 3\n";
  ASSERT_EQ(Pinpick("script " + dir_ + "/play.txt --data-dir " + dir_ + "/data").status, 0);
  const std::string record = Record();
  ASSERT_FALSE(record.empty());

  Ran r = Pinpick("replay " + record);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1);
  const pinpick::Json line = pinpick::Json::parse(r.out);
  const auto kept = runs::Decode(pinpick::test::ReadFile(record));
  ASSERT_TRUE(kept);
  EXPECT_EQ(line, pinpick::Json::parse(R"({"outcome":"won","pinsPicked":5,"heartsLost":0,)"
                                       R"("score":5,"board":"pinpick.leaderboard.story_chest",)"
                                       R"("autoWin":false,"frames":)" +
                                       std::to_string(kept->frames()) + R"(,"digest":)" +
                                       line["digest"].dump() + "}"));
  EXPECT_EQ(line["digest"].get<std::string>().size(), 16u);
  // The same bytes from standard input replay the same.
  const std::string again = dir_ + "/again";
  ASSERT_EQ(
      std::system((std::string(PINPICK_BINARY) + " replay - <" + record + " >" + again).c_str()),
      0);
  EXPECT_EQ(pinpick::test::ReadFile<std::string>(again), r.out);

  // Refused, with the reason: no record, a cut one, another build's.
  auto bytes = pinpick::test::ReadFile(record);
  pinpick::test::WriteFile(dir_ + "/cut.pprn",
                           std::vector<std::uint8_t>(bytes.begin(), bytes.end() - 1));
  r = Pinpick("replay " + dir_ + "/cut.pprn");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("refused"), std::string::npos) << r.err;
  EXPECT_TRUE(r.out.empty());
  auto other = bytes;
  other[6] ^= 0x5A;
  pinpick::test::WriteFile(dir_ + "/other.pprn", other);
  r = Pinpick("replay " + dir_ + "/other.pprn");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("another build"), std::string::npos) << r.err;
  r = Pinpick("replay " + dir_ + "/play.txt");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("not a run record"), std::string::npos) << r.err;
  r = Pinpick("replay " + dir_ + "/missing.pprn");
  EXPECT_EQ(r.status, 2);

  // An input the lock cannot take at its frame: Start in the frame that enters the lock, before
  // its screen is there.
  auto decoded = runs::Decode(bytes);
  ASSERT_TRUE(decoded);
  decoded->events.insert(decoded->events.begin(), {0, runs::Input::Start});
  pinpick::test::WriteFile(dir_ + "/early.pprn", runs::Encode(*decoded));
  r = Pinpick("replay " + dir_ + "/early.pprn");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find(R"("outcome":"diverged","reason":"frame 0: start cannot be pressed)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("diverged"), std::string::npos) << r.err;
}

}  // namespace
