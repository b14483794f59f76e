#include "ui/canvas/canvaspreviews.h"

PreviewCardPress PreviewCardPress::of(const QSet<PreviewKey>& selected, const PreviewKey& key, bool toggling,
                                      bool flowLocked)
{
    PreviewCardPress press;
    press.opensInlineEdit = !flowLocked;
    if (!toggling) {
        press.selectedKeys = {key};
        press.clearsFlowSelection = true;
        return press;
    }
    press.selectedKeys = selected;
    if (!press.selectedKeys.remove(key))
        press.selectedKeys.insert(key);
    return press;
}
