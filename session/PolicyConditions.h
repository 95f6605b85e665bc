#pragma once
// The SQL the policy selection composes. Typed values never become SQL text as they are: the
// search filters travel as bound parameters, and the values placed into a policy condition are
// quoted literals with every apostrophe doubled.

#include "protocol/Wire.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace qd::session {

/// A statement and the parameters it binds.
struct BoundSql {
    QString sql;
    QList<protocol::Param> params;
};

class PolicyConditions {
public:
    /// The fixed beginning of the policy search.
    static constexpr const char* kSearchStart =
        "SELECT DISTINCT Policy, LTrim(Clientname) AS ClientName FROM Location "
        "WHERE (len(LTRIM(Policy)) > 0) ";
    /// The report lookup of the "Report Id" page; binds the integer "VELRepId".
    static constexpr const char* kReportLookup =
        "Select TOP 1 Polno, ReportId\nFrom Global\nWhere VELRepId = :VelRepId";

    /// `text` as an SQL string literal: enclosed in apostrophes, each apostrophe doubled.
    static QString quoted(const QString& text);

    /// The policy search. For types up to 997 the account's lock filter follows the fixed
    /// beginning unchanged (it comes from the server's account data, never from typing). Each
    /// filter is trimmed; a non-empty one containing "%" is a LIKE pattern as typed, otherwise
    /// the column must contain the text. Both travel as parameters "PolicyFilter" and
    /// "ClientFilter".
    static BoundSql policySearch(int userType, const QString& lockFilter,
                                 const QString& policyFilter, const QString& clientFilter);

    /// "(" + column + " in (" + the values as quoted literals, separated by "," + "))". Empty
    /// values are skipped (the direct-entry pages); an empty result means no value was given.
    static QString inList(const QString& column, const QStringList& values);
    /// The condition of one report's policy: "(g.polno='" + polno, apostrophes doubled, + "')".
    static QString singlePolicy(const QString& polno);

    /// The selection label: "0 Policies Selected   ", "1 Policy Selected   ",
    /// "<n> Policies Selected   ".
    static QString selectionLabel(int selectedRows);

    /// The report number typed on the "Report Id" page as an integer (blanks around it allowed,
    /// a sign allowed); nullopt when it is not one that fits in 32 bits.
    static std::optional<int> reportNumber(const QString& text);
    /// "Cannot convert [" + text + "] to a number."
    static QString conversionError(const QString& text);
};

} // namespace qd::session
