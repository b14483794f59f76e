#include "app/flowsummaryview.h"

#include "catalog/nodetyperegistry.h"
#include "model/workflow.h"
#include "ui/common/approuter.h"
#include "ui/common/glasscard.h"
#include "ui/common/iconmap.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

FlowSummaryView::FlowSummaryView(Workflow& flow, AppRouter& router, QWidget* parent) : QWidget(parent)
{
    auto* title = new QLabel(flow.name());
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setPixelSize(22);
    font.setWeight(QFont::DemiBold);
    title->setFont(font);

    const int nodes = int(flow.nodes().size());
    auto* facts = new QLabel(QStringLiteral("%1 · %2 connections · %3")
                                 .arg(nodes == 1 ? QStringLiteral("1 node") : QStringLiteral("%1 nodes").arg(nodes))
                                 .arg(flow.connections().size())
                                 .arg(flow.isEnabled() ? QStringLiteral("armed") : QStringLiteral("not armed")));
    QPalette muted = facts->palette();
    muted.setColor(QPalette::WindowText, palette().color(QPalette::PlaceholderText));
    facts->setPalette(muted);

    auto* list = new QListWidget;
    list->setFrameShape(QFrame::NoFrame);
    list->setAutoFillBackground(false);
    list->viewport()->setAutoFillBackground(false);
    for (const auto& node : flow.nodes()) {
        const auto definition = NodeTypeRegistry::shared().definition(node->typeID());
        const QColor tint = definition ? nodeCategoryColor(definition->category) : palette().color(QPalette::WindowText);
        auto* item = new QListWidgetItem(symbolIcon(definition ? definition->icon : QString(), tint),
                                         node->displayName());
        item->setToolTip(node->typeID());
        list->addItem(item);
    }

    auto* card = new GlassCard(12);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->addWidget(list);

    auto* note = new QLabel(QStringLiteral("The canvas editor for flows is not part of this build yet."));
    note->setPalette(muted);
    auto* back = new QPushButton(QStringLiteral("Back to Library"));
    connect(back, &QPushButton::clicked, &router, &AppRouter::goHome);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 20, 28, 20);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addWidget(facts);
    layout->addWidget(card, 1);
    layout->addWidget(note);
    layout->addWidget(back, 0, Qt::AlignLeft);
}
