#pragma once
// The session's set of report numbers already read: rows of those reports are drawn as read
// without asking the server again. A fixed open-addressing hash table of 65,521 slots (a prime),
// allocated once when the set is made and kept until it is destroyed; it is never saved.

#include <QObject>

#include <memory>

namespace qd::session {

class ReadReportSet : public QObject {
    Q_OBJECT
public:
    /// Number of slots of the table.
    static constexpr int kSlots = 65521;
    /// Slot values besides stored numbers.
    static constexpr qint32 kEmpty = 0;
    static constexpr qint32 kDeleted = -1;

    /// Allocates the table and clears it. The set belongs to `parent` (the main window).
    explicit ReadReportSet(QObject* parent = nullptr);
    ~ReadReportSet() override;

    /// Empties every slot (also done at creation).
    void Clear();
    /// True when report number n is in the set; false for n <= 0.
    bool Contains(qint32 n) const;
    /// Stores n unless it is there already. Numbers <= 0 are ignored. Returns false when n could
    /// not be stored because every slot of its probe run is taken (the set is full).
    bool Add(qint32 n);
    /// Marks the slot holding n as deleted; nothing happens when n is absent or <= 0.
    void Remove(qint32 n);

    /// The raw slot value (for tests of the probe order); index must be in 0..kSlots-1.
    qint32 slot(int index) const { return m_slots[index]; }
    /// The home slot of n: n mod kSlots.
    static int homeSlot(qint32 n) { return int(n % kSlots); }

private:
    std::unique_ptr<qint32[]> m_slots;
};

} // namespace qd::session
