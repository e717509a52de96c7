/*
 * Takes a chart time window as minutes and seconds and refuses it unless both fields hold whole
 * numbers, the total is at least kMinimumSeconds and the window, counted in sampling intervals,
 * fits in kMaxWindowIntervals. accept() checks the raw text against a pattern first, then reads it
 * through AtoiText and GetSeconds, and WindowIntervals counts the intervals from the total and the
 * interval given by SetInterval. SetInterval must therefore be called before the dialog runs, or
 * the 2-second default applies. Each refusal goes through refuse(), which leaves the dialog open.
 */
#include "viewer/app/CGraphRangeDlg.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

#include "control/interface/HelpFile.h"
#include "control/link/LineProtocol.h"

#include <climits>

CGraphRangeDlg::CGraphRangeDlg(QWidget* parent)
    : QDialog(parent), minutes_(new QLineEdit(QStringLiteral("2"), this)),
      seconds_(new QLineEdit(QStringLiteral("0"), this))
{
    setWindowTitle(QStringLiteral("Graph Time Range"));
    minutes_->setObjectName(QStringLiteral("1012"));
    seconds_->setObjectName(QStringLiteral("1013"));

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    ok->setObjectName(QStringLiteral("1"));
    cancel->setObjectName(QStringLiteral("2"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &CGraphRangeDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CGraphRangeDlg::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Set the range of the time scale in minutes and seconds:"), this),
                    0, 0, 1, 4);
    grid->addWidget(new QLabel(QStringLiteral("Minutes"), this), 1, 0);
    grid->addWidget(minutes_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Seconds"), this), 1, 2);
    grid->addWidget(seconds_, 1, 3);
    grid->addWidget(buttons, 2, 0, 1, 4);
    kel::help::bindF1(this);
}

CGraphRangeDlg::~CGraphRangeDlg() = default;

int CGraphRangeDlg::AtoiText(const QString& text)
{
    // UTF-8: a character beyond ASCII is never a blank, a sign or a digit,
    // so it ends the number as it would in the typed text.
    return kel::atoiText(text.toUtf8());
}

int CGraphRangeDlg::GetSeconds() const
{
    // 64-bit so that huge typed minutes cannot overflow; saturated to int.
    const long long total = (long long)AtoiText(minutes_->text()) * 60 + AtoiText(seconds_->text());
    // Example: 40,000,000 minutes make 2,400,000,000 seconds, which exceeds INT_MAX and is
    // returned as INT_MAX. That value is then refused as too long, not wrapped into a small or
    // negative total.
    return total > INT_MAX ? INT_MAX : total < INT_MIN ? INT_MIN : int(total);
}

int CGraphRangeDlg::WindowIntervals(int seconds, int interval)
{
    // Examples: 3600 s at interval 5 gives 720; at interval 0 it gives 1800. 20 s at interval 2
    // gives 10, which is raised to 15. The zero test also keeps the division away from zero.
    int p = interval != 0 ? seconds / interval : seconds / 2;
    if (p < 15)
        p = 15;
    return p;
}

void CGraphRangeDlg::accept()
{
    // The pattern guarantees that AtoiText consumes the whole field. An empty field, letters or
    // "1.5" fail here, before any number is read.
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?[0-9]+\\s*$"));
    for (QLineEdit* field : {minutes_, seconds_}) {
        if (!whole.match(field->text()).hasMatch())
            return refuse(QStringLiteral("Please enter a number."), field);
    }
    const int total = GetSeconds();
    // The test is strict, so exactly 30 seconds passes. A negative total such as "-1" minutes and
    // "0" seconds stops here.
    if (total < kMinimumSeconds)
        return refuse(QStringLiteral("The graph time range must be greater than 30 seconds"), minutes_);
    // At interval 0 (counted as 2 s), 172,800 s give 86,400 intervals and pass, while 172,802 s
    // give 86,401 and are refused.
    if (WindowIntervals(total, interval_) > kMaxWindowIntervals)
        return refuse(QStringLiteral("The graph time range is too long: the chart holds at most %1 "
                                     "sampling intervals in its window.")
                          .arg(kMaxWindowIntervals),
                      minutes_);
    QDialog::accept();
}

void CGraphRangeDlg::refuse(const QString& text, QLineEdit* field)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("KelView"), text, QMessageBox::Ok, this);
    box.setObjectName(QStringLiteral("rangeRefused"));
    box.exec();
    // The message box is modal, so focus returns only after it closes. The whole offending field
    // is then selected for retyping.
    field->setFocus();
    field->selectAll();
}
