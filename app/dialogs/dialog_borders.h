// The window borders the start page's dialogs share: a fixed-size single border with the
// system menu, a minimise box and a close box.
#pragma once

#include <Qt>

namespace korvadin {

inline constexpr Qt::WindowFlags SINGLE_BORDER_DIALOG =
    Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint |
    Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

}  // namespace korvadin
