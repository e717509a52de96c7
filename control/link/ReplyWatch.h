#pragma once
// What became of the lines a dialog sent: the sensor answers every command
// line in order, with the prompt "#" when it took it, or with a syntax-error
// or time-out line when it did not. The watch follows every line the link
// sends (also those of the contact procedure, so their answers are not taken
// for someone else's) and pairs the answers with them in order. A line that
// has had no answer for a while counts as unanswered.
//
// Only lines sent through the watch are reported; each carries the step that
// sent it, so a dialog can name what failed.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <deque>

class CSensorLink;

class ReplyWatch : public QObject {
    Q_OBJECT
public:
    enum class Outcome { Accepted, Refused, Unanswered, NotSent };

    struct Result {
        QByteArray line;   // without its line end
        QString step;      // what the sender called the step
        Outcome outcome = Outcome::Accepted;
        QByteArray reply;  // the refusal line as received (display form), if any
    };

    // A line gets this long for its answer; a Do_ command, which has the
    // sensor measure first, gets kSlowReplyMs.
    static constexpr int kReplyMs = 5000;
    static constexpr int kSlowReplyMs = 30000;

    explicit ReplyWatch(CSensorLink* link, QObject* parent = nullptr);
    ~ReplyWatch() override;

    // Tests shorten the waits; the product keeps the defaults.
    void setReplyTimeouts(int replyMs, int slowReplyMs);

    // Sends one line through the link as part of `step`; false (and a NotSent
    // result) when there is no open port.
    bool send(const QByteArray& line, const QString& step = {});

    // Takes the next line the link sends that equals `line` as one of this
    // watch's, for lines another part of the program sends on its behalf.
    void expect(const QByteArray& line, const QString& step = {});

    // Lines of this watch still waiting for their answer.
    int pending() const;
    // Every result of this watch so far, in the order the lines were sent
    // (a line still waiting has none yet).
    const QList<Result>& results() const { return results_; }
    // The first result that is not Accepted, or nullptr.
    const Result* firstFailure() const;
    void clear();
    // Forgets the results of `step` (it is about to be done again).
    void forgetStep(const QString& step);

    // Waits, serving events, until no line of this watch waits any more.
    void waitForAnswers();

    // A sentence for the user about a failed result, naming the line.
    static QString describe(const Result& result);

signals:
    // A line of this watch got its outcome.
    void resultReady(const ReplyWatch::Result& result);
    // The last waiting line of this watch got its outcome.
    void settled();

private:
    struct Sent {
        QByteArray line;
        QString step;
        bool ours = false;
        QElapsedTimer since;
    };

    void onStringSent();
    void onPacket(int index, const QByteArray& text);
    void onTick();
    void resyncOn(const QByteArray& property);
    void finish(Outcome outcome, const QByteArray& reply = {});
    void report(const Result& result);
    int timeoutFor(const QByteArray& line) const;

    CSensorLink* link_;
    std::deque<Sent> queue_;     // every line the link sent, oldest first
    std::deque<Sent> expected_;  // ours, handed to the link but not yet on the wire
    QList<Result> results_;
    int ours_ = 0;  // ours in expected_ and queue_
    int replyMs_ = kReplyMs;
    int slowReplyMs_ = kSlowReplyMs;
    QTimer tick_;
};
