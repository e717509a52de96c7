// Readings as CSV rows: stamps in UTC to the millisecond, whatever the year,
// and fields quoted or left empty as a spreadsheet reads them.
#include "csv/ReadingCsv.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

using kel::csv::appendCsvRow;
using kel::csv::appendIsoUtc;
using kel::csv::CsvRecord;

TEST(ReadingCsv, RowsAndStampsKeepTheirFormAtTheEdges)
{
    const struct {
        qint64 ms;
        const char* text;
    } times[] = {
        {0, "1970-01-01T00:00:00.000Z"},
        {1797131045123, "2026-12-13T03:04:05.123Z"},
        {-1, "1969-12-31T23:59:59.999Z"},
        {253402300799000, "9999-12-31T23:59:59.000Z"},
        // Years of other than four digits are written out, as Qt has them.
        {253402300800000, "10000-01-01T00:00:00.000Z"},
        {-62135596800001, "00-1-12-31T23:59:59.999Z"},
    };
    for (const auto& c : times) {
        std::string text;
        appendIsoUtc(text, c.ms);
        EXPECT_EQ(text, c.text) << c.ms;
    }

    CsvRecord r;
    r.utcMs = 1797131045000;
    r.model = "4,8";
    r.serial = "1\"2";
    r.reading = {NAN, -0.25f, 1e3f};
    r.compensated = {251.123456789, INFINITY, 8.0, 0};
    std::string row;
    appendCsvRow(row, r, true);
    EXPECT_EQ(row, "2026-12-13T03:04:05.000Z,\"4,8\",\"1\"\"2\",,-0.25,1000,251.12346,,8\n");
}
