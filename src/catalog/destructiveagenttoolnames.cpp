#include "catalog/destructiveagenttoolnames.h"

const QSet<QString>& destructiveAgentToolNames()
{
    static const QSet<QString> names{
        QStringLiteral("run_script"),
        QStringLiteral("write_file"),
        QStringLiteral("apple_notes"),
        QStringLiteral("apple_reminders"),
    };
    return names;
}
