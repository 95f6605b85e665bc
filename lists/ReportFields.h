#pragma once
// The fields the data filter and the report search offer, one row per field: caption, column
// expression and kind. The filter compares upper-cased columns of its own aliases (fn, fp, fh,
// fd, fc); the search compares the plain columns of its query's aliases (n, p, h, d, c, t).
// Both lists are made from the same family rows so that a family is described once.

#include <QList>
#include <QString>
#include <QStringList>

namespace qd::lists {

/// Which rules a field offers.
enum class FieldKind { None, Text, Date, Number };

/// One entry of a field box.
struct ReportField {
    QString caption;
    QString column; ///< the SQL expression compared (empty for "[None]")
    FieldKind kind = FieldKind::None;
};

class ReportFields {
public:
    /// The report types of the data filter (0..6) and the two extra ones of the search (7, 8).
    enum ReportType {
        AllTypes = 0,
        PressurePlant = 1,
        Lifting = 2,
        Electrical = 3,
        LocalExhaust = 4,
        PowerPress = 5,
        NotAvailables = 6,
        SchemesPress = 7,
        SchemesLoler = 8,
    };
    static constexpr int kFilterTypeCount = 7;
    static constexpr int kSearchTypeCount = 9;
    /// Base fields of the filter (indexes 0..31); family fields follow.
    static constexpr int kFilterBaseCount = 32;
    /// Fixed base fields of the search (indexes 0..36); the custom fields and then the family
    /// fields follow.
    static constexpr int kSearchFixedCount = 37;

    /// Captions of the report-type boxes.
    static QStringList filterTypeCaptions();
    static QStringList searchTypeCaptions();

    /// The filter's field box for a report type (0..6; others give the base list).
    static QList<ReportField> filterFields(int reportType);

    /// What the search's field list depends on besides the report type.
    struct SearchContext {
        QStringList userRefTitles; ///< the five user-reference captions of the settings
        QStringList customTitles;  ///< the account's ten custom titles (empty ones skipped)
        bool useTackle = false;    ///< the query joins the tackle table (alias t)
    };
    /// The search's field box for a report type (0..8). `customCount` (when given) receives the
    /// number of custom fields in the list.
    static QList<ReportField> searchFields(int reportType, const SearchContext& context,
                                           int* customCount = nullptr);
};

} // namespace qd::lists
