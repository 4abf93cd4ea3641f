/*
 * Shows a small window with one link and passes a click on it to the desktop. The constructor
 * builds the page from INFORMATION_PAGE and connects the click; ShowModeless centres the window
 * and returns at once, so the window must outlive that call.
 */
#include "app/dialogs/information_window.h"

#include <QScreen>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include "platform/ui/events/guarded_handler.h"
#include "platform/ui/shell/shell.h"

namespace korvadin {

Tucretsiz_yazilimlar_icin_bilgi* ucretsiz_yazilimlar_icin_bilgi = nullptr;

Tucretsiz_yazilimlar_icin_bilgi::Tucretsiz_yazilimlar_icin_bilgi(QWidget* Parent)
    : QWidget(Parent, Qt::Window) {
  setWindowTitle(QStringLiteral("Bilgi:"));
  WebBrowser1 = new QTextBrowser(this);
  // The page is the browser's to show: a click hands the address over, nothing is fetched.
  WebBrowser1->setOpenLinks(false);
  WebBrowser1->setOpenExternalLinks(false);
  const QString address = QString::fromUtf8(INFORMATION_PAGE);
  // One arg call fills both %1 marks, so the address serves as the link's target and as its text.
  WebBrowser1->setHtml(QStringLiteral("<p><a href=\"%1\">%1</a></p>").arg(address));
  QObject::connect(WebBrowser1, &QTextBrowser::anchorClicked, this, [](const QUrl& Link) {
    // This is a plain connection, so the guard is put inside the slot to keep an exception from
    // passing into Qt's event loop.
    zplat::RunGuarded([&] { zplat::OpenForUser(Link.toString().toStdString()); });
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(WebBrowser1);
  resize(520, 360);
  ucretsiz_yazilimlar_icin_bilgi = this;
}

Tucretsiz_yazilimlar_icin_bilgi::~Tucretsiz_yazilimlar_icin_bilgi() {
  if (ucretsiz_yazilimlar_icin_bilgi == this) ucretsiz_yazilimlar_icin_bilgi = nullptr;
}

void Tucretsiz_yazilimlar_icin_bilgi::ShowModeless() {
  // Half the window's size is taken from the screen's centre: at 520 by 360 the corner lies 260
  // left of it and 180 above.
  if (QScreen* screen = this->screen())
    move(screen->availableGeometry().center() - QPoint(width() / 2, height() / 2));
  show();
  raise();
}

}  // namespace korvadin
