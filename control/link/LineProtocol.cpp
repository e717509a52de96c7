/*
 * Reads the sensor's text lines: builds the trigger patterns and picks the one a caught line
 * matches, cuts packets at a NUL, splits tab-separated replies and reads measurement and interval
 * values from them. Trigger matching ignores letter case; keyword and field searches compare bytes
 * as they stand. The number readers never report failure: text with no number gives 0.
 */
#include "control/link/LineProtocol.h"

#include "control/calibration/CPropertyCatalogue.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace kel {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Earliest position of `needle` in `hay`, ignoring ASCII letter case; -1 if none.
qsizetype findNoCase(QByteArrayView hay, QByteArrayView needle)
{
    if (needle.isEmpty())
        return 0;
    // A needle longer than the hay makes last negative, so the loop never runs and the result is
    // -1.
    const qsizetype last = hay.size() - needle.size();
    const char first = lower(needle[0]);
    for (qsizetype i = 0; i <= last; ++i) {
        if (lower(hay[i]) != first)
            continue;
        qsizetype k = 1;
        while (k < needle.size() && lower(hay[i + k]) == lower(needle[k]))
            ++k;
        if (k == needle.size())
            return i;
    }
    return -1;
}

qsizetype indexOf(QByteArrayView text, char c, qsizetype from)
{
    if (from < 0)
        from = 0;
    if (from >= text.size())
        return -1;
    const void* at = std::memchr(text.data() + from, c, size_t(text.size() - from));
    return at ? static_cast<const char*>(at) - text.data() : -1;
}

// Earliest position of `needle` (not empty) in `text` from `from` on, letter case as it stands; -1 if none.
qsizetype indexOf(QByteArrayView text, QByteArrayView needle, qsizetype from)
{
    for (qsizetype at = indexOf(text, needle[0], from); at >= 0; at = indexOf(text, needle[0], at + 1)) {
        // A first byte found too close to the end cannot begin a full match, and any later one is
        // closer still, so the search ends here.
        if (text.size() - at < needle.size())
            return -1;
        if (std::memcmp(text.data() + at, needle.data(), size_t(needle.size())) == 0)
            return at;
    }
    return -1;
}

QByteArray withoutSpaces(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size());
    for (char c : text)
        if (c != ' ')
            out.append(c);
    return out;
}

}  // namespace

QList<QByteArray> triggerPatterns()
{
    // The order fixes each pattern's index: the five fixed patterns take 0 to 4, one pattern per
    // catalogue property follows in the catalogue's order, then four more.
    QList<QByteArray> patterns{"MEASU*\n", "#\r\n", "SYNTAX*\n", "TIMEO*\n", "4821*\n"};
    const CPropertyCatalogue catalogue;
    for (int i = 0; i < catalogue.PropertyCount(); ++i)
        patterns.append(catalogue.PropertyName(i) + "*\n");
    patterns << "f1*\n" << "f2*\n" << "K0Coef*\n" << "K1Coef*\n";
    return patterns;
}

Trigger parsePattern(const QByteArray& pattern)
{
    const qsizetype star = pattern.indexOf('*');
    if (star < 0)
        return {pattern, false};
    return {pattern.left(star), true};
}

TriggerMatch matchTrigger(const QList<Trigger>& triggers, QByteArrayView line)
{
    TriggerMatch best;
    for (qsizetype i = 0; i < triggers.size(); ++i) {
        // A later trigger wins only by starting strictly earlier than the best so far.
        const QByteArrayView hay =
            best.index < 0 ? line : line.first(std::min(line.size(), best.offset + triggers[i].start.size() - 1));
        // Example: a best match at offset 5 and a 3-byte start cut the hay to 7 bytes, so this
        // trigger can begin at 4 at most; a tie at 5 keeps the earlier trigger.
        const qsizetype at = findNoCase(hay, triggers[i].start);
        if (at < 0)
            continue;
        // An exact pattern ends with the line feed, so it must be the line's tail.
        if (!triggers[i].wildcard && at + triggers[i].start.size() != line.size())
            continue;
        if (best.index < 0 || at < best.offset) {
            best.index = int(i);
            best.offset = at;
        }
    }
    return best;
}

QByteArray packetText(QByteArrayView bytes, qsizetype length)
{
    // Example: length 10 over the 5 bytes "AB\0CD" clamps to 5, and the NUL at 2 cuts the text to
    // "AB"; a negative length gives an empty text.
    const qsizetype n = std::clamp<qsizetype>(length, 0, bytes.size());
    const qsizetype nul = indexOf(bytes.first(n), '\0', 0);
    return bytes.first(nul < 0 ? n : nul).toByteArray();
}

