// The save record's bytes through a reused buffer, and the odd valid file that only the general
// reader takes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/nrbf.h"
#include "services/save_system.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

SaveSystem::SaveData Played(std::int32_t rubys) {
  SaveSystem::SaveData d;
  d.contractAccept = true;
  d.version = 3;
  d.rubys = rubys;
  d.treeNextCollect = 638'512'345'678'901'234ull;
  d.stat_klickedPins = 1001;
  d.chestBought = {true, false, true, true, false, true, false, false, false, false};
  return d;
}

TEST(SaveCodecTest, ReusedBufferGivesTheBytesOfAFreshOne) {
  Bytes buffer;
  for (std::int32_t rubys : {0, 12345, -1}) {
    SaveSystem::Encode(Played(rubys), buffer);
    EXPECT_EQ(buffer, SaveSystem::Encode(Played(rubys))) << rubys;
    EXPECT_EQ(SaveSystem::Decode(buffer), Played(rubys)) << rubys;
  }
  // A shorter library name shrinks the message in the same buffer; the default grows it back.
  SaveSystem::SetLibraryName("Game");
  SaveSystem::Encode(Played(5), buffer);
  EXPECT_EQ(buffer, SaveSystem::Encode(Played(5)));
  EXPECT_EQ(nrbf::Read(buffer)->libraryName, "Game");
  SaveSystem::SetLibraryName(SaveSystem::kDefaultLibraryName);
  SaveSystem::Encode(Played(5), buffer);
  EXPECT_EQ(nrbf::Read(buffer)->libraryName, SaveSystem::kDefaultLibraryName);
}

// A file with more library records than the fast reader keeps track of is still a valid save.
TEST(SaveCodecTest, FileWithManyLibraryRecordsStillLoads) {
  Bytes bytes = SaveSystem::Encode(Played(77));
  // After the 17-byte header and the library record (type, id, length, name) comes the class.
  const std::size_t library_end =
      17 + 1 + 4 + 1 + std::string(SaveSystem::kDefaultLibraryName).size();
  ASSERT_EQ(bytes[library_end], 5);  // ClassWithMembersAndTypes
  Bytes extra;
  for (std::uint8_t id = 10; id < 20; ++id) extra.insert(extra.end(), {12, id, 0, 0, 0, 1, 'x'});
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(library_end), extra.begin(),
               extra.end());
  std::string why;
  EXPECT_EQ(SaveSystem::Decode(bytes, &why), Played(77)) << why;

  // And a broken one still says why.
  bytes[library_end + 1] = 12;  // a library record where the first extra one stood, id 12 twice
  EXPECT_FALSE(SaveSystem::Decode(bytes, &why));
  EXPECT_NE(why, "");
}

}  // namespace
