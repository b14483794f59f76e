#include "ai/aichat.h"

QString chatMessageRoleRawValue(ChatMessageRole role)
{
    switch (role) {
    case ChatMessageRole::system: return QStringLiteral("system");
    case ChatMessageRole::user: return QStringLiteral("user");
    case ChatMessageRole::assistant: return QStringLiteral("assistant");
    case ChatMessageRole::tool: return QStringLiteral("tool");
    }
    return QString();
}
