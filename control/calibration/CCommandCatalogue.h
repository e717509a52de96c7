#pragma once
// The sensor's 5 commands (run as "Do_" + name) and the help of the four bare
// commands sent literally.

#include <QByteArray>
#include <QString>

class CCommandCatalogue {
public:
    static constexpr int kCount = 5;

    int CommandCount() const { return kCount; }
    QByteArray CommandName(int index) const;   // empty outside 0..4
    QString CommandHelp(int index) const;      // empty outside 0..4
    // Exact, case-sensitive: "Get_All", "Save", "Load", "Help"; empty otherwise.
    QString BareCommandHelp(const QByteArray& name) const;
};
