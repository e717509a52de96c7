#pragma once
// A command line as kelcli's parser takes it: its words as bytes.

#include <QByteArray>
#include <QList>

#include <initializer_list>

inline QList<QByteArray> words(std::initializer_list<const char*> list)
{
    QList<QByteArray> out;
    for (const char* w : list)
        out.append(w);
    return out;
}
