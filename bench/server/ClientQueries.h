#pragma once
// The SQL texts the client sends for the screens the server benchmarks exercise, composed the
// way the client composes them: list text with filter placeholders, placeholders filled without
// a data filter, and the select list rebuilt from the grid's visible columns.
//
// The benchmarks link no client code (they build with the server alone), so the composition is
// written out here; it must stay word for word what the client sends, or the figures measure a
// different query.

#include <QDate>
#include <QString>
#include <QStringList>

namespace qd::bench {

/// Recent-reports list, one row per report number (the item with the highest severity), for
/// reports received on or after `since`, joined to the read state of user `userId`.
QString recentReportsByReport(qint64 userId, const QDate& since);

/// Recent-reports list, one row per item; its select list is meant to be rebuilt with
/// buildListSelect.
QString recentReportsByItem(qint64 userId, const QDate& since);

/// Overdue-examinations list with a select list of "SELECT g.*" that buildListSelect replaces.
/// dt, dw, dp: the cut-off dates of the thorough, working and planned examinations (today minus
/// the slack for the due dates that count; 1899-12-30 for those that do not).
QString overdueList(const QDate& dt, const QDate& dw, const QDate& dp);

/// Fills the filter placeholders for an account without a data filter: "/*FW*/" becomes the
/// policy condition (or "(1=1) " when it is empty) followed by " AND "; "/*FT*/" stays.
QString applyFilterPlaceholders(const QString& sql, const QString& policyCondition);

/// Rebuilds the select list of a list text from the grid's visible field names (in column
/// order): the two key columns, TimeSeen (or NULL when the text does not join UserSeen), then
/// one expression per field. The text from its first " FROM " on is kept.
QString buildListSelect(const QString& sql, const QStringList& visibleFields);

/// Visible fields of a list grid that has no saved layout.
QStringList defaultListFields();
/// Visible fields of the recent-reports grid without a saved layout (date received and severity
/// are added to the defaults).
QStringList defaultRecentFields();

/// Annotation statements of the report views (parameters bound by name).
/// Flags and status of one item: ignore, ignore2, complete, complete2, userstatus, RepId.
extern const char* const kSetUserDataSql;
/// One audit-trail row: VELRepId, CatItem, Comment, QNSName, QNSAudit, HelpDesk.
extern const char* const kInsertAuditCommentSql;
/// Free comments of a report: comments, RepId (the item id).
extern const char* const kSetUserCommentsSql;
/// Audit-trail rows of one report: RepId (the report number).
extern const char* const kAuditCommentsSql;

} // namespace qd::bench
