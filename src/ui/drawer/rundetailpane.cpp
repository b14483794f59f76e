#include "ui/drawer/rundetailpane.h"

#include "ui/common/clipboardwriter.h"
#include "ui/common/copytoastmanager.h"
#include "ui/common/iconmap.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/runs-model/logdisplay.h"
#include "ui/runs-model/runstatus.h"
#include "ui/runs/terminallogview.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

Q_LOGGING_CATEGORY(lcDrawer, "com.ferrowisps.app.run-drawer")

QPixmap dotPixmap(const QColor& colour)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(QRectF(0, 0, 8, 8));
    return pixmap;
}

}  // namespace

RunDetailPane::RunDetailPane(WorkflowViewModel& model, CopyToastManager& toasts, ClipboardWriter& clipboard,
                             UiClock clock, const ReduceMotionProvider& motion, QWidget* parent)
    : QWidget(parent), m_model(model), m_toasts(toasts), m_clipboard(clipboard)
{
    m_dot = new QLabel;
    m_dot->setFixedSize(8, 8);
    m_header = new QLabel;
    m_header->setTextFormat(Qt::PlainText);
    QFont headerFont = m_header->font();
    headerFont.setPixelSize(12);
    m_header->setFont(headerFont);
    m_header->setForegroundRole(QPalette::PlaceholderText);
    m_copy = new QToolButton;
    m_copy->setAutoRaise(true);
    m_copy->setIconSize(QSize(11, 11));
    m_copy->setAccessibleName(QStringLiteral("Copy log"));
    connect(m_copy, &QToolButton::clicked, this, [this] {
        if (m_shown)
            copyRunLog(*m_shown);
    });

    auto* headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(12, 8, 12, 8);
    headerRow->setSpacing(6);
    headerRow->addWidget(m_dot);
    headerRow->addWidget(m_header, 1);
    headerRow->addWidget(m_copy);

    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setFixedHeight(1);
    line->setForegroundRole(QPalette::Mid);

    m_placeholder = new QLabel(QStringLiteral("No run selected"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setForegroundRole(QPalette::PlaceholderText);
    m_stored = new TerminalLogView;
    m_live = new StreamingTerminalLogView(std::move(clock), motion);
    m_area = new QStackedWidget;
    m_area->addWidget(m_placeholder);
    m_area->addWidget(m_stored);
    m_area->addWidget(m_live);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(headerRow);
    column->addWidget(line);
    column->addWidget(m_area, 1);

    for (auto signal : {&RunHistoryPager::runsChanged, &RunHistoryPager::selectedRunIDChanged,
                        &RunHistoryPager::liveRunIDChanged})
        connect(&model.history(), signal, this, &RunDetailPane::refresh);
    // A new live log is always taken (it may stand where the last one did).
    connect(&model.session(), &RunSession::liveLogChanged, this, [this] {
        m_refreshed = false;
        refresh();
    });
    connect(&model.workflow(), &Workflow::nameChanged, this, &RunDetailPane::refresh);
    showCopyIcon();
    refresh();
}

void RunDetailPane::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        showCopyIcon();
}

void RunDetailPane::showCopyIcon()
{
    // Drawn in the appearance's secondary colour, again after a switch.
    m_copy->setIcon(symbolIcon(QStringLiteral("doc.on.doc"), palette().color(QPalette::PlaceholderText)));
}

QWidget* RunDetailPane::currentLogArea() const
{
    return m_area->currentWidget();
}

void RunDetailPane::refresh()
{
    const std::optional<ExecutionRun> selected = m_model.history().selectedRun();
    LiveTerminalLog* live = m_model.session().liveLog();
    const std::optional<QUuid> liveRunID = m_model.history().liveRunID();
    const bool showsLive = selected && live && liveRunID && *liveRunID == selected->id;
    // A run stored meanwhile joins the list under a stream of runs: the run
    // on show, unchanged, is not laid out again.
    if (m_refreshed && selected == m_shown && (showsLive ? live : nullptr) == m_shownLive
        && m_shownFlowName == m_model.workflow().name())
        return;
    m_refreshed = true;
    m_shown = selected;
    m_shownLive = showsLive ? live : nullptr;
    m_shownFlowName = m_model.workflow().name();
    m_dot->setVisible(selected.has_value());
    m_copy->setVisible(selected.has_value());
    if (!selected) {
        m_header->setText(QStringLiteral("Select a run to view logs"));
        m_area->setCurrentWidget(m_placeholder);
        m_live->setLiveLog(nullptr);
        return;
    }
    m_dot->setPixmap(dotPixmap(standardColor(runStatusLook(selected->status).colorName)));
    m_header->setText(runHeaderText(*selected));
    if (showsLive) {
        m_live->setLiveLog(live);
        m_area->setCurrentWidget(m_live);
    } else {
        m_live->setLiveLog(nullptr);
        m_stored->setRun(*selected, m_model.workflow());
        m_area->setCurrentWidget(m_stored);
    }
}

QString RunDetailPane::copyText(const ExecutionRun& run) const
{
    return runHeaderText(run) + QStringLiteral("\n\n") + runLogText(run, m_model.workflow());
}

bool RunDetailPane::copyRunLog(const ExecutionRun& run)
{
    const QString text = copyText(run);
    m_clipboard.writeText(text);
    if (m_clipboard.readText() != text) {
        qCWarning(lcDrawer) << "The run log did not reach the clipboard";
        return false;
    }
    m_toasts.show();
    return true;
}
