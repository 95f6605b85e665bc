/*
 * Measures time, reduces samples to one figure and lays figures out as aligned text. A Stopwatch
 * keeps its start points and runs on after a reading, so one watch can give several readings.
 * TextTable only stores cells until render, which works out the column widths from all rows added
 * so far.
 */
#include "bench/server/BenchStats.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace qd::bench {

double threadCpuNowMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

Stopwatch::Stopwatch() {
    restart();
}

void Stopwatch::restart() {
    m_wall = std::chrono::steady_clock::now();
    m_cpuStartMs = threadCpuNowMs();
}

double Stopwatch::wallMs() const {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_wall)
        .count();
}

// Must be read on the thread that started the watch, since each thread has its own CPU clock. Work
// done by other threads is not counted.
double Stopwatch::threadCpuMs() const {
    return threadCpuNowMs() - m_cpuStartMs;
}

double percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // For p = 95 and 7 values, 6.65 rounds up to rank 7, the largest value. For p = 0 the rank is
    // 0, and the clamp raises it to 1, the smallest value.
    const double rank = std::ceil(p / 100.0 * double(values.size()));
    const size_t i = size_t(std::clamp(rank, 1.0, double(values.size()))) - 1;
    return values[i];
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // The values 1, 2, 4 and 9 give (2 + 4) / 2 = 3.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TextTable::TextTable(QStringList header)
    : m_header(std::move(header)) {}

void TextTable::addRow(QStringList cells) {
    // Short rows are padded with empty cells. Cells beyond the header are stored, but render
    // leaves them out.
    while (cells.size() < m_header.size())
        cells.append(QString());
    m_rows.push_back(std::move(cells));
}

QString TextTable::render() const {
    std::vector<qsizetype> width(size_t(m_header.size()), 0);
    auto measure = [&](const QStringList& row) {
        for (qsizetype i = 0; i < row.size() && size_t(i) < width.size(); ++i)
            width[size_t(i)] = std::max(width[size_t(i)], row[i].size());
    };
    measure(m_header);
    for (const QStringList& r : m_rows)
        measure(r);
    auto line = [&](const QStringList& row) {
        QString out;
        for (qsizetype i = 0; i < row.size() && size_t(i) < width.size(); ++i) {
            if (i)
                out += QStringLiteral("  ");
            out +=
                i == 0 ? row[i].leftJustified(width[0]) : row[i].rightJustified(width[size_t(i)]);
        }
        return out + QLatin1Char('\n');
    };
    QString out = line(m_header);
    QStringList rule;
    for (qsizetype w : width)
        rule.append(QString(w, QLatin1Char('-')));
    // The dashes already have the full column width, and going through `line` gives them the same
    // gaps as the rows.
    out += line(rule);
    for (const QStringList& r : m_rows)
        out += line(r);
    return out;
}

QString fixed(double v, int decimals) {
    return QString::number(v, 'f', decimals);
}

} // namespace qd::bench
