#pragma once

#include <QString>

#include <expected>

// Raises this process's soft limit on open files to its hard limit (or to the
// kernel's per-process ceiling when the hard limit is unlimited), so the
// database, the file nodes and the servers' connections do not share the
// small default of 1,024. Gives the soft limit now in force.
std::expected<quint64, QString> raiseOpenFileLimit();
