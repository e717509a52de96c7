#pragma once
// The coefficient table of the wizard's foil page: one list position per
// shown property row, the name in column 0 and its values in columns 1 to 4,
// edited in place. Each position points at the stored row it shows, so an
// edit lands in that row; the modified-row mask remembers which positions
// were edited for as long as the table lives (emptying the table keeps it).
//
// Only cells that hold one of the row's values can be edited: column 0 is the
// name, and a cell right of a row's last value has no element to receive it.

#include <QByteArray>
#include <QList>
#include <QTableWidget>

#include <array>

class CEditListCtrl : public QTableWidget {
    Q_OBJECT
public:
    static constexpr int kCapacity = 10;

    explicit CEditListCtrl(QWidget* parent = nullptr);
    ~CEditListCtrl() override;

    // Deletes every item and row pointer; the mask stays.
    void clearRows();
    // Appends `row` (name, values) as the new last item; false when full.
    // The table keeps the pointer and writes edits through it.
    bool appendRow(QList<QByteArray>* row);
    int rowCountShown() const { return count_; }

    quint32 modifiedMask() const { return mask_; }
    // The names of the items whose mask bit is set, in list order.
    QList<QByteArray> modifiedNames() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitColumns();
    void onItemChanged(QTableWidgetItem* item);

    std::array<QList<QByteArray>*, kCapacity> rows_{};
    int count_ = 0;
    quint32 mask_ = 0;
    bool filling_ = false;
};
