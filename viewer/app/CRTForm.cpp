#include "viewer/app/CRTForm.h"

#include "viewer/app/CPlotSlider.h"
#include "viewer/app/FixedText.h"
#include "viewer/app/ViewerIds.h"
#include "viewer/chart/CRealTimeGraph.h"

#include <QHeaderView>

#include <algorithm>
#include <QTableWidget>

using viewer::ObjectName;

namespace {

const char* const kHeaders[CRTForm::kColumns] = {"",      "Color", "Name",    "Range",
                                                 "Unit", "Value", "Minimum", "Maximum"};

// The slider's place before the first layout: the form's resource puts it 5
// dialog units down.
constexpr int kSliderTop = 8;

}  // namespace

CRTForm::CRTForm(QWidget* parent)
    : QWidget(parent),
      slider_(new CPlotSlider(CPlotSlider::HistoryRole, this)),
      grid_(new QTableWidget(4, kColumns, this))
{
    setObjectName(QLatin1String(ObjectName::kReadingsForm));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(1, 1);
    grid_->setObjectName(QLatin1String(ObjectName::kReadingsGrid));
    // The grid's own first row and column are the fixed ones: Qt's headers stay hidden.
    grid_->horizontalHeader()->hide();
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    // Columns and rows are sized to the form (the last row may lose a few
    // pixels at the bottom); scroll bars would only take room from them.
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    slider_->setReleaseHandler([this](int position) { emit historyPageChosen(position, slider_->maximum()); });
    slider_->setGeometry(15, kSliderTop, 60, slider_->sizeHint().height());
}

CRTForm::~CRTForm() = default;

void CRTForm::SetCell(int row, int column, const QString& text)
{
    QTableWidgetItem* item = grid_->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignCenter);
        item->setFlags(Qt::ItemIsEnabled);
        if (row == 0 || column == 0)
            item->setBackground(palette().button());
        grid_->setItem(row, column, item);
    }
    item->setText(text);
}

void CRTForm::OnInitialUpdate()
{
    slider_->setRange(0, 1);
    slider_->setValue(1);
    slider_->setPageStep(1);
    slider_->setEnabled(false);
    ready_ = true;
    LayoutForm();
    for (int column = 0; column < grid_->columnCount(); ++column)
        SetCell(0, column, QString::fromUtf8(kHeaders[column]));
    Rebuild();
}

void CRTForm::Rebuild()
{
    const int n = chart_ ? chart_->GetCurveCount() : 0;
    grid_->setRowCount(n + 1);
    for (int r = 1; r <= n; ++r) {
        const CurveRecord& c = *chart_->GetCurve(r - 1);
        SetCell(r, 0, QString::number(r));
        SetCell(r, 1, QString());
        grid_->item(r, 1)->setBackground(toQColor(c.colour));
        SetCell(r, 2, c.name);
        SetCell(r, 3, c.rangeText);
        SetCell(r, 4, c.unit);
        if (!grid_->item(r, kValueColumn))
            SetCell(r, kValueColumn, QString());
        SetCell(r, 6, viewer::fixedText(c.axisMin, 0));
        SetCell(r, 7, viewer::fixedText(c.axisMax, 0));
    }
    // New rows get the height the layout gives every row.
    LayoutForm();
}

void CRTForm::SetValueText(int row, const QString& text)
{
    if (row < 1 || row >= grid_->rowCount())
        return;
    SetCell(row, kValueColumn, text);
}

void CRTForm::SetHistoryRange(int minimum, int maximum, int pageSize, bool enable)
{
    slider_->setRange(minimum, maximum);
    slider_->setPageStep(pageSize);
    slider_->stepRight();
    slider_->setEnabled(enable);
}

void CRTForm::LayoutForm()
{
    if (!ready_)
        return;
    const QRect client = rect();
    QRect plot;
    if (chart_ && !chart_->NotReady)
        plot = chart_->PlotRect().toQRect();
    const int sliderHeight = slider_->height();
    QRect s(0, slider_->y(), 0, sliderHeight);
    if (plot.width() < 1) {
        s.setLeft(client.left());
        s.setRight(client.right());
    } else {
        // Ten pixels past each end of the plot, so the slider's handle centre
        // runs along the plot's width.
        s.setLeft(plot.left() - 10);
        s.setWidth(plot.width() + 20);
    }
    slider_->setGeometry(s);

    const QRect gridRect(client.left(), s.top() + sliderHeight, client.width(),
                         client.height() - (s.top() + sliderHeight));
    const int w = client.width() - 105;
    grid_->setColumnWidth(0, 450 / kTwipsPerPixel);
    grid_->setColumnWidth(1, 1050 / kTwipsPerPixel);
    for (int column = 2; column < kColumns; ++column)
        grid_->setColumnWidth(column, w / 6 > 0 ? w / 6 : 0);
    // The rows share the table's inside (its frame excluded), at least four
    // shares whatever the row count, so the last row is never cut off.
    const int inside = gridRect.height() - 2 * grid_->frameWidth();
    const int rowHeight = inside / std::max(4, grid_->rowCount());
    for (int row = 0; row < grid_->rowCount(); ++row)
        grid_->setRowHeight(row, rowHeight > 0 ? rowHeight : 0);
    grid_->setGeometry(gridRect);
}

void CRTForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutForm();
}

