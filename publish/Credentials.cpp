/*
 * Reads a broker user name and password, either from a file the caller names or from two
 * environment variables. loadCredentials chooses the source: a named file is the only source used,
 * and the variables are read only when no file is named. credentialsFromFile opens the file and
 * checks the opened handle with fstat: it must be a regular file, readable by its owner only, and
 * no larger than kMaxFile bytes. Only then are its bytes handed to parseCredentials, which splits
 * them into the two fields. Every failure gives an empty optional, with a sentence in `error` when
 * one is given.
 */
#include "publish/Credentials.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace kel::publish {

namespace {

// The upper bound on the file's size. It is checked against fstat and used again as the most bytes
// read.
constexpr qint64 kMaxFile = 4096;

// Strips every trailing '\n' and '\r', so a file saved with CRLF line ends gives the same fields
// as one saved with LF.
QByteArray withoutLineEnd(QByteArray line)
{
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    return line;
}

}  // namespace

std::optional<Credentials> parseCredentials(QByteArrayView content, QString* error)
{
    const QList<QByteArray> lines = content.toByteArray().split('\n');
    const QByteArray first = withoutLineEnd(lines.value(0));
    Credentials out;
    // Only the first colon splits: "alice:pa:ss" gives user "alice" and password "pa:ss". Any
    // lines after the first are then ignored.
    const qsizetype colon = first.indexOf(':');
    if (colon >= 0) {
        out.username = first.left(colon);
        out.password = first.mid(colon + 1);
    } else {
        // Without a colon, the second line is the password. A file with no second line gives an
        // empty password.
        out.username = first;
        out.password = withoutLineEnd(lines.value(1));
    }
    // Empty content ends here, and so does a first line such as ":secret".
    if (out.username.isEmpty()) {
        if (error)
            *error = QStringLiteral("the file names no user name (expected \"user:password\" or the user name "
                                    "and the password on two lines)");
        return std::nullopt;
    }
    if (out.username.contains('\0') || out.password.contains('\0')) {
        if (error)
            *error = QStringLiteral("the file contains a NUL character");
        return std::nullopt;
    }
    return out;
}

std::optional<Credentials> credentialsFromFile(const QString& path, QString* error)
{
    auto fail = [&](const QString& why) -> std::optional<Credentials> {
        if (error)
            *error = QStringLiteral("Cannot use the credentials file %1: %2.").arg(path, why);
        return std::nullopt;
    };
    const QFileInfo info(path);
    if (!info.exists())
        return fail(QStringLiteral("it does not exist"));
    // What is checked is the file that was opened, not the name again.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(file.errorString());
    struct stat st {};
    if (::fstat(file.handle(), &st) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("it is not a regular file"));
    // Only its owner may read it: any right for the group or others (a
    // mode of 640 as much as 644) is refused.
    if (st.st_mode & 077)
        return fail(QStringLiteral("its group or other users have rights to it (mode %1); make it private with "
                                   "chmod 600")
                        .arg(QString::number(st.st_mode & 0777, 8)));
    // The size comes from the same fstat, so a larger file is refused rather than read in part.
    if (st.st_size > kMaxFile)
        return fail(QStringLiteral("it is larger than %1 bytes").arg(kMaxFile));
    QString why;
    auto parsed = parseCredentials(file.read(kMaxFile), &why);
    if (!parsed)
        return fail(why);
    return parsed;
}

std::optional<Credentials> loadCredentials(const QString& file, const QProcessEnvironment& environment,
                                           QString* error)
{
    if (error)
        error->clear();
    // A named file wins even when the variables are set, and its error is the only one reported.
    if (!file.isEmpty())
        return credentialsFromFile(file, error);
    // An unset password variable reads as empty, so a user alone gives an empty password.
    const QString user = environment.value(QString::fromLatin1(kUsernameVariable));
    if (user.isEmpty()) {
        if (environment.contains(QString::fromLatin1(kPasswordVariable)) && error)
            *error = QStringLiteral("%1 is set but %2 is not: a password needs a user name.")
                         .arg(QString::fromLatin1(kPasswordVariable), QString::fromLatin1(kUsernameVariable));
        // With neither variable set this is the anonymous case: an empty optional, with the error
        // left cleared above.
        return std::nullopt;
    }
    return Credentials{user.toUtf8(), environment.value(QString::fromLatin1(kPasswordVariable)).toUtf8()};
}

}  // namespace kel::publish
