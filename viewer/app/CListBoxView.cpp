#include "viewer/app/CListBoxView.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <algorithm>

CListBoxView::CListBoxView(QWidget* parent)
    : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setFocusPolicy(Qt::ClickFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::Box);
    setFont(ListFont());
    lineHeight_ = QFontMetrics(font()).height() + 2;
    setMinimumSize(1, 1);
}

QFont CListBoxView::ListFont()
{
    if (QFontDatabase::families().contains(QStringLiteral("Courier New"))) {
        QFont f(QStringLiteral("Courier New"));
        f.setPointSize(9);
        return f;
    }
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(9);
    return f;
}

int CListBoxView::LineWidth(const QString& text) const
{
    return QFontMetrics(font()).horizontalAdvance(text) + 3;
}

int CListBoxView::SelectedIndex() const
{
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    return selected.isEmpty() ? -1 : selected.first().row();
}

void CListBoxView::Select(int index)
{
    if (count() == 0)
        return;
    // An index past the end (the rule asks for one at the cap when nothing
    // was selected) selects the newest line.
    if (index >= count())
        index = count() - 1;
    if (index < 0)
        return;
    setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
    scrollToItem(item(index));
}

void CListBoxView::addWidthItem(int index, const QString& text, int width)
{
    // Each line keeps its measured width, so recomputing the extent after a
    // delete is a pass over numbers, not over text layouts.
    auto* line = new QListWidgetItem(text);
    line->setData(kWidthRole, width);
    // The list lays its lines out from these sizes without measuring the
    // text again; the widest line sets the horizontal scroll range.
    line->setSizeHint(QSize(width, lineHeight_));
    insertItem(index, line);
}

int CListBoxView::AddString(const QString& text)
{
    int n = count();
    int s = SelectedIndex();
    const int width = LineWidth(text);
    addWidthItem(count(), text, width);
    int result = count() - 1;
    if (n > kCapacity - 1) {
        DeleteString(0);
        result = count() - 1;
        n = count();
        s = SelectedIndex();
        Select(s + 1);
    }
    if (width > extent_)
        extent_ = width;
    if (s == n - 1 || s < 0)
        Select(n);
    return result;
}

int CListBoxView::InsertString(int index, const QString& text)
{
    if (index < 0 || index > count())
        index = count();
    const int width = LineWidth(text);
    addWidthItem(index, text, width);
    extent_ = std::max(extent_, width);
    return index;
}

int CListBoxView::DeleteString(int index)
{
    if (index < 0 || index >= count())
        return -1;
    delete takeItem(index);
    RecomputeExtent();
    return count();
}

void CListBoxView::ResetContent()
{
    clear();
    extent_ = 0;
}

void CListBoxView::RecomputeExtent()
{
    int widest = 0;
    for (int i = 0; i < count(); ++i)
        widest = std::max(widest, item(i)->data(kWidthRole).toInt());
    extent_ = widest;
}
