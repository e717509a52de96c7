#!/usr/bin/env python3
"""Writes a measurement log of N records, one second apart, in the log's own
record format (stamp, tab, the sensor's measurement line without spaces, CR LF),
with the values of a slowly drifting sensor and a few gaps.
Usage: make-log.py N FILE"""
import math
import sys
from datetime import datetime, timedelta

count, path = int(sys.argv[1]), sys.argv[2]
t = datetime(2024, 3, 1, 10, 0, 0)
with open(path, "w", newline="") as f:
    lines = []
    for i in range(count):
        s = math.sin(i / 900.0)
        lines.append("%s\tMEASUREMENT\t4821\t1234\tOxygen:\t%.2f\tSaturation:\t%.2f\tTemperature:\t%.2f\r\n"
                     % (t.strftime("%Y-%m-%d\t%H:%M:%S"), 250 + 20 * s, 90 + 5 * s, 18 + 2 * s))
        # a pause of ten minutes now and then, as when the logger was stopped
        t += timedelta(seconds=600 if i % 50000 == 49999 else 1)
        if len(lines) == 10000:
            f.write("".join(lines))
            lines = []
    f.write("".join(lines))
