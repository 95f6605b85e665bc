#pragma once
// A client's SQL text as the store runs it, for the benchmarks that show or time the translated
// text on a connection of their own.

#include "appserver/sql/SqlTranslator.h"

#include <QString>

namespace qd::bench {

/// The translator set up as the store sets it up.
const server::SqlTranslator& storeTranslator();

/// `clientSql` translated for the store, or a comment line saying why it could not be.
QString translatedForStore(const QString& clientSql);

} // namespace qd::bench
