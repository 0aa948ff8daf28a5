#include "app/save_command.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "peer/mono_peer.h"
#include "platform/engine/log.h"
#include "services/save_system.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

const char* const kKeys[] = {"contractAccept",
                             "wantGooglePlay",
                             "autoWin",
                             "version",
                             "treeLevel",
                             "rubys",
                             "jewels",
                             "difficultyLevel",
                             "chestType",
                             "chestLevel",
                             "treeNextCollect",
                             "lockLifeStoryChest",
                             "stat_collectedCoins",
                             "stat_chestsTotal",
                             "stat_chestsOpened",
                             "stat_klickedPins",
                             "stat_lostHearts",
                             "stat_shownVideos",
                             "chestBought"};

const char* const kGood = R"({
  "contractAccept": true, "wantGooglePlay": false, "autoWin": false,
  "version": 2, "treeLevel": 8, "rubys": 2147483647, "jewels": -2147483648,
  "difficultyLevel": 3, "chestType": 1, "chestLevel": 0,
  "treeNextCollect": 18446744073709551615, "lockLifeStoryChest": 12,
  "stat_collectedCoins": 5, "stat_chestsTotal": 6, "stat_chestsOpened": 7,
  "stat_klickedPins": 8, "stat_lostHearts": 9, "stat_shownVideos": 10,
  "chestBought": [true, true, false, false, false, false, false, false, false, true]
})";

class SaveCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(tmp_.path(), "");
    file_ = tmp_.path() + "/save.state";
    engine::Log::SetEcho(false);
  }
  void TearDown() override { engine::Log::SetEcho(true); }

  int Write(const std::string& json) {
    std::istringstream in(json);
    err_.str("");
    return pinpick::RunSaveWrite(file_, in, err_);
  }
  int Show(std::string& out) {
    std::ostringstream o;
    err_.str("");
    int code = pinpick::RunSaveShow(file_, o, err_);
    out = o.str();
    return code;
  }

  peer::TempDir tmp_;
  std::string file_;
  std::ostringstream err_;
};

TEST_F(SaveCommandTest, WriteThenShowGivesTheSameValuesInFileOrder) {
  ASSERT_EQ(Write(kGood), 0) << err_.str();
  auto data = SaveSystem::Decode(ReadFile(file_));
  ASSERT_TRUE(data);
  EXPECT_EQ(data->rubys, 2147483647);
  EXPECT_EQ(data->treeNextCollect, UINT64_MAX);
  EXPECT_TRUE(data->chestBought[9]);

  std::string shown;
  ASSERT_EQ(Show(shown), 0) << err_.str();
  auto json = nlohmann::ordered_json::parse(shown);
  std::vector<std::string> keys;
  for (const auto& [key, value] : json.items()) keys.push_back(key);
  EXPECT_EQ(keys, std::vector<std::string>(std::begin(kKeys), std::end(kKeys)));
  EXPECT_EQ(json, nlohmann::ordered_json::parse(kGood));
  EXPECT_TRUE(json["treeNextCollect"].is_number_unsigned());

  // What show prints, write takes back to the same bytes.
  const Bytes before = ReadFile(file_);
  ASSERT_EQ(Write(shown), 0) << err_.str();
  EXPECT_EQ(ReadFile(file_), before);
}

TEST_F(SaveCommandTest, BadInputIsNamedAndNothingIsWritten) {
  auto with = [](const std::string& key, const std::string& value) {
    auto j = nlohmann::ordered_json::parse(kGood);
    j[key] = nlohmann::ordered_json::parse(value);
    return j.dump();
  };
  auto without = [](const std::string& key) {
    auto j = nlohmann::ordered_json::parse(kGood);
    j.erase(key);
    return j.dump();
  };
  std::string duplicated = kGood;
  duplicated.replace(duplicated.find("\"rubys\""), 0, "\"rubys\": 1, ");
  struct Case {
    std::string input;
    std::string message;
  };
  const Case cases[] = {
      {with("ruby", "5"), "unknown key \"ruby\""},
      {without("jewels"), "missing key \"jewels\""},
      {with("rubys", "\"5\""), "\"rubys\": expected a whole number"},
      {with("rubys", "2147483648"), "\"rubys\": 2147483648 is out of range"},
      {with("jewels", "-2147483649"), "\"jewels\": -2147483649 is out of range"},
      {with("version", "1.5"), "\"version\": expected a whole number, got 1.5"},
      {with("treeNextCollect", "-1"), "\"treeNextCollect\": -1 is out of range"},
      {with("treeNextCollect", "18446744073709551616"),
       "\"treeNextCollect\": 1.8446744073709552e+19 is out of range"},
      {with("autoWin", "1"), "\"autoWin\": expected true or false, got 1"},
      {with("chestBought", "[true]"),
       "\"chestBought\": expected an array of 10 booleans, got 1 elements"},
      {with("chestBought", "true"),
       "\"chestBought\": expected an array of 10 booleans, got boolean"},
      {with("chestBought", "[true,true,true,0,true,true,true,true,true,true]"),
       "\"chestBought\"[3]: expected true or false, got 0"},
      {duplicated, "key \"rubys\" given twice"},
      {"[1, 2]", "expected a JSON object, got array"},
      {"{\"rubys\": ", "the input is not JSON"},
      {std::string(kGood) + " {}", "the input is not JSON"},
      {"", "the input is not JSON"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Write(c.input), 2) << c.input;
    EXPECT_NE(err_.str().find(c.message), std::string::npos) << err_.str();
    EXPECT_FALSE(fs::exists(file_)) << c.input;
  }

  // Every fault at once, and an existing save stays as it was.
  ASSERT_EQ(Write(kGood), 0);
  const Bytes before = ReadFile(file_);
  EXPECT_EQ(Write(R"({"rubys": true, "extra": 1})"), 2);
  for (const char* part : {"unknown key \"extra\"", "\"rubys\": expected",
                           "missing keys \"contractAccept\", \"wantGooglePlay\"",
                           "\"stat_shownVideos\", \"chestBought\"\n", "nothing written"}) {
    EXPECT_NE(err_.str().find(part), std::string::npos) << part << "\n" << err_.str();
  }
  EXPECT_EQ(ReadFile(file_), before);
}

TEST_F(SaveCommandTest, ShowRefusesWhatIsNoSaveAndLeavesItAlone) {
  std::string out;
  EXPECT_EQ(Show(out), 2);
  EXPECT_NE(err_.str().find("no such file"), std::string::npos) << err_.str();

  std::ofstream(file_) << "{\"rubys\": 5}";
  EXPECT_EQ(Show(out), 2);
  EXPECT_NE(err_.str().find("is not a pinpick save"), std::string::npos) << err_.str();
  EXPECT_EQ(out, "");
  EXPECT_EQ(ReadFile(file_).size(), 12u);  // neither moved nor changed
}

TEST_F(SaveCommandTest, WriteIntoAMissingFolderFails) {
  file_ = tmp_.path() + "/no/such/folder/save.state";
  EXPECT_EQ(Write(kGood), 1);
  EXPECT_NE(err_.str().find("could not be written"), std::string::npos) << err_.str();
}

}  // namespace