std::optional<int> intervalInReply(QByteArrayView text)
{
    const QList<QByteArray> fields = splitReply(text);
    // The interval is the second field splitReply yields, which is the one after the reply's third
    // tab; a field without digits reads as 0.
    if (fields.size() < 2)
        return std::nullopt;
    return atoiText(fields[1]);
}

int atoiText(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so the long long never grows past ten times INT_MAX plus 9;
        // "-2147483648" reaches 2147483648 here and returns INT_MIN, its exact value.
        if (value > std::numeric_limits<int>::max())
            return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
    return int(negative ? -value : value);
}

double strtodText(QByteArrayView text)
{
    qsizetype i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    // std::from_chars rejects a leading '+' but accepts a '-', so only the plus sign is skipped
    // here.
    if (i < text.size() && text[i] == '+')
        ++i;
    const char* begin = text.data() + i;
    const char* end = text.data() + text.size();
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc::result_out_of_range) {
        // Like strtod: too large gives infinity, too small gives zero.
        const bool negative = begin < end && *begin == '-';
        QByteArray digits(begin, ptr - begin);
        // Underflow and overflow are told apart by a negative exponent: "1e-400" gives zero,
        // "1e400" gives infinity, each with the sign of the text.
        const bool tiny = digits.contains("e-") || digits.contains("E-");
        if (tiny)
            return negative ? -0.0 : 0.0;
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    return ec == std::errc() ? value : 0.0;
}

bool parseMeasurement(QByteArrayView packet, Reading& into)
{
    static constexpr const char* kKeywords[3] = {"Oxygen", "Saturation", "Temperature"};
    float* const fields[3] = {&into.concentration, &into.saturation, &into.temperature};
    // Lines as the log keeps them hold no spaces: those are read in place.
    QByteArray stripped;
    QByteArrayView text = packet;
    if (indexOf(packet, ' ', 0) >= 0) {
        stripped = withoutSpaces(packet);
        text = stripped;
    }
    qsizetype pos = 0;
    for (int k = 0; k < 3; ++k) {
        const qsizetype key = indexOf(text, QByteArrayView(kKeywords[k]), pos);
        if (key < 0)
            return false;
        // A keyword with no tab after it leaves nothing to read or continue from.
        const qsizetype a = indexOf(text, '\t', key);
        if (a < 0)
            return false;
        // Searching on from this tab keeps the keywords in order: a keyword that appears only
        // before the previous one is not found.
        pos = a;
        qsizetype b = indexOf(text, '\t', a + 1);
        if (b < 0)
            b = indexOf(text, '\r', a + 1);
        if (b < 0)
            b = text.size();
        // The value runs from after the tab to the next tab, else to the CR, else to the end:
        // "Oxygen\t250.5\tSaturation..." reads 250.5.
        const double value = strtodText(text.sliced(a + 1, b - a - 1));
        // Out-of-range doubles become infinities rather than undefined float casts.
        constexpr double kMax = std::numeric_limits<float>::max();
        *fields[k] = value > kMax    ? std::numeric_limits<float>::infinity()
                    : value < -kMax ? -std::numeric_limits<float>::infinity()
                                    : float(value);
    }
    return true;
}

QList<QByteArray> splitReply(QByteArrayView text)
{
    QList<QByteArray> fields;
    const qsizetype t1 = indexOf(text, '\t', 0);
    fields.append(t1 < 0 ? QByteArray() : text.first(t1).toByteArray());
    const qsizetype t2 = indexOf(text, '\t', t1 + 1);
    // Fields after the first start after the third tab: "A\tB\tC\t42\t7\r\n" splits into "A", "42"
    // and "7"; a field followed by neither a tab nor a CR comes out empty.
    qsizetype p = indexOf(text, '\t', t2 + 1);
    do {
        const QByteArrayView rest = text.sliced(p + 1);
        qsizetype end = indexOf(rest, '\t', 0);
        if (end < 0)
            end = indexOf(rest, '\r', 0);
        fields.append(end < 0 ? QByteArray() : rest.first(end).toByteArray());
        p = indexOf(text, '\t', p + 1);
    } while (p >= 0);
    return fields;
}

QByteArray displayForm(QByteArrayView text)
{
    QByteArray out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        // Spaces, CR and LF are dropped and a tab becomes five spaces: "A\tB \r\n" displays as "A
        // B".
        switch (c) {
        case ' ':
        case '\r':
        case '\n':
            break;
        case '\t':
            out.append("     ", 5);
            break;
        default:
            out.append(c);
        }
    }
    return out;
}

}  // namespace kel
