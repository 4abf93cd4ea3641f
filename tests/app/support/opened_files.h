// Catches what the program hands the desktop to open as local files, instead of opening
// them, for as long as it exists.
#pragma once

#include <QObject>
#include <QUrl>
#include <string>
#include <vector>

namespace korvadin::test {

class TOpenedFiles : public QObject {
  Q_OBJECT
 public:
  TOpenedFiles();
  ~TOpenedFiles() override;

  // The files asked to be opened, in order.
  std::vector<std::string> Files;

 public slots:
  void Open(const QUrl& Url);
};

}  // namespace korvadin::test
