// The program's forms, made in a fixed order at start-up and owned here until program end;
// the first one made is the main window.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

namespace korvadin {

class TProgramForms {
 public:
  TProgramForms() = default;
  // Frees the forms in the reverse of their making.
  ~TProgramForms();
  TProgramForms(const TProgramForms&) = delete;
  TProgramForms& operator=(const TProgramForms&) = delete;

  // Makes every form in the program's order.
  void CreateForms();
  // The first form made; nullptr while the program has none.
  QWidget* MainWindow() const { return FForms.empty() ? nullptr : FForms.front().get(); }

 private:
  std::vector<std::unique_ptr<QWidget>> FForms;
};

}  // namespace korvadin
