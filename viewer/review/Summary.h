#pragma once
// What a stretch of readings comes to, per curve: how many values, the least,
// the greatest, the mean and the spread; and the first and last instant. Two
// summaries merge into the summary of both (the spread merged the way that
// stays exact over millions of readings: count, mean and the sum of squared
// deviations).

#include "viewer/review/Sample.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kel::review {

struct Summary {
    qint64 firstMs = std::numeric_limits<qint64>::max();  // the earliest instant
    qint64 lastMs = std::numeric_limits<qint64>::min();   // the latest instant
    quint32 records = 0;
    quint32 count[kCurves] = {};
    float min[kCurves] = {};
    float max[kCurves] = {};
    double mean[kCurves] = {};
    double m2[kCurves] = {};  // sum of squared deviations from the mean

    bool empty() const { return records == 0; }
    double variance(int k) const { return count[k] > 1 ? m2[k] / double(count[k] - 1) : 0.0; }

    void add(const Sample& s)
    {
        firstMs = std::min(firstMs, s.ms);
        lastMs = std::max(lastMs, s.ms);
        ++records;
        for (int k = 0; k < kCurves; ++k) {
            const float v = s.value[k];
            if (std::isnan(v))
                continue;
            if (count[k] == 0 || v < min[k])
                min[k] = v;
            if (count[k] == 0 || v > max[k])
                max[k] = v;
            ++count[k];
            const double d = v - mean[k];
            mean[k] += d / count[k];
            m2[k] += d * (v - mean[k]);
        }
    }

    void merge(const Summary& o)
    {
        if (o.records == 0)
            return;
        firstMs = std::min(firstMs, o.firstMs);
        lastMs = std::max(lastMs, o.lastMs);
        records += o.records;
        for (int k = 0; k < kCurves; ++k) {
            if (o.count[k] == 0)
                continue;
            if (count[k] == 0) {
                count[k] = o.count[k];
                min[k] = o.min[k];
                max[k] = o.max[k];
                mean[k] = o.mean[k];
                m2[k] = o.m2[k];
                continue;
            }
            min[k] = std::min(min[k], o.min[k]);
            max[k] = std::max(max[k], o.max[k]);
            const double n = double(count[k]) + o.count[k];
            const double d = o.mean[k] - mean[k];
            mean[k] += d * o.count[k] / n;
            m2[k] += o.m2[k] + d * d * double(count[k]) * o.count[k] / n;
            count[k] += o.count[k];
        }
    }
};

}  // namespace kel::review
