#pragma once
// What the batch operations keep between their steps and runs: the files and report numbers of
// the running batch e-mail, and the folder of the batch save, chosen once per program run. The
// composition root holds one for the run and hands it to the report views and the batch
// operations; the main window does not carry it.

#include <QString>
#include <QStringList>

namespace qd::viewing {

struct BatchState {
    /// The files written by the running batch e-mail, in the order they are attached.
    QStringList files;
    /// The report numbers of the running batch e-mail, joined by ", ".
    QString reportNumbers;
    /// The folder of batch-saved files (with its trailing separator): empty until the first
    /// batch save of the program run chooses it, then kept until the program ends.
    QString saveFolder;
};

} // namespace qd::viewing
