#include "ui/builder/flowbuilderchecklistview.h"

#include "ui/builder/capsulewidgets.h"
#include "ui/common/boxlayouts.h"
#include "ui/common/themecolor.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The grey line under the header and over the footer.
QFrame* hairline()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.35);"));
    return line;
}

} // namespace

FlowBuilderChecklistView::FlowBuilderChecklistView(BuilderCapsuleModel& model, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_model(model)
{
    setAttribute(Qt::WA_TranslucentBackground, false);
    setAutoFillBackground(true);
    setFixedWidth(kWidth);
    auto* column = columnLayout(this, {}, 0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 16, 10);
    header->addWidget(CapsuleStyle::textLabel(QStringLiteral("Review checklist"), CapsuleStyle::sized(this, 13, QFont::DemiBold), CapsuleStyle::kPrimary));
    header->addStretch(1);
    m_summary = CapsuleStyle::textLabel(QString(), CapsuleStyle::sized(this, 11), CapsuleStyle::kSecondary);
    header->addWidget(m_summary);
    column->addLayout(header);
    column->addWidget(hairline());

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMaximumHeight(kMaxScrollHeight);
    column->addWidget(m_scroll);

    m_footer = new QWidget;
    auto* footerColumn = columnLayout(m_footer, {}, 0);
    footerColumn->addWidget(hairline());
    auto* footerRow = new QHBoxLayout;
    footerRow->setContentsMargins(16, 10, 16, 10);
    footerRow->setSpacing(8);
    footerRow->addWidget(CapsuleStyle::symbolLabel(QStringLiteral("lock.fill"), 10, CapsuleStyle::kSecondary));
    auto* footerText = CapsuleStyle::textLabel(BuilderCapsuleModel::blockingFooterText(), CapsuleStyle::sized(this, 11), CapsuleStyle::kSecondary);
    footerText->setWordWrap(true);
    footerRow->addWidget(footerText, 1);
    footerColumn->addLayout(footerRow);
    column->addWidget(m_footer);
    rebuild();
}

void FlowBuilderChecklistView::rebuild()
{
    const BuilderCapsuleModel::ChecklistGroups groups = m_model.checklistGroups();
    m_summary->setText(groups.summary);
    m_rows = new QWidget;
    QVBoxLayout* stack = columnLayout(m_rows, {16, 16, 16, 16}, 14);
    const QColor colors[] = {QColor(255, 59, 48), QColor(255, 149, 0), QColor(52, 199, 89)};
    const auto group = [&](const QString& title, const QList<AttentionItem>& items) {
        if (items.isEmpty())
            return;
        auto* box = new QVBoxLayout;
        box->setSpacing(8);
        box->addWidget(CapsuleStyle::textLabel(title.toUpper(), CapsuleStyle::sized(this, 11, QFont::DemiBold), CapsuleStyle::kSecondary));
        for (const AttentionItem& item : items) {
            auto* row = new QHBoxLayout;
            row->setSpacing(10);
            auto* dot = new QLabel;
            QPixmap pixmap(QSize(8, 8) * devicePixelRatioF());
            pixmap.setDevicePixelRatio(devicePixelRatioF());
            pixmap.fill(Qt::transparent);
            {
                QPainter painter(&pixmap);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setPen(Qt::NoPen);
                painter.setBrush(colors[int(item.state)]);
                painter.drawEllipse(QRectF(0, 0, 8, 8));
            }
            dot->setPixmap(pixmap);
            dot->setContentsMargins(0, 4, 0, 0);
            row->addWidget(dot, 0, Qt::AlignTop);
            auto* texts = new QVBoxLayout;
            texts->setSpacing(2);
            auto* titleRow = new QHBoxLayout;
            titleRow->setSpacing(4);
            titleRow->addWidget(CapsuleStyle::textLabel(item.displayName, CapsuleStyle::sized(this, 12, QFont::Medium), CapsuleStyle::kPrimary));
            if (item.configKey) {
                QFont mono = CapsuleStyle::sized(this, 11);
                mono.setFamily(QStringLiteral("monospace"));
                mono.setStyleHint(QFont::Monospace);
                titleRow->addWidget(CapsuleStyle::textLabel(QStringLiteral("· ") + *item.configKey, mono, CapsuleStyle::kSecondary));
            }
            titleRow->addStretch(1);
            texts->addLayout(titleRow);
            if (item.state != AttentionState::Green) {
                auto* message = CapsuleStyle::textLabel(item.message, CapsuleStyle::sized(this, 11), CapsuleStyle::kSecondary);
                message->setWordWrap(true);
                texts->addWidget(message);
            }
            row->addLayout(texts, 1);
            if (item.state != AttentionState::Green) {
                row->addSpacing(8);
                auto* review = new QToolButton;
                review->setText(QStringLiteral("Review"));
                review->setFont(CapsuleStyle::sized(this, 11));
                review->setObjectName(QStringLiteral("review"));
                connect(review, &QToolButton::clicked, this, [this, item] {
                    m_model.review(item);
                    hide();
                });
                row->addWidget(review, 0, Qt::AlignTop);
            }
            box->addLayout(row);
        }
        stack->addLayout(box);
    };
    group(QStringLiteral("Needs you"), groups.red);
    group(QStringLiteral("Verify"), groups.amber);
    group(QStringLiteral("Ready"), groups.green);
    stack->addStretch(1);
    const int rowsWidth = kWidth - m_scroll->verticalScrollBar()->sizeHint().width();
    m_rows->setFixedWidth(rowsWidth);
    m_scroll->setWidget(m_rows);
    CapsuleStyle::makeClear(m_scroll);
    CapsuleStyle::applyTones(this, palette());
    stack->activate();
    const int rowsHeight = stack->hasHeightForWidth() ? stack->totalHeightForWidth(rowsWidth) : m_rows->sizeHint().height();
    m_rows->setFixedHeight(rowsHeight);
    m_scroll->setFixedHeight(std::min(kMaxScrollHeight, rowsHeight));
    m_footer->setVisible(groups.blocking);
    adjustSize();
}

void FlowBuilderChecklistView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        CapsuleStyle::applyTones(this, palette());
}

void FlowBuilderChecklistView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_model.setShowChecklist(false);
}

void FlowBuilderChecklistView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColor::panelBackground(palette()));
    painter.setPen(ThemeColor::border(palette()));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
