#include "store/executionhistoryindex.h"

#include "store/databasesession.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcHistoryIndex, "com.ferrowisps.app.database")
}

void ensureExecutionHistoryIndex(DatabaseSession& session)
{
    // The literal 'failed' is what lets SQLite use this partial index for the
    // failure-count statement, whose condition names the same literal.
    // Without it the counts are only slower, so a failure is logged and the
    // store carries on.
    if (auto made = session.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_executions_failed\n"
                                                   "ON executions(workflow_id) WHERE status = 'failed'"));
        !made)
        qCWarning(lcHistoryIndex) << "The failure index of the run history could not be made:"
                                  << made.error().errorDescription();
}
