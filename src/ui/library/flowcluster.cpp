#include "ui/library/flowcluster.h"

#include "model/uuidtext.h"

QString FlowCluster::id() const
{
    switch (kind.kind) {
    case Kind::Case::Trigger: return QStringLiteral("trigger-") + kind.groupKey;
    case Kind::Case::Folder: return QStringLiteral("folder-") + uuidText(kind.folderID);
    case Kind::Case::RunningNow: return QStringLiteral("running-now");
    case Kind::Case::Favorites: return QStringLiteral("favorites");
    case Kind::Case::Ungrouped: return QStringLiteral("ungrouped");
    }
    return {};
}

size_t qHash(const FlowCluster::Kind& kind, size_t seed)
{
    return qHashMulti(seed, int(kind.kind), kind.groupKey, kind.folderID);
}
