#include "ui/special-editors/testinputkind.h"

#include "catalog/nodetypeids.h"

TestInputView testInputViewFor(const QString& typeID)
{
    if (typeID == NodeTypeID::triggerWebhook)
        return TestInputView::Payload;
    if (typeID == NodeTypeID::triggerClipboard)
        return TestInputView::Clipboard;
    if (typeID == NodeTypeID::triggerAppEvent)
        return TestInputView::AppEvent;
    if (typeID == NodeTypeID::triggerFileChanged || typeID == NodeTypeID::triggerDirectoryChanged)
        return TestInputView::FileWatcher;
    if (typeID == NodeTypeID::triggerPhotoAdded)
        return TestInputView::PhotoAdded;
    if (typeID == NodeTypeID::actionZip || typeID == NodeTypeID::actionUnzip)
        return TestInputView::FileAction;
    return TestInputView::None;
}
