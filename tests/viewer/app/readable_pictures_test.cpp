// Every picture can be read: the plot view on screen and on paper (a PDF in
// portrait and landscape, and an image drawn as a page), checked from the
// rectangles of the texts the chart itself drew: none covers another and none
// leaves the picture. Also the readings table at the window's first size.

#include "ViewerTestSupport.h"

#include "viewer/app/CKelViewView.h"
#include "viewer/app/CRTForm.h"

#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QTableWidget>

using namespace kel::test;

namespace {

// Empty when every text lies inside `page` and no two overlap; otherwise
// what is wrong, naming the texts.
QString unreadable(const std::vector<DrawnText>& texts, const QRect& page)
{
    QStringList faults;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!page.contains(texts[i].rect))
            faults << QStringLiteral("\"%1\" leaves the page").arg(texts[i].text);
        for (std::size_t j = i + 1; j < texts.size(); ++j)
            if (texts[i].rect.intersects(texts[j].rect))
                faults << QStringLiteral("\"%1\" over \"%2\"").arg(texts[i].text, texts[j].text);
    }
    return faults.join(QStringLiteral("; "));
}

class Pictures : public ViewerFixture {
protected:
    // The chart as the screen shows it, into an image of the view's size.
    std::vector<DrawnText> Screen()
    {
        CKelViewView* view = frame_->PlotView();
        std::vector<DrawnText> texts;
        QImage image(view->size(), QImage::Format_RGB32);
        view->Chart().SetTextLog(&texts);
        {
            QPainter p(&image);
            view->DrawChart(p, view->rect(), false);
        }
        view->Chart().SetTextLog(nullptr);
        return texts;
    }
    // The chart printed into a PDF page; `page` gets the page's rectangle.
    std::vector<DrawnText> Printed(QPageLayout::Orientation orientation, QRect* page)
    {
        QPrinter printer(QPrinter::ScreenResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(dir_.filePath("page.pdf"));
        printer.setPageOrientation(orientation);
        *page = QRect(0, 0, printer.width(), printer.height());
        std::vector<DrawnText> texts;
        frame_->PlotView()->Chart().SetTextLog(&texts);
        frame_->PlotView()->PrintChart(&printer);
        frame_->PlotView()->Chart().SetTextLog(nullptr);
        return texts;
    }
    // Readings until the window is full and the clock shows hours.
    void LongRun()
    {
        CKelViewView* view = frame_->PlotView();
        view->Chart().ElapsedSeconds = 10 * 3600 + 59 * 60 + 50;
        for (int i = 0; i < 70; ++i)
            view->NewReading(250.0f - i, 95.0f, 20.0f);
    }
};

}  // namespace

TEST_F(Pictures, TheScreenShowsEveryTextApartAtAnySizeAndInEveryUnit)
{
    StartViewer(0);
    CKelViewView* view = frame_->PlotView();
    CRealTimeGraph& chart = view->Chart();
    // The default scales read 500, 300 and 30 at the top: three columns
    // that do not touch, inside the view.
    std::vector<DrawnText> texts = Screen();
    EXPECT_EQ(unreadable(texts, view->rect()).toStdString(), "");
    ASSERT_EQ(chart.ScaleColumnLefts().size(), 3u);

    // Labels with decimals in mg/l, a run of hours on the clock, a small
    // window and a wide one.
    chart.GetCurve(0)->unit = QStringLiteral("mg/l");
    chart.GetCurve(0)->axisMin = 0.0;
    chart.GetCurve(0)->axisMax = 14.427;
    chart.GetCurve(2)->axisMin = -2.5;
    chart.GetCurve(2)->axisMax = 37.5;
    LongRun();
    for (const QSize size : {frame_->PlotView()->size(), QSize(640, 300), QSize(1920, 500), QSize(420, 260)}) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(size.width()).arg(size.height()).toStdString());
        view->resize(size);
        view->RelayoutAndRepaint();
        texts = Screen();
        EXPECT_EQ(unreadable(texts, view->rect()).toStdString(), "");
        // The scales' columns are at least 30 pixels apart.
        const std::vector<int>& lefts = chart.ScaleColumnLefts();
        for (std::size_t j = 1; j < lefts.size(); ++j)
            EXPECT_GE(lefts[j] - lefts[j - 1], 30);
    }
}

TEST_F(Pictures, APrintedPageShowsEveryTextApartInPortraitAndLandscape)
{
    StartViewer(0);
    LongRun();
    for (const auto orientation : {QPageLayout::Portrait, QPageLayout::Landscape}) {
        SCOPED_TRACE(orientation == QPageLayout::Portrait ? "portrait" : "landscape");
        QRect page;
        const std::vector<DrawnText> texts = Printed(orientation, &page);
        ASSERT_GT(texts.size(), 30u);
        EXPECT_EQ(unreadable(texts, page).toStdString(), "");
        bool cursor = false, lapse = false;
        for (const DrawnText& t : texts) {
            cursor |= t.text.startsWith(QLatin1String("Cursor time ("));
            lapse |= t.text.startsWith(QLatin1String("Total lapse time ("));
        }
        EXPECT_TRUE(cursor && lapse);
    }

    // Drawn as a page into an image of a narrow page, too.
    CKelViewView* view = frame_->PlotView();
    QImage image(600, 900, QImage::Format_RGB32);
    std::vector<DrawnText> texts;
    view->Chart().SetTextLog(&texts);
    {
        QPainter p(&image);
        view->DrawChart(p, image.rect(), true);
    }
    view->Chart().SetTextLog(nullptr);
    EXPECT_EQ(unreadable(texts, image.rect()).toStdString(), "");
}

TEST_F(Pictures, TheReadingsTableShowsItsLastRowWhole)
{
    StartViewer(0);
    QTableWidget* grid = frame_->Form()->Grid();
    for (const int height : {frame_->Form()->height(), 162, 240}) {
        SCOPED_TRACE(height);
        frame_->Form()->resize(frame_->Form()->width(), height);
        QApplication::processEvents();
        const int last = grid->rowCount() - 1;
        const int bottom = grid->rowViewportPosition(last) + grid->rowHeight(last);
        EXPECT_LE(bottom, grid->viewport()->height());
        EXPECT_GT(grid->rowHeight(last), grid->fontMetrics().height());
    }
}
