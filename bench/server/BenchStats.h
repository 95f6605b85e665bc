#pragma once
// Small helpers shared by the server benchmarks: timing, medians and percentiles, and a plain
// text table for the figures they print.

#include <QString>
#include <QStringList>

#include <chrono>
#include <vector>

namespace qd::bench {

/// Wall-clock and CPU time of the calling thread, in milliseconds.
struct Stopwatch {
    Stopwatch();
    void restart();
    double wallMs() const;
    double threadCpuMs() const;

private:
    std::chrono::steady_clock::time_point m_wall;
    double m_cpuStartMs = 0;
};

/// CPU time used so far by the calling thread, in milliseconds.
double threadCpuNowMs();

/// The p-th percentile (0..100) of the values by the nearest-rank method; 0 for no values.
/// The values are copied and sorted.
double percentile(std::vector<double> values, double p);
/// The median (the 50th percentile, the mean of the two middle values for an even count).
double median(std::vector<double> values);

/// A fixed-width text table: a header row, then rows; columns are as wide as their widest cell.
class TextTable {
public:
    explicit TextTable(QStringList header);
    void addRow(QStringList cells);
    /// The table as lines ending in "\n"; the first column is left-aligned, the others right.
    QString render() const;

private:
    QStringList m_header;
    std::vector<QStringList> m_rows;
};

/// A number with `decimals` digits after the point.
QString fixed(double v, int decimals = 2);

} // namespace qd::bench
