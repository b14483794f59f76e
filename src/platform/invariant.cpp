#include "platform/invariant.h"

#include <QLoggingCategory>

namespace {
Q_LOGGING_CATEGORY(lcInvariant, "com.ferrowisps.app.invariant")
}

bool invariantHolds(bool condition, const char* what, const std::source_location& where)
{
    if (!condition) {
        qCCritical(lcInvariant).nospace() << "Broken invariant: " << what << " (" << where.file_name() << ':'
                                          << where.line() << ", " << where.function_name() << ')';
    }
    return condition;
}
