/*
 * The dialog's OK path: accept() checks each field's text with fieldProblem(), sums them with
 * totalSeconds() and refuses a total above kMaxSeconds. Only a passing OK stores the three texts
 * and the total, so hours(), minutes(), seconds() and interval() keep their previous values after
 * a refusal or Cancel. showInterval() fills the boxes from a number before the dialog is shown.
 */
#include "control/link/CIntervalDlg.h"

#include "control/link/LineProtocol.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>
#include <tuple>

CIntervalDlg::CIntervalDlg(QWidget* parent)
    : QDialog(parent),
      hoursBox_(new QComboBox(this)),
      minutesBox_(new QComboBox(this)),
      secondsBox_(new QComboBox(this))
{
    setWindowTitle(QStringLiteral("Sampling Interval Setting"));

    hoursBox_->setObjectName(QStringLiteral("245"));
    minutesBox_->setObjectName(QStringLiteral("246"));
    secondsBox_->setObjectName(QStringLiteral("247"));
    // Hours stay a fixed, non-editable list of 0 to 4, since 4 is the most whole hours below the
    // limit; minutes and seconds can also be typed.
    for (int h = 0; h <= 4; ++h)
        hoursBox_->addItem(QString::number(h));
    for (QComboBox* box : {minutesBox_, secondsBox_}) {
        box->setEditable(true);
        // NoInsert keeps a typed value out of the list; it is only read back as currentText().
        box->setInsertPolicy(QComboBox::NoInsert);
        for (int v = 0; v < 60; ++v)
            box->addItem(QString::number(v));
    }
    for (QComboBox* box : {hoursBox_, minutesBox_, secondsBox_})
        box->setCurrentIndex(0);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("2"));
    connect(buttons, &QDialogButtonBox::accepted, this, &CIntervalDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CIntervalDlg::reject);

    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel(QStringLiteral("Enter sampling Interval"), this), 0, 0, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Hours"), this), 1, 0);
    grid->addWidget(new QLabel(QStringLiteral("Minutes"), this), 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Seconds"), this), 1, 2);
    grid->addWidget(hoursBox_, 2, 0);
    grid->addWidget(minutesBox_, 2, 1);
    grid->addWidget(secondsBox_, 2, 2);
    grid->addWidget(buttons, 3, 0, 1, 3);
}

CIntervalDlg::~CIntervalDlg() = default;

qint64 CIntervalDlg::totalSeconds(const QString& hours, const QString& minutes,
                                  const QString& seconds)
{
    // 64-bit, so that huge typed numbers cannot overflow the sum.
    return qint64(kel::atoiText(hours.toLatin1())) * 3600
        + qint64(kel::atoiText(minutes.toLatin1())) * 60
        + qint64(kel::atoiText(seconds.toLatin1()));
}

void CIntervalDlg::showInterval(int seconds)
{
    // Splits the clamped value into whole hours, minutes and seconds. For example, 3725 gives 1 h,
    // 125 / 60 = 2 min and 125 % 60 = 5 s, and 15300 gives 4, 15, 0. Clamping keeps the hours
    // index inside the 0 to 4 list.
    seconds = std::clamp(seconds, 0, kMaxSeconds);
    hoursBox_->setCurrentIndex(seconds / 3600);
    minutesBox_->setCurrentText(QString::number(seconds % 3600 / 60));
    secondsBox_->setCurrentText(QString::number(seconds % 60));
}

QString CIntervalDlg::fieldProblem(const QString& field, const QString& text)
{
    const QString t = text.trimmed();
    // Leading and trailing blanks are allowed, but a sign, a decimal point or a tenth digit is
    // not. So "-5" and "1.5" are refused, while " 7 " passes.
    const bool digits = !t.isEmpty() && t.size() <= 9
        && std::all_of(t.begin(), t.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    if (digits)
        return {};
    return QStringLiteral("%1: please enter a whole number of 0 or more (\"%2\" is not one).").arg(field, text);
}

void CIntervalDlg::accept()
{
    const QString h = hoursBox_->currentText();
    const QString m = minutesBox_->currentText();
    const QString s = secondsBox_->currentText();
    // Fields are checked in the order hours, minutes, seconds, and only the first bad one is
    // reported and focused.
    for (const auto& [field, text, box] : {std::tuple{QStringLiteral("Hours"), h, hoursBox_},
                                           std::tuple{QStringLiteral("Minutes"), m, minutesBox_},
                                           std::tuple{QStringLiteral("Seconds"), s, secondsBox_}}) {
        const QString problem = fieldProblem(field, text);
        if (problem.isEmpty())
            continue;
        QMessageBox message(QMessageBox::Warning, windowTitle(), problem, QMessageBox::Ok, this);
        message.setObjectName(QStringLiteral("intervalFieldRefused"));
        message.exec();
        box->setFocus();  // the typed text stays for correction
        return;
    }
    const qint64 total = totalSeconds(h, m, s);
    // 4 h 15 min 0 s (15300) passes and 4 h 15 min 1 s (15301) is refused. Because of this bound,
    // the qint16 cast below cannot wrap.
    if (total > kMaxSeconds) {
        QMessageBox box(QMessageBox::Warning, QString(),
                        QStringLiteral("The total samplings interval must be less than 4 hours "
                                       "and 15 minutes (255 minutes)"),
                        QMessageBox::Ok, this);
        box.exec();
        return;
    }
    // The texts are kept exactly as shown or typed, untrimmed.
    hours_ = h;
    minutes_ = m;
    seconds_ = s;
    interval_ = qint16(total);
    QDialog::accept();
}
