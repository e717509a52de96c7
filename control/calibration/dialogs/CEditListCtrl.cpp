/*
 * Shows up to ten stored property rows in a five-column table and writes each cell edit straight
 * back into the row it came from. appendRow builds one item per column and keeps a pointer to the
 * caller's row at that position. onItemChanged maps an edited item back through that pointer and
 * sets the position's bit in the modified mask, which modifiedNames turns into names. filling_ is
 * raised around every change the code makes itself, so itemChanged signals from filling are not
 * taken as user edits.
 */
#include "control/calibration/dialogs/CEditListCtrl.h"

#include <QHeaderView>

#include <algorithm>

CEditListCtrl::CEditListCtrl(QWidget* parent)
    : QTableWidget(0, 5, parent)
{
    setHorizontalHeaderLabels({QStringLiteral("Property"), QStringLiteral("Element 1"), QStringLiteral("Element 2"),
                               QStringLiteral("Element 3"), QStringLiteral("Element 4")});
    verticalHeader()->hide();
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // A click on a value cell starts editing it, as a label edit would.
    setEditTriggers(QAbstractItemView::CurrentChanged | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setTextElideMode(Qt::ElideNone);
    connect(this, &QTableWidget::itemChanged, this, &CEditListCtrl::onItemChanged);
}

CEditListCtrl::~CEditListCtrl() = default;

void CEditListCtrl::clearRows()
{
    // Guarded like a fill, so no itemChanged raised while the rows are removed is counted as an
    // edit.
    filling_ = true;
    setRowCount(0);
    filling_ = false;
    rows_.fill(nullptr);
    count_ = 0;
}

bool CEditListCtrl::appendRow(QList<QByteArray>* row)
{
    // An empty row has no name to show, so it is refused like a null pointer or a full table.
    if (count_ >= kCapacity || !row || row->isEmpty())
        return false;
    filling_ = true;
    const int position = count_;
    insertRow(position);
    for (int column = 0; column < 5; ++column) {
        // Cells right of the row's last value get empty text.
        auto* item = new QTableWidgetItem(column < row->size() ? QString::fromLatin1(row->at(column)) : QString());
        Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        // Example: the row {"C0Coef", "1", "2"} makes columns 1 and 2 editable and 3 and 4
        // read-only, so every edit has an index in the row to land in.
        if (column >= 1 && column < row->size())
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        setItem(position, column, item);
    }
    // The row stays owned by the caller and must live as long as the table shows it.
    rows_[position] = row;
    ++count_;
    filling_ = false;
    fitColumns();
    return true;
}

void CEditListCtrl::onItemChanged(QTableWidgetItem* item)
{
    // While filling, setItem raises itemChanged for cells that were not edited.
    if (filling_ || !item)
        return;
    const int position = item->row();
    const int column = item->column();
    // Positions past the last shown row, or without a row pointer, have nowhere to write.
    if (position < 0 || position >= count_ || !rows_[position])
        return;
    QList<QByteArray>& row = *rows_[position];
    if (column < 1 || column >= row.size())
        return;
    row[column] = item->text().toLatin1();
    // One bit per position; the & 31 keeps the shift inside the 32-bit mask.
    mask_ |= 1u << (position & 31);
}

QList<QByteArray> CEditListCtrl::modifiedNames() const
{
    QList<QByteArray> names;
    // Only positions that are still shown and fit the mask are read; the name comes from column 0.
    for (int position = 0; position < count_ && position < 32; ++position)
        if (mask_ & (1u << position))
            names.append(item(position, 0)->text().toLatin1());
    return names;
}

void CEditListCtrl::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    // Runs after the base resize, so the viewport width it divides is the new one.
    fitColumns();
}

void CEditListCtrl::fitColumns()
{
    // A fifth of the width each, but never narrower than the column's widest
    // value: a cut "-4.52941E-..." hides the exponent the user compares with
    // the certificate. A table too narrow for its values scrolls instead.
    const int fifth = viewport()->width() / 5;
    for (int column = 0; column < 5; ++column)
        setColumnWidth(column, std::max(fifth, sizeHintForColumn(column)));
}
