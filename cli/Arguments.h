#pragma once
// The command line's words as the bytes they came as. A file name, a sensor
// line or a site name need not be valid in the locale's encoding, so words go
// through QCommandLineParser as Latin-1, one character per byte, and come back
// with exactly the bytes they were given as; the user sees them decoded in the
// locale's encoding. Every program parses with CommandLine, so all of them
// take "-opt" as "--opt" and "--opt=VALUE" as "--opt VALUE".

#include <QByteArray>
#include <QCommandLineParser>
#include <QList>
#include <QString>

namespace cli {

// The `count` words from `words` on, each as its bytes.
QList<QByteArray> argumentWords(int count, const char* const* words);

// A word as the parser's text, and back. A negative number ("-1.5", a value)
// is no option: it is marked with a character no byte becomes, so the parser
// leaves it as a word, and toBytes takes the mark off again.
QString fromBytes(const QByteArray& word);
QByteArray toBytes(QString word);
// A word of the parser's as the user typed it, for messages.
QString shown(const QString& word);

class CommandLine : public QCommandLineParser {
public:
    CommandLine();

    // Parses the words after the program's name; false with errorText() set.
    bool parseWords(const QList<QByteArray>& words);

    QByteArray bytes(const QCommandLineOption& option) const;
    // The value as the user typed it, for numbers and messages.
    QString text(const QCommandLineOption& option) const;
    QStringList texts(const QCommandLineOption& option) const;
    QList<QByteArray> positionalBytes() const;
};

}  // namespace cli
