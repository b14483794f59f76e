#include "store/executionhistoryindex.h"

#include "store/databasesession.h"

void ensureExecutionHistoryIndex(DatabaseSession& session)
{
    // The literal 'failed' is what lets SQLite use this partial index for the
    // failure-count statement, whose condition names the same literal.
    (void)session.execute(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_executions_failed\n"
                                         "ON executions(workflow_id) WHERE status = 'failed'"));
}
