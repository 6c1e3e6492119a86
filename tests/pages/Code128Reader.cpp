/*
 * Reads Code 128 symbols back out of image pixels. A row is cut into alternating dark and light
 * runs, each group of runs becomes a string of width digits, the digits are looked up as symbol
 * values, and the values are turned into data once the stop pattern and the check character agree.
 * decodeRow tries one dark run after another until a symbol passes; decodeImage repeats that on
 * each row and to the right of each symbol found. Results travel through return values and out
 * parameters, so no state remains between calls.
 */
#include "Code128Reader.h"

#include <QSet>

#include <array>
#include <cmath>
#include <optional>

namespace Code128Reader {

namespace {

// Bar, space, bar, space, bar, space widths in modules, by symbol value.
constexpr std::array<const char *, 106> Patterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232"};
// Seven widths instead of six, because the stop ends with an extra bar. It is therefore compared
// on its own and has no entry in Patterns.
constexpr const char *StopPattern = "2331112";
// Indexes into Patterns. They are its last three entries, so a value of at least StartA is a start
// character.
constexpr int StartA = 103, StartB = 104, StartC = 105;
constexpr int CodeC = 99, CodeB = 100, CodeA = 101;
constexpr int Fnc3 = 96;

bool isDark(QRgb pixel)
{
    // Grey levels run from 0 to 255, so 127 still counts as dark and 128 as light. A blurred edge
    // pixel always falls on one side.
    return qGray(pixel) < 128;
}

// Widths of alternating dark and light runs on row y from the first dark pixel at or after x.
QList<int> runsFrom(const QImage &image, int y, int x, int *firstDark)
{
    QList<int> runs;
    // Skipping the leading light pixels puts a dark run at index 0, so even indexes are bars and
    // odd ones spaces. An all-light row gives an empty list.
    while (x < image.width() && !isDark(image.pixel(x, y)))
        ++x;
    *firstDark = x;
    while (x < image.width()) {
        const bool dark = isDark(image.pixel(x, y));
        int length = 0;
        while (x < image.width() && isDark(image.pixel(x, y)) == dark) {
            ++x;
            ++length;
        }
        runs.append(length);
    }
    return runs;
}

// Divides count runs by the module width and writes them as digits. With a module of 2 pixels, the
// runs 4, 2, 4, 4, 4, 4 give "212222", which is value 0.
std::optional<QByteArray> widthsToModules(const QList<int> &runs, qsizetype from, int count,
                                          double module)
{
    if (from + count > runs.size())
        return std::nullopt;
    QByteArray digits;
    for (int i = 0; i < count; ++i) {
        const double modules = runs.at(from + i) / module;
        const long rounded = std::lround(modules);
        // No element of a symbol is wider than 4 modules. At 2 pixels per module, a run of 5 is
        // 2.5 modules, 0.5 away from the rounded 3, and is refused.
        if (rounded < 1 || rounded > 4 || std::abs(modules - rounded) > 0.4)
            return std::nullopt;
        digits.append(char('0' + rounded));
    }
    return digits;
}

int valueOf(const QByteArray &pattern)
{
    for (int v = 0; v < int(Patterns.size()); ++v) {
        if (pattern == Patterns[v])
            return v;
    }
    return -1;
}

// Undoes the code sets; empty on a value the reader does not expect in these symbols. FNC3 right
// after the start character marks a reader-initialisation symbol; it carries no data.
std::optional<QByteArray> valuesToData(const QList<int> &values, bool *readerInit)
{
    int set = values.first();
    QByteArray data;
    *readerInit = false;
    for (qsizetype i = 1; i < values.size(); ++i) {
        const int v = values.at(i);
        // Value 96 means FNC3 only in sets A and B; in set C it is the digit pair 96. At any later
        // position in A or B it ends in the refusal below.
        if (i == 1 && set != StartC && v == Fnc3) {
            *readerInit = true;
        } else if (set == StartC && v < 100) {
            // The padding keeps leading zeros: the values 0, 6, 2 become "000602".
            data.append(QByteArray::number(v).rightJustified(2, '0'));
        } else if (set != StartC && v < 96) {
            // Set B maps 33 to 'A' (65). Set A does the same below 64, but its values 64 to 95 are
            // the control characters 0 to 31.
            if (set == StartB)
                data.append(char(v + 32));
            else
                data.append(char(v < 64 ? v + 32 : v - 64));
        } else if (v == CodeA || v == CodeB || v == CodeC) {
            // Tested after the data branches, because 99 in set C is the pair "99" and not a
            // switch.
            set = v == CodeA ? StartA : v == CodeB ? StartB : StartC;
        } else {
            return std::nullopt;
        }
    }
    return data;
}

} // namespace

QByteArray decodeRow(const QImage &image, int y, double moduleWidth, int *symbolLeft,
                     int *symbolRight, bool *readerInit)
{
    int left = 0;
    const QList<int> runs = runsFrom(image, y, 0, &left);
    // Try every dark run as the start of a symbol.
    int x = left;
    // Steps of two stay on dark runs, while x follows as the pixel column where runs[start]
    // begins.
    for (qsizetype start = 0; start + 6 < runs.size(); start += 2) {
        // A start character is 11 modules wide, so one of 22 pixels gives a module of 2.0.
        const double module = moduleWidth > 0 ? moduleWidth : [&] {
            int sum = 0;
            for (int i = 0; i < 6; ++i)
                sum += runs.at(start + i);
            return sum / 11.0;
        }();
        const auto first = widthsToModules(runs, start, 6, module);
        const int startValue = first ? valueOf(*first) : -1;
        if (startValue >= StartA) {
            QList<int> values{startValue};
            qsizetype at = start + 6;
            // Stays one pixel past the last run used, so right minus left is the symbol's width.
            int end = x;
            for (int i = 0; i < 6; ++i)
                end += runs.at(start + i);
            bool stopped = false;
            while (!stopped) {
                if (const auto stop = widthsToModules(runs, at, 7, module);
                    stop && *stop == StopPattern) {
                    for (int i = 0; i < 7; ++i)
                        end += runs.at(at + i);
                    stopped = true;
                    break;
                }
                const auto next = widthsToModules(runs, at, 6, module);
                const int value = next ? valueOf(*next) : -1;
                if (value < 0 || value >= StartA)
                    break;
                values.append(value);
                for (int i = 0; i < 6; ++i)
                    end += runs.at(at + i);
                at += 6;
            }
            if (stopped && values.size() >= 2) {
                // The start value counts once and each later value times its position. For 105, 0,
                // 6, 2 the sum is 105 + 0 + 12 + 6 = 123, and 123 % 103 = 20 must be the check
                // value.
                int sum = values.first();
                for (qsizetype i = 1; i + 1 < values.size(); ++i)
                    sum += int(i) * values.at(i);
                if (sum % 103 == values.last()) {
                    values.removeLast();
                    bool initialises = false;
                    if (const auto data = valuesToData(values, &initialises)) {
                        // The out parameters are written only on success; otherwise the caller's
                        // values stay as they were.
                        if (readerInit)
                            *readerInit = initialises;
                        if (symbolLeft)
                            *symbolLeft = x;
                        if (symbolRight)
                            *symbolRight = end;
                        return *data;
                    }
                }
            }
        }
        x += runs.at(start) + runs.at(start + 1);
    }
    return {};
}

QList<QByteArray> decodeImage(const QImage &image)
{
    QList<QByteArray> found;
    for (int y = 0; y < image.height(); ++y) {
        int right = 0;
        for (int x = 0; x < image.width(); x = right) {
            // Rows can hold symbols side by side: go on after each one.
            const QImage part = image.copy(x, y, image.width() - x, 1);
            int left = 0;
            const QByteArray data = decodeRow(part, 0, 0, &left, &right);
            if (data.isEmpty())
                break;
            // decodeRow saw a strip that began at x, so its right edge is moved back to image
            // coordinates before the scan goes on from there.
            right += x;
            // Repeats from neighbouring rows are dropped, which leaves the symbols in order of
            // first appearance, top to bottom.
            if (!found.contains(data))
                found.append(data);
        }
    }
    return found;
}

} // namespace Code128Reader
