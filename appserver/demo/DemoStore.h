#pragma once
// Demo data for the application server: a complete, realistic report store made from a seed.
//
// The same seed, item count and "today" always give the same content (password hashes aside,
// which are salted), so tests can rely on it. Dates are spread around "today" so that every
// screen of the client has something to show whatever day it is: reports received today and in
// the last days, overdue examinations, outstanding actions, examinations due in each coming
// month, not-available visits, item histories going back years (including reports from before
// the November 2015 change of the PDF layout).
//
// Shape of the data: "items" counts report rows (Global), about two per report number and two
// to three per plant item. Internal ids (ReportId) and report numbers (VELRepId) grow with the
// date received; they are placed around 47,607,415 and 12,500,000 so that both sides of the PDF
// view's id rules occur. Policies are "P1001", "P1002", "R1003", "P1004", ...; the customer
// accounts see P1001 and P1002, which always have reports received today.

#include <QDate>
#include <QList>
#include <QString>

#include <functional>

namespace qd::server {

struct DemoOptions {
    quint64 seed = 1;
    /// Number of report rows (one per examined item per report) to make; at least 20 are made.
    int items = 2000;
    /// The day the data is centred on.
    QDate today = QDate::currentDate();
    /// Password of each demo account: "%1" is replaced by the account name. Kept here so that
    /// a deployment can choose its own instead of the default.
    QString passwordPattern = QStringLiteral("%1-demo");
};

/// One demo login account.
struct DemoAccount {
    QString name, password;
    int tpu;
    QString description;
};

/// Creates the schema in a NEW file at `path` and fills it. Refuses (false, *error) when the
/// file already exists. The store is built in "<path>.part" and renamed into place only when it
/// is complete, so an interrupted run never leaves a half-filled store behind. `progress` (when
/// set) is called with 0..100 from the calling thread.
bool generateDemoStore(const QString& path, const DemoOptions& o, QString* error,
                       std::function<void(int percent)> progress = {});

/// The demo accounts with the passwords made from `passwordPattern` (see DemoOptions).
QList<DemoAccount> demoAccounts(const QString& passwordPattern = DemoOptions().passwordPattern);

/// Build number of the one release row of the demo update table (application code 9000). It is
/// not newer than any real client build, so no upgrade is offered by default.
inline constexpr int kDemoReleaseBuildNo = 0;

/// Policies the "customer" demo accounts are limited to.
inline constexpr const char* kDemoCustomerFilter = "(g.polno in ('P1001','P1002'))";

} // namespace qd::server
