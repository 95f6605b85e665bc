#pragma once
// The command line every benchmark over the demo store starts with: its description, --help and
// the data folder.

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

namespace qd::bench {

/// Sets `parser` up with the benchmark's description and --help.
void describe(QCommandLineParser& parser, const QString& description);

/// "--data-dir DIR": the folder holding store.sqlite, by default the shared million-item store.
QCommandLineOption dataDirOption();

} // namespace qd::bench
