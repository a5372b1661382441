/*
 * Collects the texts holding Hangul from a widget tree, each with the place it was found.
 * FindHangulTexts lists the root and its descendants flat and hands each to one shared Walker,
 * which picks the texts to read by widget type and sends them through Check, the single filter.
 * The Walker remembers the actions and item models it has met, so one shared by several widgets is
 * listed only under the first that reaches it.
 */
#include "app/gui/hangul_texts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSet>
#include <QSpinBox>
#include <QTabBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWidget>

#include "app/language.h"

namespace tavik {

namespace {

class Walker {
 public:
  std::vector<HangulText> found;

  // Reads this widget alone and does not descend into its child widgets; the caller passes those
  // one by one.
  void Widget(const QWidget& w, const QString& path) {
    Check(path, "windowTitle", w.windowTitle());
    Check(path, "toolTip", w.toolTip());
    Check(path, "statusTip", w.statusTip());
    Check(path, "whatsThis", w.whatsThis());
    Check(path, "accessibleName", w.accessibleName());
    if (auto* l = qobject_cast<const QLabel*>(&w)) Check(path, "text", l->text());
    if (auto* b = qobject_cast<const QAbstractButton*>(&w)) Check(path, "text", b->text());
    if (auto* g = qobject_cast<const QGroupBox*>(&w)) Check(path, "title", g->title());
    if (auto* m = qobject_cast<const QMenu*>(&w)) Check(path, "title", m->title());
    if (auto* e = qobject_cast<const QLineEdit*>(&w))
      Check(path, "placeholderText", e->placeholderText());
    if (auto* e = qobject_cast<const QTextEdit*>(&w))
      Check(path, "placeholderText", e->placeholderText());
    if (auto* e = qobject_cast<const QPlainTextEdit*>(&w))
      Check(path, "placeholderText", e->placeholderText());
    if (auto* p = qobject_cast<const QProgressBar*>(&w)) Check(path, "format", p->format());
    if (auto* s = qobject_cast<const QAbstractSpinBox*>(&w))
      Check(path, "specialValueText", s->specialValueText());
    if (auto* s = qobject_cast<const QSpinBox*>(&w)) {
      Check(path, "prefix", s->prefix());
      Check(path, "suffix", s->suffix());
    }
    if (auto* s = qobject_cast<const QDoubleSpinBox*>(&w)) {
      Check(path, "prefix", s->prefix());
      Check(path, "suffix", s->suffix());
    }
    if (auto* c = qobject_cast<const QComboBox*>(&w)) {
      // Items tests this set on entry, so the entry helps only when the combo box is visited
      // before its pop-up's view.
      seenModels_.insert(c->model());  // its pop-up list shows the same items
      for (int i = 0; i < c->count(); ++i) Check(path, QString("item %1").arg(i), c->itemText(i));
    }
    if (auto* t = qobject_cast<const QTabBar*>(&w)) {
      for (int i = 0; i < t->count(); ++i) {
        Check(path, QString("tab %1").arg(i), t->tabText(i));
        Check(path, QString("tab %1 toolTip").arg(i), t->tabToolTip(i));
      }
    }
    // QHeaderView is itself a QAbstractItemView, so it must be tested first; otherwise Items would
    // walk the model's cells for it and its section texts would be missed.
    if (auto* h = qobject_cast<const QHeaderView*>(&w))
      Header(*h, path);
    else if (auto* v = qobject_cast<const QAbstractItemView*>(&w))
      Items(*v, path);
    for (QAction* a : w.actions()) Action(*a, path);
  }

 private:
  QSet<const QAction*> seenActions_;
  QSet<const QAbstractItemModel*> seenModels_;

  void Check(const QString& path, const QString& kind, const QString& text) {
    if (!text.isEmpty() && ContainsHangul(text.toStdString()))
      found.push_back({path + ": " + kind, text});
  }

  void Action(const QAction& a, const QString& owner) {
    // Also ends the recursion should a submenu lead back to an action already met.
    if (seenActions_.contains(&a)) return;
    seenActions_.insert(&a);
    const QString path =
        owner + "/" + (a.objectName().isEmpty() ? QString("action") : a.objectName());
    // Qt derives iconText and toolTip from text while they are unset, so one Korean text can give
    // three entries.
    Check(path, "text", a.text());
    Check(path, "iconText", a.iconText());
    Check(path, "toolTip", a.toolTip());
    Check(path, "statusTip", a.statusTip());
    Check(path, "whatsThis", a.whatsThis());
    if (QMenu* m = a.menu()) {
      Check(path, "menu title", m->title());
      for (QAction* sub : m->actions()) Action(*sub, path);
    }
  }

  // Items of list, tree and table widgets and views (their headers are QHeaderView children).
  void Items(const QAbstractItemView& v, const QString& path) {
    const QAbstractItemModel* m = v.model();
    if (!m || seenModels_.contains(m)) return;
    seenModels_.insert(m);
    ModelItems(*m, QModelIndex(), path, 0);
  }

  void ModelItems(const QAbstractItemModel& m, const QModelIndex& parent, const QString& path,
                  int depth) {
    // Top-level items have depth 0, so nine levels are read; the limit ends the walk on models
    // that keep producing children.
    if (depth > 8) return;
    // Applies to each parent separately; rows from index 2000 on are not searched.
    const int rows = std::min(m.rowCount(parent), 2000);
    for (int r = 0; r < rows; ++r)
      for (int c = 0; c < m.columnCount(parent); ++c) {
        const QModelIndex i = m.index(r, c, parent);
        for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
          Check(path, QString("item %1,%2").arg(r).arg(c), m.data(i, role).toString());
        // Only column 0 is followed down, as tree models usually hang children there. The children
        // of row 3 get the path ".../3", so the first of them reads "item 0,0" below it.
        if (c == 0 && m.hasChildren(i)) ModelItems(m, i, path + QString("/%1").arg(r), depth + 1);
      }
  }

  void Header(const QHeaderView& h, const QString& path) {
    // isHidden is true only for a header hidden itself, so headers in a window not yet shown are
    // still read, which a test of isVisible would skip.
    if (!h.model() || h.isHidden()) return;
    for (int i = 0; i < h.count() && i < 1000; ++i)
      for (int role : {int(Qt::DisplayRole), int(Qt::ToolTipRole)})
        Check(path, QString("section %1").arg(i),
              h.model()->headerData(i, h.orientation(), role).toString());
  }
};

// Climbs from the widget to the root, both included, and uses the class name where an object name
// is empty: an unnamed QLabel in "pnTop" under "TfrMain" gives "TfrMain/pnTop/QLabel". Unnamed
// siblings of one class share a path.
QString PathOf(const QWidget& w, const QWidget& root) {
  QStringList parts;
  for (const QWidget* p = &w; p; p = p->parentWidget()) {
    parts.prepend(p->objectName().isEmpty() ? QString(p->metaObject()->className())
                                            : p->objectName());
    if (p == &root) break;
  }
  return parts.join('/');
}

}  // namespace

std::vector<HangulText> FindHangulTexts(const QWidget& root) {
  Walker walker;
  walker.Widget(root, PathOf(root, root));
  // findChildren searches all levels but leaves out the root, hence the separate call before it.
  for (const QWidget* w : root.findChildren<QWidget*>()) walker.Widget(*w, PathOf(*w, root));
  return walker.found;
}

}  // namespace tavik
