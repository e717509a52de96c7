"""Reads kelcli's CSV as an analysis script would, with Python's own csv and
datetime modules, and checks it against the .kel log it came from (if given):
python3 check_data.py FILE.csv [LOG.kel]. Prints the number of rows; any
fault ends with a message and exit status 1."""
import csv
import datetime
import math
import sys

HEADER = ["time", "model", "serial", "oxygen_uM", "saturation_percent", "temperature_C"]


def fail(message):
    print(message, file=sys.stderr)
    sys.exit(1)


def main():
    raw = open(sys.argv[1], "rb").read()
    if b"\r" in raw:
        fail("CR in the CSV: line ends must be LF")
    if raw.count(b"time,model,serial") != 1:
        fail("the header must be there exactly once")
    rows = list(csv.reader(raw.decode("utf-8").splitlines()))
    if rows[0] != HEADER:
        fail("header %r" % rows[0])
    for row in rows[1:]:
        if len(row) != len(HEADER):
            fail("row %r" % row)
        t = row[0]
        if len(t) != 24 or not t.endswith("Z"):
            fail("time %r is not ISO 8601 UTC with milliseconds" % t)
        datetime.datetime.fromisoformat(t.replace("Z", "+00:00"))
        for value in row[3:]:
            if value != "" and not math.isfinite(float(value)):
                fail("value %r" % value)
    if len(sys.argv) > 2:
        records = []
        for line in open(sys.argv[2], "rb").read().decode("latin-1").splitlines():
            fields = line.split("\t")
            try:
                local = datetime.datetime.strptime(fields[0] + " " + fields[1], "%Y-%m-%d %H:%M:%S")
            except (ValueError, IndexError):
                continue
            # A naive time taken as this machine's local time for that date.
            utc = local.astimezone(datetime.timezone.utc)
            records.append((utc.strftime("%Y-%m-%dT%H:%M:%S.000Z"), fields[3], fields[4],
                            float(fields[6]), float(fields[8]), float(fields[10])))
        got = [(r[0], r[1], r[2], float(r[3]), float(r[4]), float(r[5])) for r in rows[1:]]
        if got != records:
            fail("rows %r\nexpected %r" % (got, records))
    print(len(rows) - 1)


main()
