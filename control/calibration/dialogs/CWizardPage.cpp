/*
 * The shared base of the wizard pages. The constructor builds a white page with a bold heading
 * above the body layout. send() routes each line through the wizard's ReplyWatch, tagged with the
 * page title, or straight to the link when there is no watch. readNumber() parses a field and
 * reports problems in a warning box.
 */
#include "control/calibration/dialogs/CWizardPage.h"

#include "control/calibration/NumberText.h"
#include "control/calibration/dialogs/CWizard.h"
#include "control/link/CSensorLink.h"
#include "control/link/ReplyWatch.h"

#include <QFont>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QThread>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

CWizardPage::CWizardPage(const QString& caption, const QString& title, QWidget* parent)
    : QWizardPage(parent),
      caption_(caption),
      title_(title),
      body_(new QVBoxLayout)
{
    // Window, Base and Button all turn white with black text, so labels, fields and buttons share
    // one background.
    QPalette white = palette();
    for (auto role : {QPalette::Window, QPalette::Base, QPalette::Button})
        white.setColor(role, Qt::white);
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        white.setColor(role, Qt::black);
    setPalette(white);
    setAutoFillBackground(true);

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(16);
    font.setWeight(QFont::Bold);
    heading->setFont(font);
    heading->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(body_, 1);
}

CWizardPage::~CWizardPage() = default;

CWizard* CWizardPage::wizard() const
{
    return qobject_cast<CWizard*>(QWizardPage::wizard());
}

void CWizardPage::send(const QByteArray& line)
{
    // The title is the step name the watch files the outcome under; forgetOutcomes() clears that
    // same name.
    if (CWizard* w = wizard(); w && w->replyWatch())
        w->replyWatch()->send(line, title_);
    else if (link_)
        link_->send(line);
}

void CWizardPage::send(const QList<QByteArray>& lines, int pauseMs)
{
    // With lines a, b, c and pauseMs 200, the order is a, wait 200, b, wait 200, c; there is no
    // wait before a or after c.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0 && pauseMs > 0)
            pause(pauseMs);
        send(lines[i]);
    }
}

void CWizardPage::forgetOutcomes()
{
    if (CWizard* w = wizard(); w && w->replyWatch())
        w->replyWatch()->forgetStep(title_);
}

void CWizardPage::pause(int ms)
{
    QThread::msleep(ms);
}

bool CWizardPage::readNumber(const QString& text, float* value)
{
    const std::optional<double> number = kel::parseNumberField(text.toLatin1());
    // Values beyond float range are also rejected, so the float conversion below cannot overflow;
    // for example, 1e39 gives the message.
    if (!number || std::abs(*number) > double(std::numeric_limits<float>::max())) {
        QMessageBox box(QMessageBox::Warning, caption_, QStringLiteral("Please enter a number."),
                        QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("notANumber"));
        box.exec();
        return false;
    }
    *value = float(*number);
    return true;
}

bool CWizardPage::readNumber(const QString& text, float* value, double low, double high, const QString& outside)
{
    float number = 0;
    if (!readNumber(text, &number))
        return false;
    // As a negated conjunction, a NaN, which fails both comparisons, counts as out of range.
    if (!(number >= low && number <= high)) {
        QMessageBox box(QMessageBox::Warning, caption_, outside, QMessageBox::Ok, this);
        box.setObjectName(QStringLiteral("outOfRange"));
        box.exec();
        return false;
    }
    *value = number;
    return true;
}

QLabel* pageText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}
