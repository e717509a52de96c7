#pragma once
// A broker's user name and password, from the environment or from a file the
// host names, never from a command line (which every user of the machine can
// read in the process list). The file is refused when others may read it.

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>

#include <optional>

namespace kel::publish {

struct Credentials {
    QByteArray username;
    QByteArray password;
};

constexpr const char* kUsernameVariable = "KEL_MQTT_USERNAME";
constexpr const char* kPasswordVariable = "KEL_MQTT_PASSWORD";

// The file holds `user:password` on its first line, or the user name on the
// first line and the password on the second. Empty optional and `error` when
// it cannot be used.
std::optional<Credentials> credentialsFromFile(const QString& path, QString* error);
// Parses what such a file holds.
std::optional<Credentials> parseCredentials(QByteArrayView content, QString* error);

// From `file` when one is named, otherwise from KEL_MQTT_USERNAME and
// KEL_MQTT_PASSWORD. No credentials (anonymous) is not an error: the result
// is then an empty optional with `error` left empty.
std::optional<Credentials> loadCredentials(const QString& file, const QProcessEnvironment& environment,
                                           QString* error);

}  // namespace kel::publish
