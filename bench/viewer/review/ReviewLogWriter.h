#pragma once
// Measurement logs for measuring the review: `days` days of readings one
// second apart, as the viewer's logger writes them (local time stamps, the
// sensor's line without spaces, CR LF), values that drift through the day,
// and a pause of ten minutes once a day as when the logger was stopped.

#include <QDateTime>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

namespace reviewbench {

inline void append(std::string& out, double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    out.append(buf, r.ptr);
}

inline void twoDigits(std::string& out, int v)
{
    out.push_back(char('0' + v / 10));
    out.push_back(char('0' + v % 10));
}

// Writes the log; false when the file cannot be written.
inline bool writeReviewLog(const char* path, long days)
{
    std::FILE* f = std::fopen(path, "wb");
    if (!f)
        return false;
    QDateTime t(QDate(2025, 1, 1), QTime(0, 0), Qt::LocalTime);
    const qint64 end = t.addDays(days).toSecsSinceEpoch();
    std::string block;
    block.reserve(1 << 22);
    qint64 second = t.toSecsSinceEpoch();
    qint64 i = 0;
    QDateTime local;
    std::string date;
    qint64 dateUntil = 0;  // the local day's stamp holds until this instant
    int dayOffset = 0;
    while (second < end) {
        if (second >= dateUntil) {
            // One look-up per quarter of an hour keeps daylight-saving changes right.
            local = QDateTime::fromSecsSinceEpoch(second);
            date = local.date().toString(Qt::ISODate).toStdString();
            dayOffset = int(local.time().msecsSinceStartOfDay() / 1000) - int(second % 900);
            dateUntil = second - second % 900 + 900;
        }
        const int sod = int(second % 900) + dayOffset;
        block += date;
        block.push_back('\t');
        twoDigits(block, sod / 3600);
        block.push_back(':');
        twoDigits(block, sod / 60 % 60);
        block.push_back(':');
        twoDigits(block, sod % 60);
        const double d = std::sin(double(i) / 6875.0), w = std::sin(double(i) / 86400.0 * 6.2832);
        block += "\tMEASUREMENT\t4821\t1234\tOxygen:\t";
        append(block, 250 + 40 * d + 5 * w);
        block += "\tSaturation:\t";
        append(block, 92 + 8 * d);
        block += "\tTemperature:\t";
        append(block, 15 + 5 * w);
        block += "\r\n";
        ++i;
        second += i % 86400 == 43200 ? 600 : 1;
        if (block.size() > (1 << 22) - 200) {
            std::fwrite(block.data(), 1, block.size(), f);
            block.clear();
        }
    }
    std::fwrite(block.data(), 1, block.size(), f);
    return std::fclose(f) == 0;
}

}  // namespace reviewbench
