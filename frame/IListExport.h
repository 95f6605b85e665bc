#pragma once
// Saving and mailing a grid as a list file, for screens that do not own the lists' export.

#include <QString>

namespace qd::platform {
class GridPrintLink;
class GridView;
} // namespace qd::platform

namespace qd::frame {

class IListExport {
public:
    virtual ~IListExport() = default;

    /// The save dialog with `baseName` preset, then the grid written in the format of the chosen
    /// file's extension; the printed (PDF) form is drawn by `printLink`. True when a file was
    /// written.
    virtual bool SaveList(platform::GridView& grid, const QString& baseName,
                          platform::GridPrintLink& printLink) = 0;
    /// Mails a grid as a list file named after `baseName` (local mail program or the server's
    /// mail method, as the settings say), with its own boxes for every outcome.
    virtual void EmailList(platform::GridView& grid, const QString& baseName) = 0;
};

} // namespace qd::frame
