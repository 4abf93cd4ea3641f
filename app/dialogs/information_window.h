// The information window for the program's free users: the address of the makers' page,
// shown as a link that the desktop's browser opens. The window itself loads nothing.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace korvadin {

// The makers' information page for the program's users.
inline constexpr const char* INFORMATION_PAGE = "https://korvadin.example/bilgi";

class Tucretsiz_yazilimlar_icin_bilgi : public QWidget {
 public:
  explicit Tucretsiz_yazilimlar_icin_bilgi(QWidget* Parent = nullptr);
  ~Tucretsiz_yazilimlar_icin_bilgi() override;

  QTextBrowser* WebBrowser1;

  // Shows the window modeless, centred.
  void ShowModeless();
};

// The program's one information window while it exists.
extern Tucretsiz_yazilimlar_icin_bilgi* ucretsiz_yazilimlar_icin_bilgi;

}  // namespace korvadin
