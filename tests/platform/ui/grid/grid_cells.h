// Reading and working the cells of a data grid as a user does, for the tests of grids over
// the different datasets.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <string>

#include "platform/ui/grid/data_grid.h"
#include "tests/platform/ui/support/ui_test_support.h"

namespace zplat::uitest {

// The text the grid shows in the cell.
inline std::string CellText(const TDataGrid& Grid, int Row, int Column) {
  return Grid.model()->index(Row, Column).data().toString().toStdString();
}

// A mouse click in the middle of the cell.
inline void ClickCell(TDataGrid& Grid, int Row, int Column) {
  QTest::mouseClick(Grid.viewport(), Qt::LeftButton, {},
                    Grid.visualRect(Grid.model()->index(Row, Column)).center());
  ProcessEvents();
}

// Opens the cell's editor and types Text over its content; Enter when asked.
inline void TypeIntoCell(TDataGrid& Grid, int Row, int Column, const QString& Text,
                         bool Enter = true) {
  const QModelIndex index = Grid.model()->index(Row, Column);
  Grid.setCurrentIndex(index);
  Grid.edit(index);
  auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  ASSERT_NE(editor, nullptr);
  editor->selectAll();
  editor->insert(Text);
  if (Enter) QTest::keyClick(editor, Qt::Key_Return);
  ProcessEvents();
}

// Text typed key by key as a user types: each key goes to Target, or without one to the widget
// that has the focus when it is pressed (the grid for the first, the cell editor it opens for
// the rest).
inline void TypeKeys(const QString& Text, QWidget* Target = nullptr) {
  for (const QChar Char : Text) {
    QWidget* Focus = Target != nullptr ? Target : QApplication::focusWidget();
    ASSERT_NE(Focus, nullptr);
    QTest::sendKeyEvent(QTest::Click, Focus, Qt::Key(Char.toUpper().unicode()), QString(Char),
                        Qt::NoModifier);
  }
  ProcessEvents();
}

}  // namespace zplat::uitest
