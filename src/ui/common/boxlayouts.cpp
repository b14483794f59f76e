#include "ui/common/boxlayouts.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QVBoxLayout* columnLayout(QWidget* owner, QMargins margins, int spacing)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

QHBoxLayout* rowLayout(QWidget* owner, QMargins margins, int spacing)
{
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}
