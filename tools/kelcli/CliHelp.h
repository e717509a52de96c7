#pragma once
// kelcli's help texts and the names of its commands, from the command table
// (CommandTable.h).

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

namespace kelcli {

// The help text of kelcli (empty topic) or of one command; empty for a topic
// that is not a command.
QByteArray helpText(const QByteArray& topic = {});
// "kelcli 1.2.3".
QByteArray versionText();

// Whether `name` is one of kelcli's commands, and all their names.
bool isCommand(QByteArrayView name);
QStringList commandNames();

// The closest of `candidates` to a mistyped word, or empty when none is close.
QString closestMatch(const QString& word, const QStringList& candidates);

}  // namespace kelcli
