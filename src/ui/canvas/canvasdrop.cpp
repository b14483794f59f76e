#include "ui/canvas/canvasdrop.h"

#include "catalog/nodetyperegistry.h"

#include <QMimeData>
#include <QUrl>

CanvasDrop CanvasDrop::of(const QMimeData& data, const NodeTypeRegistry& types)
{
    // The first local file wins; remote addresses are not files to read.
    for (const QUrl& url : data.urls()) {
        if (url.isLocalFile())
            return {Kind::file, url.toLocalFile()};
    }
    if (data.hasText() && types.definition(data.text()))
        return {Kind::nodeType, data.text()};
    return {};
}

bool CanvasDrop::landsOn(bool onInputTrigger) const
{
    switch (kind) {
    case Kind::file: return onInputTrigger;
    case Kind::nodeType: return true;
    case Kind::none: return false;
    }
    return false;
}
