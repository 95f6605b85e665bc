#pragma once
// Writes a visit's own HTML report document (ReportBodyData); PDF bodies come from a shared
// pool made once per store.

#include "appserver/demo/DemoPlan.h"
#include "appserver/demo/DemoRandom.h"
#include "appserver/demo/TableInserter.h"

namespace qd::server::demo {

class ReportBodyWriter {
public:
    ReportBodyWriter(sqlite3* db, int* nextBodyId);

    TableInserter& table() { return m_bodies; }

    /// Builds and stores the visit's HTML document under a new body id, set in f.bodyId.
    bool writeHtml(VisitFacts& f, DemoRandom& r);

private:
    TableInserter m_bodies;
    int* m_nextBodyId;
    const int m_bodyId = m_bodies.column("BodyId");
    const int m_html = m_bodies.column("theHTML");
};

} // namespace qd::server::demo
