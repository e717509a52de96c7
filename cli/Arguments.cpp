/*
 * Converts command-line words between raw bytes and the Latin-1 text that QCommandLineParser works
 * on, so each byte becomes one character and comes back unchanged. CommandLine feeds the converted
 * words to the parser and returns values either as the original bytes or, for display, decoded in
 * the locale's encoding.
 */
#include "cli/Arguments.h"

namespace cli {
namespace {

// U+E000 lies outside Latin-1, so fromLatin1 never produces it from a byte; at the front of a word
// it can only be the mark fromBytes added.
constexpr QChar kNumberMark(0xe000);

}  // namespace

QList<QByteArray> argumentWords(int count, const char* const* words)
{
    QList<QByteArray> list;
    for (int i = 0; i < count; ++i)
        list.append(QByteArray(words[i]));
    return list;
}

QString fromBytes(const QByteArray& word)
{
    // "-1.5" and "-.5" get the mark; "-v" and a lone "-" do not, since the second byte must be a
    // digit or a dot.
    const bool negative = word.size() > 1 && word[0] == '-' && ((word[1] >= '0' && word[1] <= '9') || word[1] == '.');
    return negative ? kNumberMark + QString::fromLatin1(word) : QString::fromLatin1(word);
}

QByteArray toBytes(QString word)
{
    if (word.startsWith(kNumberMark))
        word.remove(0, 1);
    return word.toLatin1();
}

QString shown(const QString& word)
{
    // The mark is stripped first, so it never shows up in messages; the bytes are then decoded in
    // the locale's encoding.
    return QString::fromLocal8Bit(toBytes(word));
}

CommandLine::CommandLine()
{
    setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
}

bool CommandLine::parseWords(const QList<QByteArray>& words)
{
    // The parser takes the first word for the program's name.
    QStringList args{QString()};
    for (const QByteArray& w : words)
        args.append(fromBytes(w));
    return parse(args);
}

QByteArray CommandLine::bytes(const QCommandLineOption& option) const
{
    return toBytes(value(option));
}

QString CommandLine::text(const QCommandLineOption& option) const
{
    return shown(value(option));
}

QStringList CommandLine::texts(const QCommandLineOption& option) const
{
    QStringList list;
    for (const QString& v : values(option))
        list.append(shown(v));
    return list;
}

QList<QByteArray> CommandLine::positionalBytes() const
{
    QList<QByteArray> list;
    for (const QString& p : positionalArguments())
        list.append(toBytes(p));
    return list;
}

}  // namespace cli
