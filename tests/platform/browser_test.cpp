// Opening pages: which URLs reach the system browser, and where the game's own two pages are
// found.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/engine/application.h"
#include "platform/engine/log.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Page lookup and URL opening are tested against a throwaway directory tree, with an opener that
// records URLs instead of starting a browser. Each fixture test starts from an empty bin folder,
// and Touch and Installed put pages where the lookup should find them. What FindShippedPages
// returns goes into Browser::SetPages, which decides the file URLs OpenURL accepts, so a test must
// set the pages before it opens one. Opener, pages and log are shared by the whole process, so the
// fixture puts the pages back and removes its opener afterwards.
void Touch(const fs::path& file, const std::string& text = "<html></html>") {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    // Read before a test can replace the pages, so that TearDown can put the same ones back.
    saved_ = Browser::Pages();
    // A space and a non-ASCII letter in the path: both must be percent-encoded in the URL.
    root_ = fs::temp_directory_path() / ("pinpick browser " + std::to_string(getpid())) / "Jörg";
    // Clears the folder named after the process id, one level above root_. Leftovers from an
    // earlier run with the same id would break the checks that expect no pages.
    fs::remove_all(root_.parent_path());
    bin_ = root_ / "bin";
    fs::create_directories(bin_);
    // Returning true lets OpenURL report success, so a false result in these tests means the URL
    // was refused before it got here.
    Browser::SetOpener([this](const std::string& url) {
      opened_.push_back(url);
      return true;
    });
  }
  void TearDown() override {
    // The opener captures this fixture, so it has to go before the fixture is destroyed.
    Browser::SetOpener(nullptr);
    Browser::SetPages(saved_);
    fs::remove_all(root_.parent_path());
  }
  // share is a sibling of bin, so a lookup that starts in bin must climb one level to reach it.
  fs::path Installed(const char* page) const {
    return root_ / "share" / "pinpick" / "pages" / page;
  }

  ShippedPages saved_;
  fs::path root_, bin_;
  std::vector<std::string> opened_;
};

TEST_F(BrowserTest, PagesAreFoundInTheBuildTreeFirstThenInTheInstalledDataFolder) {
  EXPECT_EQ(FindShippedPages(bin_).privacyPolicy, "") << "no pages anywhere";
  EXPECT_EQ(FindShippedPages(bin_).termsOfUse, "");

  Touch(Installed("privacy.html"));
  Touch(Installed("terms.html"));
  ShippedPages installed = FindShippedPages(bin_);
  // The temp directory may itself be reached through a symlink; canonical gives the real path that
  // the page URLs are built from.
  const std::string share = fs::canonical(root_).string() + "/share/pinpick/pages/";
  EXPECT_EQ(installed.privacyPolicy, FileUrl(share + "privacy.html"));
  EXPECT_EQ(installed.termsOfUse, FileUrl(share + "terms.html"));
  // The letter ö is two bytes in UTF-8, C3 and B6, and each is escaped on its own, while the
  // slashes stay as they are.
  EXPECT_NE(installed.privacyPolicy.find("/J%C3%B6rg/share/pinpick/pages/privacy.html"),
            std::string::npos)
      << installed.privacyPolicy;
  EXPECT_NE(installed.privacyPolicy.find("pinpick%20browser%20"), std::string::npos);
  EXPECT_EQ(installed.privacyPolicy.find(".."), std::string::npos) << "named by the real path";

  // The installed copy still exists, so a changed privacy URL shows that the folder beside the
  // binary wins. Terms is not added here and must keep its installed URL.
  Touch(bin_ / "assets" / "pages" / "privacy.html");
  ShippedPages beside = FindShippedPages(bin_);
  EXPECT_EQ(beside.privacyPolicy,
            FileUrl(fs::canonical(bin_).string() + "/assets/pages/privacy.html"));
  EXPECT_EQ(beside.termsOfUse, installed.termsOfUse) << "each page is looked for on its own";
}

TEST_F(BrowserTest, TheBuildTreeHasBothPagesBesideTheGame) {
  // Uses the folder of the built game instead of the temporary tree, so this fails when the build
  // has not put the pages where the lookup finds them.
  const ShippedPages pages = FindShippedPages(fs::path(PINPICK_BINARY).parent_path());
  ASSERT_FALSE(pages.privacyPolicy.empty());
  ASSERT_FALSE(pages.termsOfUse.empty());
  Browser::SetPages(pages);
  EXPECT_TRUE(Browser::OpenURL(pages.privacyPolicy));
  EXPECT_TRUE(Browser::OpenURL(pages.termsOfUse));
  EXPECT_EQ(opened_, (std::vector<std::string>{pages.privacyPolicy, pages.termsOfUse}));
}

