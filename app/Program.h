#pragma once
// The run of the client from start to end: data module, main window, helper form, instance
// socket, the message loop, and the clean-up of the temporary folder afterwards.

class QApplication;

namespace qd::shell {
class Screens;
}

namespace qd::app {

class Program {
public:
    /// Runs the client inside `app` and returns the exit code of its message loop. Files left
    /// in the temporary folder by a crashed earlier run are deleted first (unless another
    /// client of the user is running: they may be its files); the folder's files are deleted
    /// again when the loop has ended, also when it ended through an exception (which is then
    /// passed on). No command-line argument is read. The main window gets the program's
    /// screens (ProgramScreens).
    static int run(QApplication& app);
    /// The same run with the main window made with `screens` (which must outlive the run).
    static int run(QApplication& app, shell::Screens& screens);
};

} // namespace qd::app
