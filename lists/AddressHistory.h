#pragma once
// The addresses the send-mail dialog remembers: an INI file "LumbrelR32.ini" in the user's
// config folder, sections "EMail_Address" (To) and "EMail_Address_From" (From), each with a key
// "Count" and the keys "1" … Count holding one address each. Empty keys are skipped when read;
// an address is stored once, whatever its letter case.

#include <QString>
#include <QStringList>

namespace qd::lists {

class AddressHistory {
public:
    static constexpr const char* kFileName = "LumbrelR32.ini";
    static constexpr const char* kToSection = "EMail_Address";
    static constexpr const char* kFromSection = "EMail_Address_From";
    /// Longest address read back; longer values are cut.
    static constexpr int kMaxLength = 1023;

    /// The file in the per-user config folder.
    static QString defaultFilePath();

    /// A history kept in `filePath` (need not exist yet).
    explicit AddressHistory(QString filePath = defaultFilePath());

    /// "Count" of the section (0 when absent or not a number).
    int count(const QString& section) const;
    /// The non-empty addresses of keys 1 … Count, in that order.
    QStringList entries(const QString& section) const;
    /// Stores `address` under Count + 1 (and the new Count) unless an entry equal to it without
    /// regard to case is present. The text is stored as typed, even when empty. Returns true when
    /// it was stored; a file that cannot be written loses the address (false).
    bool remember(const QString& section, const QString& address);

    /// The first entry that begins with `typed` (without regard to case); empty when none or
    /// when `typed` is empty.
    static QString completion(const QStringList& entries, const QString& typed);

private:
    QString m_path;
};

} // namespace qd::lists
