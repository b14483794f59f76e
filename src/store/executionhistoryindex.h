#pragma once

class DatabaseSession;

// Adds the index that the failure counts read: only failed runs, by flow, so
// counting them never reads the run rows themselves (with many runs that read
// costs far more than the count). Creating it once on an existing file scans
// the table once; afterwards it is a no-op. A failure is passed over: the
// counts are then still right, only slower.
void ensureExecutionHistoryIndex(DatabaseSession& session);
