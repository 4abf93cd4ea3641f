#include "tests/app/support/opened_files.h"

#include <QDesktopServices>

namespace korvadin::test {

TOpenedFiles::TOpenedFiles() { QDesktopServices::setUrlHandler("file", this, "Open"); }

TOpenedFiles::~TOpenedFiles() { QDesktopServices::unsetUrlHandler("file"); }

void TOpenedFiles::Open(const QUrl& Url) { Files.push_back(Url.toLocalFile().toStdString()); }

}  // namespace korvadin::test
