/*
 * Answers three questions about a view kind, each with its own switch and no state, so calls may
 * come in any order. The switches for keeping and naming list each kind and have no default, which
 * lets a compiler that checks enum switches point out a kind added later. The answers are
 * independent: Graph is reset by a condition change but not kept, while Html and Pdf are kept but
 * not reset.
 */
#include "frame/ViewKind.h"

namespace qd::frame {

bool ViewKinds::isKept(ViewKind kind) {
    switch (kind) {
    case ViewKind::Search:
    case ViewKind::Alerts:
    case ViewKind::Dates:
    case ViewKind::Html:
    case ViewKind::Pdf:
    case ViewKind::Recent:
    case ViewKind::Locations:
        return true;
    case ViewKind::Graph:
    case ViewKind::History:
    case ViewKind::Login:
    case ViewKind::PolicySelection:
    case ViewKind::Account:
        return false;
    }
    return false;
}

// A kind added to the enum falls into the default and counts as unaffected until it is listed
// here.
bool ViewKinds::isResetByConditionChange(ViewKind kind) {
    switch (kind) {
    case ViewKind::Locations:
    case ViewKind::Search:
    case ViewKind::Alerts:
    case ViewKind::Graph:
    case ViewKind::Dates:
    case ViewKind::Recent:
        return true;
    default:
        return false;
    }
}

QString ViewKinds::name(ViewKind kind) {
    switch (kind) {
    case ViewKind::Recent:
        return QStringLiteral("Recent");
    case ViewKind::Search:
        return QStringLiteral("Search");
    case ViewKind::Alerts:
        return QStringLiteral("Alerts");
    case ViewKind::Graph:
        return QStringLiteral("Graph");
    case ViewKind::Dates:
        return QStringLiteral("Dates");
    case ViewKind::History:
        return QStringLiteral("History");
    case ViewKind::Locations:
        return QStringLiteral("Locations");
    case ViewKind::Html:
        return QStringLiteral("Html");
    case ViewKind::Pdf:
        return QStringLiteral("Pdf");
    case ViewKind::Login:
        return QStringLiteral("Login");
    case ViewKind::PolicySelection:
        return QStringLiteral("PolicySelection");
    case ViewKind::Account:
        return QStringLiteral("Account");
    }
    // Reached just for a number cast to ViewKind that matches no enumerator.
    return QString();
}

} // namespace qd::frame
