// The data root: where it is found, which paths the engine's code page can hold, and how it
// is made (private to the user, nothing made for a path that is refused).
#include "app/settings/data_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/file_contents.h"
#include "tests/support/temp_dir.h"

namespace korvadin {
namespace {

using zeltim::test::TTempDir;

// Sets or unsets one environment variable for the guard's lifetime.
class TDataRootEnv {
 public:
  TDataRootEnv(const char* Name, const char* Value) : FName(Name) {
    if (const char* old = std::getenv(Name)) FOld = old;
    if (Value) {
      setenv(Name, Value, 1);
    } else {
      unsetenv(Name);
    }
  }
  ~TDataRootEnv() {
    if (FOld) {
      setenv(FName, FOld->c_str(), 1);
    } else {
      unsetenv(FName);
    }
  }

 private:
  const char* FName;
  std::optional<std::string> FOld;
};

TEST(DataRootTest, ComesFromKorvadinHomeElseTheUsersDataFolder) {
  struct Case {
    const char* korvadin_home;
    const char* expected;
  };
  const Case cases[] = {
      {nullptr, "/ev/ali/.local/share/Korvadin/"},
      {"", "/ev/ali/.local/share/Korvadin/"},
      {"/veri/Kayıt", "/veri/Kayıt/"},
      {"/veri/Kayıt/", "/veri/Kayıt/"},
  };
  TDataRootEnv home("HOME", "/ev/ali");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.korvadin_home ? c.korvadin_home : "(unset)");
    TDataRootEnv root("KORVADIN_HOME", c.korvadin_home);
    EXPECT_EQ(DataRootFromEnvironment(), c.expected);
  }
  TDataRootEnv relative("KORVADIN_HOME", "veri/Kayıt");
  EXPECT_EQ(DataRootFromEnvironment(), std::filesystem::current_path().string() + "/veri/Kayıt/");
}

TEST(DataRootTest, PathsFitTheCodePageOnlyWithItsLetters) {
  struct Case {
    const char* path;
    bool fits;
  };
  const Case cases[] = {
      {"/home/ali/Korvadin/", true}, {"/home/ÇĞİÖŞÜçğıöşü âîû/", true},
      {"/home/what?/", true},        {"/home/日本/", false},
      {"/home/Ελλάδα/", false},      {"/home/\xC4/", false},  // not UTF-8 at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(PathFitsCodePage(c.path), c.fits);
  }
}

TEST(DataRootTest, IsMadePrivateKeepsTurkishLettersAndRefusesOthersMakingNothing) {
  TTempDir dir;
  const std::string root = dir.Path() + "Belgeler/Çağrı Şükür/";
  std::string error;
  ASSERT_TRUE(PrepareDataRoot(root, error)) << error;
  struct stat info {};
  ASSERT_EQ(stat(root.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  EXPECT_EQ(info.st_mode & 07777, 0700u);
  EXPECT_TRUE(std::filesystem::is_empty(root));
  // A second start finds it and leaves it as it is.
  ASSERT_TRUE(PrepareDataRoot(root, error)) << error;

  const std::string refused = dir.Path() + "Yeni/日本/";
  EXPECT_FALSE(PrepareDataRoot(refused, error));
  EXPECT_EQ(error, "Veri klasörünün yolunda Türkçe kod sayfasında olmayan harfler var:\r\n" +
                       refused + "\r\nKORVADIN_HOME ile başka bir klasör seçiniz.");
  EXPECT_FALSE(std::filesystem::exists(dir.Path() + "Yeni"));

  // A root that cannot be made (a file stands in its way) is refused too.
  zeltim::test::WriteFileContents(dir.File("dosya"), "");
  error.clear();
  EXPECT_FALSE(PrepareDataRoot(dir.File("dosya/kök/"), error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace korvadin