TEST_F(BrowserTest, OnlyWebPagesAndTheGamesOwnPagesAreOpened) {
  Touch(Installed("privacy.html"));
  Touch(Installed("terms.html"));
  // Lies in the same folder as the two pages, so its refusal shows that the folder as a whole is
  // not what is allowed.
  Touch(Installed("other.html"));
  fs::create_symlink(Installed("privacy.html"), root_ / "link.html");
  const ShippedPages pages = FindShippedPages(bin_);
  Browser::SetPages(pages);
  const std::string real = fs::canonical(root_).string();
  // Rows append raw text to this encoded prefix, so a percent sign in a row reaches OpenURL as
  // written instead of being escaped again.
  const std::string share = FileUrl(real + "/share/pinpick/pages/");

  struct Case {
    std::string url;
    std::string opened;  // what the opener gets; empty: refused
  };
  const std::vector<Case> cases = {
      {"https://example.org/privacy", "https://example.org/privacy"},
      {"http://example.org", "http://example.org"},
      {"HTTPS://Example.org/Terms", "HTTPS://Example.org/Terms"},
      // Handed over as one string, untouched: nothing in it is interpreted on the way.
      {"https://example.org/a;b&c|d$(id)`id`'\"<>*", "https://example.org/a;b&c|d$(id)`id`'\"<>*"},
      {"https://", ""},
      {"https:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"mailto:someone@example.org", ""},
      {"ftp://example.org/", ""},
      {"example.org/privacy", ""},
      {"", ""},
      {"-https://example.org", ""},
      // Control characters, raw or as UTF-8 C1 (NEL), anywhere.
      {"https://example.org/\nOpenURL https://evil.example", ""},
      {"https://example.org/\r", ""},
      {std::string("https://example.org/\0x", 22), ""},
      {"https://example.org/\x1b[2J", ""},
      {"https://example.org/\x7f", ""},
      {"https://example.org/\xc2\x85", ""},
      // The two pages, however their URL is written, and never another file.
      {pages.privacyPolicy, pages.privacyPolicy},
      {pages.termsOfUse, pages.termsOfUse},
      {"FILE://localhost" + pages.termsOfUse.substr(7), pages.termsOfUse},
      {"file:" + pages.termsOfUse.substr(7), pages.termsOfUse},
      {share + "..%2Fpages%2Fprivacy.html", pages.privacyPolicy},
      {FileUrl(real + "/link.html"), pages.privacyPolicy},
      {share + "other.html", ""},
      {share + "missing.html", ""},
      {share + "../../../../../../../../../../etc/passwd", ""},
      {"file:///etc/passwd", ""},
      {"file://otherhost" + pages.privacyPolicy.substr(7), ""},
      {pages.privacyPolicy + "?x=1", ""},
      {pages.privacyPolicy + "#top", ""},
      {share + "privacy.html%00.png", ""},
      {share + "privacy.html%0A", ""},
      {share + "privacy.htm%", ""},
      {share + "privacy.htm%6", ""},
      {share + "privacy.htm%zz", ""},
      {FileUrl(real + "/share/pinpick/pages"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    // Opener calls and log lines are counted per row, so both lists start empty each time.
    opened_.clear();
    Log::Clear();
    EXPECT_EQ(Browser::OpenURL(c.url), !c.opened.empty());
    if (c.opened.empty()) {
      EXPECT_TRUE(opened_.empty());
      ASSERT_EQ(Log::Lines().size(), 1u) << "one log line for a refusal";
      EXPECT_EQ(Log::Lines()[0].rfind("OpenURL refused (", 0), 0u) << Log::Lines()[0];
      EXPECT_EQ(Log::Lines()[0].find_first_of("\n\r\x1b"), std::string::npos)
          << "a refused URL cannot break or colour the log";
    } else {
      // Comparing with a one-element list also proves that the opener ran just once. For a page
      // written in another form, it must get the page's own URL and not the row's spelling.
      EXPECT_EQ(opened_, std::vector<std::string>{c.opened});
      EXPECT_EQ(Browser::lastOpened(), c.opened);
    }
  }
}

TEST_F(BrowserTest, WithoutShippedPagesNoFileIsOpened) {
  Touch(Installed("privacy.html"));
  const std::string url = FindShippedPages(bin_).privacyPolicy;
  ASSERT_FALSE(url.empty());
  // The file exists and the lookup found it, yet with no pages set its URL is refused: being on
  // disk is not enough.
  Browser::SetPages({});
  EXPECT_FALSE(Browser::OpenURL(url));
  EXPECT_TRUE(opened_.empty());
}

}  // namespace
