#pragma once
// The printer the main window shares among the screens, and its print dialog.

class QPrinter;

namespace qd::frame {

class IPrinting {
public:
    virtual ~IPrinting() = default;

    /// The shared printer chosen in the print dialogs.
    virtual QPrinter& Printer() = 0;
    /// The print dialog on the shared printer; true when the user confirmed.
    virtual bool RunPrintDialog() = 0;
};

} // namespace qd::frame
