#include "ui/special-editors/variableslegendview.h"

#include "ui/common/clipboardwriter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/widgetrelease.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector-kit/sectionheader.h"
#include "ui/special-editors/specialwidgets.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using InspectorStyle::Tone;

VariablesLegendView::VariablesLegendView(ClipboardWriter& clipboard, CopyToastManager& toasts, FoldMotion motion,
                                         QWidget* parent)
    : QWidget(parent), m_clipboard(clipboard), m_toasts(toasts), m_motion(std::move(motion))
{
    setObjectName(QStringLiteral("variablesLegend"));
    m_header = new InspectorSectionHeader(QStringLiteral("curlybraces"), tr("Variables"));
    m_header->setSubtitle(tr("Click to copy"));
    connect(m_header, &QAbstractButton::clicked, this, &VariablesLegendView::toggleRequested);
    const FoldMotion::Section section = m_motion.layOutSection(this, m_header, 4);
    m_rows = section.body;
    m_rowLayout = section.content;
}

QString VariablesLegendView::token(const QString& key)
{
    return QStringLiteral("{{") + key + QStringLiteral("}}");
}

void VariablesLegendView::setVariables(const QList<PayloadVariable>& variables)
{
    if (variables == m_variables)
        return;
    m_variables = variables;
    if (m_expanded)
        rebuildRows();
}

void VariablesLegendView::setExpanded(bool expanded)
{
    m_header->setExpanded(expanded);
    if (expanded == m_expanded)
        return;
    m_expanded = expanded;
    if (expanded)
        rebuildRows();
    // Closing keeps the rows, so they fold away with the body.
    m_motion.fold(m_rows, expanded);
}

QWidget* VariablesLegendView::row(const QString& key) const
{
    // Rows of an earlier build wait hidden for their freeing: not those.
    for (QWidget* row : m_rows->findChildren<QWidget*>(QStringLiteral("variable:") + key))
        if (!row->isHidden())
            return row;
    return nullptr;
}

void VariablesLegendView::copyToken(const PayloadVariable& variable)
{
    m_clipboard.writeText(token(variable.key));
    m_toasts.show();
}

void VariablesLegendView::rebuildRows()
{
    // The header's click that opens the legend rebuilds its rows: the old
    // ones go on the next turn.
    releaseLayoutWidgets(m_rowLayout);
    for (const PayloadVariable& variable : std::as_const(m_variables)) {
        auto* button = new PanelButton({}, {}, 0);
        button->setObjectName(QStringLiteral("variable:") + variable.key);
        button->setToolTip(token(variable.key));
        auto* line = new QHBoxLayout(button);
        line->setContentsMargins(0, 3, 0, 3);
        line->setSpacing(0);
        auto* pill = new RoundedPanel([](const QPalette& p) { return InspectorStyle::pillBackground(p); }, {}, 4);
        auto* pillRow = new QHBoxLayout(pill);
        pillRow->setContentsMargins(8, 4, 8, 4);
        pillRow->addWidget(new ToneLabel(token(variable.key), Tone::Primary, InspectorStyle::font(11, QFont::Normal, true)));
        line->addWidget(pill);
        line->addSpacing(8);
        auto* description = new ElidedText(Qt::ElideRight, InspectorStyle::font(11));
        description->setColor([](const QPalette& p) { return InspectorStyle::tone(Tone::Tertiary, p); });
        description->setText(variable.description);
        line->addWidget(description, 1);
        for (QWidget* child : button->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(button, &QAbstractButton::clicked, this, [this, variable] { copyToken(variable); });
        m_rowLayout->addWidget(button);
    }
}
