#pragma once
// The sensor's 17 named properties in their fixed order. The order is part of
// the wire protocol: property i is caught by trigger 5 + i.

#include <QByteArray>
#include <QList>
#include <QString>

class CPropertyCatalogue {
public:
    static constexpr int kCount = 17;

    int PropertyCount() const { return kCount; }
    // Name at 0..16; empty outside.
    QByteArray PropertyName(int index) const;
    // 1 or 4; 0 outside 0..16.
    int ElementCount(int index) const;
    // Help text; "Invalid property" outside 0..16.
    QString PropertyHelp(int index) const;
    // "(e1)" or "(e1,e2,e3,e4)" with the texts inserted unchanged; empty outside 0..16.
    QByteArray ArgumentText(int index, const QByteArray& e1, const QByteArray& e2,
                            const QByteArray& e3, const QByteArray& e4) const;
    // "Set_name(v1,...)" for a row of 2 to 5 texts; "INVALID_PROP" otherwise.
    QByteArray SetLine(const QList<QByteArray>& row) const;
};
