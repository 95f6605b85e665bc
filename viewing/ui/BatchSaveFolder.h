#pragma once
// The folder of the batch save, asked for once per program run: the save dialog (preset to the
// report's file name) chooses a file, and its folder is kept in the batch state of the run for
// every later batch save; the chosen name itself is not used.

#include <QString>

class QWidget;

namespace qd::viewing {

struct BatchState;

class BatchSaveFolder {
public:
    /// The state's saveFolder; when it is empty, the save dialog is shown first and
    /// the chosen file's folder (with its trailing separator) is kept. A cancelled dialog throws
    /// ViewingError naming `reportNumber`: the batch stops there, and nothing is written into
    /// the program's working folder in place of the folder the user did not choose.
    static QString Ensure(BatchState& state, QWidget* parent, const QString& presetName,
                          int reportNumber);
};

} // namespace qd::viewing
