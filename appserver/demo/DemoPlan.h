#pragma once
// What the demo generator plans before it writes a row: policies, locations, plant groups and
// visits, and the facts of one visit and one examined item that several tables repeat. The
// table writers only read these; every random draw stays with the step that makes the fact, so
// the same seed gives the same store.

#include "appserver/demo/DemoContent.h"

#include <QDate>
#include <QString>

#include <vector>

namespace qd::server::demo {

struct Policy {
    QString polNo, client, district, brand, accountNo;
};

struct Location {
    int policy = 0;
    int locNo = 0;
    QString name, clientName, address1, address2, attention, locationStr;
    int fernLocId = 0;
};

struct Group {
    int location = 0;
    Discipline disc = Discipline::Pressure;
    int items = 1;
    int thorMonths = 12;
    int interimMonths = 0;
    int firstItem = 0;
    int formIndex = 0;
};

enum VisitFlag : quint8 { kLatest = 1, kNotAvailable = 2, kArchival = 4 };

struct Visit {
    qint32 recDay = 0;
    qint32 examDay = 0;
    qint32 prevExamDay = 0; // 0 = first examination
    qint32 group = 0;
    quint8 idx = 0; // 0 = latest
    quint8 flags = 0;
};

// One report number: the visit and what all its rows share.
struct VisitFacts {
    VisitFacts(const Visit& v, const Group& g, const Location& l, const Policy& p)
        : visit(v)
        , grp(g)
        , loc(l)
        , pol(p) {}

    const Visit& visit;
    const Group& grp;
    const Location& loc;
    const Policy& pol;
    qint64 velRepId = 0;
    bool latest = false;
    bool na = false; // nothing could be examined
    QDate exam, rec, prev;
    int recSecs = 0;
    QString inspector;
    ReportForm form{0, ""};
    // Next dates: thorough, interim (plant that has one) and the one shown as next.
    QDate nextT, nextW, nextExam;
    std::vector<int> severities; // one per item
    QString brand;
    int bodyId = 0;
    bool hasComment = false;
};

// One examined item of a visit: one row of the report table.
struct ItemFacts {
    qint64 reportId = 0;
    QString itemId, desc, maker, makersNo, userRef;
    int assetId = 0;
    int yearOfManuf = 0;
    int sev = 1;
    bool archived = false;
    QString examination;
    QString defect; // empty unless the severity names a defect
};

// "dd/MM/yyyy", or empty for an invalid date.
QString dmy(const QDate& d);
QDate day(qint32 julianDay);
// yyyymm, or 0 for an invalid date.
int yearMonth(const QDate& d);
QString regulations(Discipline d);
QString reportTitle(Discipline d);
// The item id as reports print it: discipline letter and six digits.
QString itemIdText(Discipline d, int item);

} // namespace qd::server::demo
