/*
 * Turns dates, disciplines and item numbers into the texts and numbers that the demo tables
 * repeat, so that each fact has one spelling. The functions keep no state and draw nothing at
 * random.
 */
#include "appserver/demo/DemoPlan.h"

namespace qd::server::demo {

QString dmy(const QDate& d) {
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy")) : QString();
}

// Day 0 is a valid date to QDate, so a caller that uses 0 for "none", as Visit::prevExamDay does,
// has to test for it before calling.
QDate day(qint32 jd) {
    return QDate::fromJulianDay(jd);
}

int yearMonth(const QDate& d) {
    return d.isValid() ? d.year() * 100 + d.month() : 0;
}

QString regulations(Discipline d) {
    switch (d) {
    case Discipline::Pressure:
        return QStringLiteral("Pressure Systems Safety Regulations 2000");
    case Discipline::Lifting:
        return QStringLiteral("LOLER 1998");
    case Discipline::Electrical:
        return QStringLiteral("Electricity at Work Regulations 1989");
    case Discipline::Ventilation:
        return QStringLiteral("COSHH Regulations 2002");
    case Discipline::PowerPress:
        return QStringLiteral("PUWER 1998");
    }
    return {};
}

QString reportTitle(Discipline d) {
    switch (d) {
    case Discipline::Pressure:
        return QStringLiteral("REPORT OF EXAMINATION OF A PRESSURE SYSTEM");
    case Discipline::Lifting:
        return QStringLiteral("REPORT OF THOROUGH EXAMINATION - LIFTING");
    case Discipline::Electrical:
        return QStringLiteral("ELECTRICAL INSTALLATION INSPECTION REPORT");
    case Discipline::Ventilation:
        return QStringLiteral("REPORT OF EXAMINATION OF LOCAL EXHAUST VENTILATION");
    case Discipline::PowerPress:
        return QStringLiteral("REPORT OF THOROUGH EXAMINATION - POWER PRESS");
    }
    return {};
}

// Item 42 ends in 000042; a number above 999999 is printed in full and makes the id longer.
QString itemIdText(Discipline d, int item) {
    return QStringLiteral("%1%2")
        .arg(DemoContent::itemLetter(d))
        .arg(item, 6, 10, QLatin1Char('0'));
}

} // namespace qd::server::demo
