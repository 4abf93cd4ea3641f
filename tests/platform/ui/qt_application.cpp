// One QApplication for the whole test program, on the offscreen platform so the widgets'
// tests run without a display, under en_US whatever the user's locale is.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <memory>

#include "platform/ui/language/user_locale.h"

namespace {

class TQtApplicationEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    FApplication = std::make_unique<QApplication>(FArgc, FArgv);
    zplat::ApplyUserLocale(QLocale(QLocale::English, QLocale::UnitedStates));
  }
  void TearDown() override { FApplication.reset(); }

 private:
  int FArgc = 1;
  char FName[8] = "test_ui";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApplication;
};

const testing::Environment* const QtApplicationEnvironment =
    testing::AddGlobalTestEnvironment(new TQtApplicationEnvironment);

}  // namespace
