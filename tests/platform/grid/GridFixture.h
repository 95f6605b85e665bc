#pragma once
// A small grid shared by the grid tests: five rows over three days and three severities, with
// field names in another case than the columns use.

#include "platform/grid/GridColumn.h"

#include <QApplication>
#include <QDateTime>
#include <QList>
#include <QStringList>
#include <QVariant>

namespace qd::platform::test {

/// One QApplication for the whole test program (widgets run on the offscreen platform).
inline void ensureGuiApp() {
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "test_platform_grid";
        static char* argv[] = {name, nullptr};
        // Never destroyed: destroyed among the static objects at exit, it went after parts of
        // Qt it owns objects of (input devices, screens) and the program crashed on the way out.
        new QApplication(argc, argv);
    }
}

/// A member declared before any widget member, so the application exists first.
struct GuiAppGuard {
    GuiAppGuard() { ensureGuiApp(); }
};

enum FixtureColumn { ColId, ColItem, ColReceived, ColSeverity, ColNote };

inline QString displayRule(const QString& s) {
    QString t = s;
    t.replace(QStringLiteral("~~"), QStringLiteral(" "));
    t.replace(QLatin1Char('\t'), QStringLiteral("  "));
    return t;
}

inline QList<GridColumn> fixtureColumns() {
    return {GridColumn::text(QStringLiteral("id"), QStringLiteral("Id")),
            GridColumn::text(QStringLiteral("item"), QStringLiteral("Item Id")),
            GridColumn::date(QStringLiteral("received"), QStringLiteral("Date Received")),
            GridColumn::imageLookup(QStringLiteral("severity"), QStringLiteral("Severity"),
                                    {{1, QStringLiteral("Clear"), {}},
                                     {2, QStringLiteral("Minor"), {}},
                                     {3, QStringLiteral("Major"), {}}}),
            GridColumn::text(QStringLiteral("note"), QStringLiteral("Note"), displayRule)};
}

inline QStringList fixtureFields() {
    return {QStringLiteral("ID"),       QStringLiteral("ITEM"), QStringLiteral("Received"),
            QStringLiteral("Severity"), QStringLiteral("NOTE"), QStringLiteral("VelRepId")};
}

inline QDateTime at(int y, int m, int d, int h = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, 0));
}

inline QList<QVariantList> fixtureRows() {
    return {
        {1, QStringLiteral("B10"), at(2026, 3, 2, 10), 1, QStringLiteral("a~~b"), 100},
        {2, QStringLiteral("B2"), at(2026, 3, 2, 15), 2, QStringLiteral("tab\there"), 100},
        {3, QStringLiteral("L5B"), at(2026, 3, 1, 9), 3, QStringLiteral("it's <b>"), 101},
        {4, QStringLiteral("L5A"), at(2026, 2, 27), 1, QStringLiteral("x"), 102},
        {5, QStringLiteral("B1"), at(2026, 3, 1), 2, QVariant(), 103},
    };
}

} // namespace qd::platform::test
