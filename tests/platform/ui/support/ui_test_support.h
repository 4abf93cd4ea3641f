// What the widget tests share: acting on the next modal dialog once it shows, and keeping a
// screenshot of a window in the build folder.
#pragma once

#include <QLocale>
#include <QWidget>
#include <functional>
#include <string>

namespace zplat::uitest {

// Runs Act on the next modal dialog as soon as one is shown (from inside its event loop).
void WhenDialogShows(std::function<void(QWidget* Dialog)> Act);
// Saves Window's picture as <screenshots>/<Name>.png; the path, or empty when it failed.
std::string SaveScreenshot(QWidget& Window, const std::string& Name);
// Lets Qt handle what is waiting (layouts, paints, posted events).
void ProcessEvents();

// The platform under another locale (its texts, Qt's translation, the time format) while the
// guard lives; the tests otherwise run under en_US.
class TLocaleOverride {
 public:
  explicit TLocaleOverride(const char* Name);
  ~TLocaleOverride();
  TLocaleOverride(const TLocaleOverride&) = delete;
  TLocaleOverride& operator=(const TLocaleOverride&) = delete;

 private:
  QLocale FPrevious;
};

// Dates written and read as "17.09.2026" (the program's date format) while the guard lives.
class TDottedDates {
 public:
  TDottedDates();
  ~TDottedDates();
  TDottedDates(const TDottedDates&) = delete;
  TDottedDates& operator=(const TDottedDates&) = delete;

 private:
  char FSeparator;
  std::string FFormat;
};

}  // namespace zplat::uitest
