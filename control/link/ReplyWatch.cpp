#include "control/link/ReplyWatch.h"

#include "control/link/CSensorLink.h"
#include "control/link/LineProtocol.h"

#include <QEventLoop>

ReplyWatch::ReplyWatch(CSensorLink* link, QObject* parent)
    : QObject(parent), link_(link)
{
    tick_.setInterval(100);
    connect(&tick_, &QTimer::timeout, this, &ReplyWatch::onTick);
    if (link_) {
        connect(link_, &CSensorLink::stringSent, this, &ReplyWatch::onStringSent);
        connect(link_, &CSensorLink::packetReceived, this, &ReplyWatch::onPacket);
    }
}

ReplyWatch::~ReplyWatch() = default;

void ReplyWatch::setReplyTimeouts(int replyMs, int slowReplyMs)
{
    replyMs_ = replyMs;
    slowReplyMs_ = slowReplyMs;
}

int ReplyWatch::timeoutFor(const QByteArray& line) const
{
    return line.startsWith("Do_") ? slowReplyMs_ : replyMs_;
}

void ReplyWatch::expect(const QByteArray& line, const QString& step)
{
    Sent sent{line, step, true, {}};
    sent.since.start();
    expected_.push_back(sent);
    ++ours_;
    tick_.start();
}

bool ReplyWatch::send(const QByteArray& line, const QString& step)
{
    // The link fires stringSent from inside send() when the port takes the
    // line at once, so the line must be expected before it goes.
    expect(line, step);
    if (link_ && link_->send(line))
        return true;
    // Nothing went out: forget it again (it is the last one expected).
    if (!expected_.empty() && expected_.back().line == line && expected_.back().step == step) {
        expected_.pop_back();
        --ours_;
    }
    report({line, step, Outcome::NotSent, {}});
    if (ours_ == 0)
        emit settled();
    return false;
}

void ReplyWatch::onStringSent()
{
    QByteArray text = link_->lastSent();
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    Sent sent{text, {}, false, {}};
    if (!expected_.empty() && expected_.front().line == text) {
        sent.step = expected_.front().step;
        sent.ours = true;
        expected_.pop_front();
    }
    sent.since.start();
    queue_.push_back(sent);
    tick_.start();
}

void ReplyWatch::onPacket(int index, const QByteArray& text)
{
    if (queue_.empty())
        return;  // an answer to nothing we saw go out
    if (index >= kel::kFirstPropertyTrigger)
        resyncOn(text.left(text.indexOf('\t')));
    if (index == kel::kPromptTrigger)
        finish(Outcome::Accepted);
    else if (index == kel::kSyntaxErrorTrigger || index == kel::kTimeoutTrigger)
        finish(Outcome::Refused, text.trimmed());
}

void ReplyWatch::resyncOn(const QByteArray& property)
{
    // A sensor asleep between samples misses lines (the contact procedure
    // asks "Get_Interval" again and again for that reason). A property's
    // values answer the latest "Get_" of it; the lines before that one were
    // not heard, so their answers are not waited for.
    const QByteArray get = "Get_" + property;
    qsizetype answered = -1;
    for (qsizetype i = 0; i < qsizetype(queue_.size()); ++i)
        if (queue_[size_t(i)].line.compare(get, Qt::CaseInsensitive) == 0)
            answered = i;
    for (qsizetype i = 0; i < answered; ++i)
        finish(Outcome::Unanswered);
}

void ReplyWatch::finish(Outcome outcome, const QByteArray& reply)
{
    const Sent sent = queue_.front();
    queue_.pop_front();
    if (!sent.ours)
        return;
    --ours_;
    report({sent.line, sent.step, outcome, reply});
    if (ours_ == 0)
        emit settled();
}

void ReplyWatch::onTick()
{
    // A line without an answer in time is given up, so later answers pair
    // with later lines.
    while (!queue_.empty() && queue_.front().since.elapsed() > timeoutFor(queue_.front().line))
        finish(Outcome::Unanswered);
    while (!expected_.empty() && expected_.front().since.elapsed() > replyMs_) {
        const Sent lost = expected_.front();
        expected_.pop_front();
        --ours_;
        report({lost.line, lost.step, Outcome::Unanswered, {}});
        if (ours_ == 0)
            emit settled();
    }
    if (queue_.empty() && expected_.empty())
        tick_.stop();
}

void ReplyWatch::report(const Result& result)
{
    results_.append(result);
    emit resultReady(result);
}

int ReplyWatch::pending() const
{
    return ours_;
}

const ReplyWatch::Result* ReplyWatch::firstFailure() const
{
    for (const Result& r : results_)
        if (r.outcome != Outcome::Accepted)
            return &r;
    return nullptr;
}

void ReplyWatch::clear()
{
    results_.clear();
}

void ReplyWatch::forgetStep(const QString& step)
{
    results_.removeIf([&step](const Result& r) { return r.step == step; });
}

void ReplyWatch::waitForAnswers()
{
    if (ours_ == 0)
        return;
    QEventLoop loop;
    connect(this, &ReplyWatch::settled, &loop, &QEventLoop::quit);
    loop.exec();
}

QString ReplyWatch::describe(const Result& result)
{
    const QString line = QString::fromLatin1(result.line);
    switch (result.outcome) {
    case Outcome::Accepted:
        return QStringLiteral("The sensor took \"%1\".").arg(line);
    case Outcome::Refused:
        return QStringLiteral("The sensor refused \"%1\" (%2).")
            .arg(line, QString::fromLatin1(result.reply.isEmpty() ? QByteArray("SYNTAX ERROR") : result.reply));
    case Outcome::Unanswered:
        return QStringLiteral("The sensor did not answer \"%1\".").arg(line);
    case Outcome::NotSent:
        return QStringLiteral("\"%1\" was not sent: no port is open.").arg(line);
    }
    return {};
}
