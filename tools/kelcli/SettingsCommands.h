#pragma once
// The words of kelcli's settings commands (get, set, backup, restore); the
// commands themselves run in CliHost (SettingsCommands.cpp).

#include "tools/kelcli/CommandTable.h"

namespace kelcli {

// get NAME|all
QString readGetWords(const CommandWords& words, Options& o);
// set NAME VALUE...: the name as the catalogue spells it, one field per value.
QString readSetWords(const CommandWords& words, Options& o);
// backup FILE, restore FILE
QString readSettingsFile(const CommandWords& words, Options& o);

}  // namespace kelcli
