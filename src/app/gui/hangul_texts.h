// Finds the Korean texts a window still shows: every widget of a tree (and the actions of its
// menus and tool bars) is asked for its visible texts (text, title, window title, tool tip,
// status tip, what's this, placeholder, prefix and suffix, combo box and list items, tab texts,
// header sections, tree and table items), and those holding Hangul are listed. Run on each
// window with the English translation installed, the list must be empty.
#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace tavik {

struct HangulText {
  QString where;  // object path from the root ("frMain/pcEffect/tabBar: tab 2"), then the kind
  QString text;
};

std::vector<HangulText> FindHangulTexts(const QWidget& root);

}  // namespace tavik
