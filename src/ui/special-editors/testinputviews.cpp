#include "ui/special-editors/testinputviews.h"

#include "model/graphemes.h"
#include "model/nodeconfig.h"
#include "triggers/appeventtrigger.h"
#include "ui/common/boxlayouts.h"
#include "ui/common/iconmap.h"
#include "ui/common/naturalorder.h"
#include "ui/common/plainmenutext.h"
#include "ui/common/toggleswitch.h"
#include "ui/editor/workflowviewmodel.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector-kit/jsoneditorview.h"
#include "ui/inspector-kit/jsontext.h"
#include "ui/inspector-kit/pathchooser.h"
#include "ui/special-editors/specialwidgets.h"
#include "ui/special-editors/testinputkind.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

using InspectorStyle::Tone;

QList<RunningAppInfo> systemRunningApps()
{
    QList<RunningAppInfo> apps;
    for (const SystemApplicationWatcher::Listed& listed : SystemApplicationWatcher::runningApplications())
        apps.append({listed.application.bundleID, listed.application.name, listed.icon});
    return apps;
}

namespace {

QLabel* plainLabel(const QFont& font)
{
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

ToneLabel* fieldLabel(const QString& text)
{
    return new ToneLabel(text, Tone::Secondary, InspectorStyle::font(11, QFont::Medium));
}

void boxed(QLineEdit* field)
{
    field->setFont(InspectorStyle::font(12, QFont::Normal, true));
    applyFieldLook(field, "QLineEdit", FieldLook{6, 8, 6, {}});
}

}  // namespace

// --- the Run button ---

RunTestButton::RunTestButton(std::function<bool()> accented, QWidget* parent)
    : QAbstractButton(parent), m_accented(std::move(accented))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize RunTestButton::sizeHint() const
{
    return {120, QFontMetrics(InspectorStyle::font(12, QFont::DemiBold)).height() + 14};
}

void RunTestButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 6, 6);
    QColor fill(142, 142, 147);
    fill.setAlphaF(0.25f);
    // The colour follows the stored path alone; a run in progress only
    // disables the button.
    if (m_accented())
        fill = InspectorStyle::tone(Tone::Accent, palette());
    painter.fillPath(shape, fill);
    const QFont font = InspectorStyle::font(12, QFont::DemiBold);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text());
    const int total = 10 + 6 + textWidth;
    const int x = (width() - total) / 2;
    painter.drawPixmap(QRect(x, (height() - 10) / 2, 10, 10),
                       symbolPixmap(QStringLiteral("play.fill"), Qt::white, 10, devicePixelRatioF()));
    painter.setPen(Qt::white);
    painter.setFont(font);
    painter.drawText(QRect(x + 16, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

// --- header ---

// --- frame ---

TestSectionView::TestSectionView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion,
                                 const QString& title, QWidget* parent)
    : QWidget(parent), m_node(std::move(node)), m_vm(workflowVM), m_motion(std::move(motion))
{
    setObjectName(QStringLiteral("testInput"));
    m_header = new InspectorSectionHeader(QStringLiteral("play.circle"), title);
    m_mark = new SymbolView(QStringLiteral("checkmark.circle.fill"), 10, Tone::Secondary);
    m_mark->setObjectName(QStringLiteral("status"));
    m_mark->hide();
    m_header->addTrailing(m_mark);
    connect(m_header, &QAbstractButton::clicked, this, &TestSectionView::toggleRequested);
    const FoldMotion::Section section = m_motion.layOutSection(this, m_header, 8);
    m_body = section.body;
    m_content = section.content;
}

void TestSectionView::setStatus(Status status)
{
    m_status = status;
    m_mark->setVisible(status != Status::None);
    if (status == Status::Check) {
        m_mark->setSymbol(QStringLiteral("checkmark.circle.fill"));
        m_mark->setColor([](const QPalette&) {
            QColor green = SpecialStyle::green();
            green.setAlphaF(0.6f);
            return green;
        });
    } else if (status == Status::Warning) {
        m_mark->setSymbol(QStringLiteral("exclamationmark.triangle.fill"));
        m_mark->setColor([](const QPalette&) { return SpecialStyle::orange(); });
    }
}

void TestSectionView::markFilled(bool filled)
{
    setStatus(filled ? Status::Check : Status::None);
}

void TestSectionView::setExpanded(bool expanded)
{
    m_header->setExpanded(expanded);
    m_motion.fold(m_body, expanded);
}

QString TestSectionView::text(const QString& key, const QString& fallback) const
{
    return nodeconfig::text(m_node->config(), key).value_or(fallback);
}

void TestSectionView::write(const QString& key, const QString& value)
{
    m_vm.updateNodeConfig(m_node->id(), key, AnyCodable(value));
}

void TestSectionView::addHint(const QString& hint)
{
    auto* label = new ToneLabel(hint, Tone::Tertiary, InspectorStyle::font(11));
    label->setWordWrap(true);
    m_content->addWidget(label);
}

QLineEdit* TestSectionView::addPathGroup(const QString& label, const QString& placeholder, const QString& key,
                                         const QString& tooltip, std::function<std::optional<QString>()> browse)
{
    QVBoxLayout* column = addLabelledGroup(label);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* field = new QLineEdit;
    field->setObjectName(key);
    field->setPlaceholderText(placeholder);
    boxed(field);
    field->setText(text(key));
    connect(field, &QLineEdit::textEdited, this, [this, key](const QString& value) { write(key, value); });
    row->addWidget(field, 1);
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("browse"));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setFixedSize(28, 28);
    button->setIconSize(QSize(11, 11));
    applySymbolIcon(button, QStringLiteral("folder"), InspectorStyle::toneOf(Tone::Secondary));
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 6px; background: rgba(255, 255, 255, 15); }"));
    connect(button, &QToolButton::clicked, this, [this, key, browse] {
        // The dialog runs an event loop of its own, in which a rebuild of
        // the inspector can delete this view: its answer then goes nowhere.
        // Cancel writes nothing.
        const QPointer<TestSectionView> self(this);
        const std::optional<QString> chosen = browse();
        if (self && chosen)
            write(key, *chosen);
    });
    row->addWidget(button);
    column->addLayout(row);
    return field;
}

QVBoxLayout* TestSectionView::addLabelledGroup(const QString& label)
{
    auto* group = new QWidget;
    QVBoxLayout* column = columnLayout(group, {0, 0, 0, 0}, 4);
    column->addWidget(fieldLabel(label));
    m_content->addWidget(group);
    return column;
}

void TestSectionView::syncField(QLineEdit* field, const QString& key)
{
    const QString stored = text(key);
    if (field->text() != stored) {
        const QSignalBlocker blocker(field);
        field->setText(stored);
    }
}

// --- webhook ---

TestPayloadView::TestPayloadView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion,
                                 QWidget* parent)
    : TestSectionView(std::move(node), workflowVM, std::move(motion), tr("Test Payload"), parent)
{
    setObjectName(QStringLiteral("testPayload"));
    addHint(tr("JSON body sent when you press Run"));
    m_editor = new JSONEditorView;
    m_editor->setMinimumHeight(100);
    connect(m_editor, &JSONEditorView::textEdited, this, [this](const QString& value) {
        write(QStringLiteral("testPayload"), value);
        check(value);
    });
    content()->addWidget(m_editor);
    m_errorRow = new QWidget;
    QHBoxLayout* errorLine = rowLayout(m_errorRow, {0, 0, 0, 0}, 4);
    errorLine->addWidget(new SymbolView(QStringLiteral("exclamationmark.triangle.fill"), 10,
                                        [](const QPalette&) { return SpecialStyle::orange(); }),
                         0, Qt::AlignTop);
    m_errorText = plainLabel(InspectorStyle::font(11));
    m_errorText->setObjectName(QStringLiteral("jsonError"));
    m_errorText->setWordWrap(true);
    QPalette orange = m_errorText->palette();
    orange.setColor(QPalette::WindowText, SpecialStyle::orange());
    m_errorText->setPalette(orange);
    errorLine->addWidget(m_errorText, 1);
    content()->addWidget(m_errorRow);
    // A bad stored payload shows its warning at once, also while closed.
    check(text(QStringLiteral("testPayload")));
    refresh();
}

void TestPayloadView::check(const QString& value)
{
    m_jsonError = validateJSON(value);
    m_errorRow->setVisible(m_jsonError.has_value());
    m_errorText->setText(m_jsonError.value_or(QString()));
    const std::optional<QString> stored = nodeconfig::text(m_node->config(), QStringLiteral("testPayload"));
    const bool valid = stored && !stored->trimmed().isEmpty() && !m_jsonError;
    setStatus(m_jsonError ? Status::Warning : valid ? Status::Check : Status::None);
}

void TestPayloadView::refresh()
{
    const std::optional<QString> stored = nodeconfig::text(m_node->config(), QStringLiteral("testPayload"));
    m_editor->setText(stored.value_or(emptyTemplate));
    check(stored.value_or(QString()));
}

// --- clipboard ---

ClipboardTestView::ClipboardTestView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion,
                                     QWidget* parent)
    : TestSectionView(std::move(node), workflowVM, std::move(motion), tr("Test Input"), parent)
{
    setObjectName(QStringLiteral("clipboardTest"));
    addHint(tr("Simulated clipboard text used when you press Run"));
    auto* box = new RoundedPanel(SpecialStyle::fieldFill(), SpecialStyle::fieldOutline(), 6);
    // The editor alone in the box: no spacing to keep.
    QVBoxLayout* boxLayout = columnLayout(box, {6, 6, 6, 6}, 0);
    m_editor = new QPlainTextEdit;
    m_editor->setObjectName(QStringLiteral("testPayload"));
    m_editor->setFrameShape(QFrame::NoFrame);
    m_editor->setFont(InspectorStyle::font(12, QFont::Normal, true));
    m_editor->setMinimumHeight(80);
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    m_editor->viewport()->setAutoFillBackground(false);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_syncing)
            write(QStringLiteral("testPayload"), m_editor->toPlainText());
    });
    boxLayout->addWidget(m_editor);
    content()->addWidget(box);
    m_count = new ToneLabel(QString(), Tone::Tertiary, InspectorStyle::font(11));
    m_count->setObjectName(QStringLiteral("count"));
    content()->addWidget(m_count);
    refresh();
}

QString ClipboardTestView::countText() const
{
    return m_count->text();
}

void ClipboardTestView::refresh()
{
    const QString stored = text(QStringLiteral("testPayload"));
    if (m_editor->toPlainText() != stored) {
        m_syncing = true;
        m_editor->setPlainText(stored);
        m_syncing = false;
    }
    m_count->setText(tr("%1 characters").arg(graphemeCount(stored)));
    markFilled(!stored.isEmpty());
}

// --- app event ---

AppEventTestView::AppEventTestView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion,
                                   const RunningAppsListing& runningApps, QWidget* parent)
    : TestSectionView(std::move(node), workflowVM, std::move(motion), tr("Test App"), parent)
{
    setObjectName(QStringLiteral("appEventTest"));
    addHint(tr("Select a running app to simulate the event when you press Run"));
    m_button = new PanelButton(SpecialStyle::fieldFill(), SpecialStyle::fieldOutline(), 6);
    m_button->setObjectName(QStringLiteral("appMenu"));
    QHBoxLayout* row = rowLayout(m_button, {10, 7, 10, 7}, 6);
    m_icon = new QLabel;
    m_icon->setFixedSize(16, 16);
    row->addWidget(m_icon);
    m_label = plainLabel(InspectorStyle::font(13));
    row->addWidget(m_label, 1);
    row->addWidget(new SymbolView(QStringLiteral("chevron.up.chevron.down"), 10, Tone::Secondary));
    for (QWidget* child : m_button->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_menu = new QMenu(m_button);
    connect(m_button, &QAbstractButton::clicked, this,
            [this] { m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height()))); });
    content()->addWidget(m_button);
    fillMenu();
    refresh();
    if (!runningApps)
        return;
    // The list comes back to this view while it lives.
    runningApps(this, [this](QList<RunningAppInfo> apps) { setRunningApps(sorted(std::move(apps))); });
}

QList<RunningAppInfo> AppEventTestView::sorted(QList<RunningAppInfo> apps)
{
    apps.removeIf([](const RunningAppInfo& app) { return app.name.isEmpty(); });
    std::stable_sort(apps.begin(), apps.end(),
                     [](const RunningAppInfo& a, const RunningAppInfo& b) { return naturalCompare(a.name, b.name) < 0; });
    return apps;
}

void AppEventTestView::setRunningApps(const QList<RunningAppInfo>& apps)
{
    m_apps = apps;
    fillMenu();
    refresh();
}

QString AppEventTestView::labelText() const
{
    return m_label->text();
}

void AppEventTestView::fillMenu()
{
    m_menu->clear();
    if (m_apps.isEmpty()) {
        m_menu->addAction(tr("No apps running"))->setEnabled(false);
        return;
    }
    for (const RunningAppInfo& app : std::as_const(m_apps)) {
        QAction* action = m_menu->addAction(plainMenuText(app.name));
        if (!app.iconName.isEmpty())
            action->setIcon(QIcon::fromTheme(app.iconName));
        connect(action, &QAction::triggered, this, [this, name = app.name] { write(QStringLiteral("testApp"), name); });
    }
}

void AppEventTestView::refresh()
{
    const QString stored = text(QStringLiteral("testApp"));
    QPalette labelPalette = m_label->palette();
    if (stored.isEmpty()) {
        m_label->setText(tr("Choose a running app..."));
        QColor prompt = InspectorStyle::tone(Tone::Secondary, palette());
        prompt.setAlphaF(prompt.alphaF() * 0.5f);
        labelPalette.setColor(QPalette::WindowText, prompt);
        m_icon->hide();
    } else {
        m_label->setText(stored);
        labelPalette.setColor(QPalette::WindowText, InspectorStyle::tone(Tone::Primary, palette()));
        const auto match = std::find_if(m_apps.cbegin(), m_apps.cend(), [&](const RunningAppInfo& app) { return app.name == stored; });
        const bool icon = match != m_apps.cend() && !match->iconName.isEmpty();
        if (icon)
            m_icon->setPixmap(QIcon::fromTheme(match->iconName).pixmap(16, 16));
        m_icon->setVisible(icon);
    }
    m_label->setPalette(labelPalette);
    markFilled(!stored.isEmpty());
}

// --- file watcher ---

FileWatcherTestView::FileWatcherTestView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion,
                                         PathChooser& paths, QWidget* parent)
    : TestSectionView(std::move(node), workflowVM, std::move(motion), tr("Test Input"), parent)
{
    setObjectName(QStringLiteral("fileWatcherTest"));
    addHint(tr("Simulated file event used when you press Run"));
    m_path = addPathGroup(tr("File Path"), QStringLiteral("/path/to/file.txt"), QStringLiteral("testFilePath"),
                          QStringLiteral("Browse..."),
                          [this, &paths] { return paths.choose(window(), PathChooser::Kind::File, PathChooser::Filter::Any); });
    QVBoxLayout* column = addLabelledGroup(tr("Change Type"));
    m_change = new SegmentedPicker({{tr("Created"), QStringLiteral("created")},
                                    {tr("Modified"), QStringLiteral("modified")},
                                    {tr("Deleted"), QStringLiteral("deleted")}});
    m_change->setObjectName(QStringLiteral("testChangeType"));
    connect(m_change, &SegmentedPicker::chosen, this, [this](const QString& value) { write(QStringLiteral("testChangeType"), value); });
    column->addWidget(m_change);
    refresh();
}

void FileWatcherTestView::refresh()
{
    syncField(m_path, QStringLiteral("testFilePath"));
    m_change->setValue(text(QStringLiteral("testChangeType"), QStringLiteral("created")));
    markFilled(!text(QStringLiteral("testFilePath")).isEmpty());
}

// --- photo ---

PhotoAddedTestView::PhotoAddedTestView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion,
                                       PathChooser& paths, QWidget* parent)
    : TestSectionView(std::move(node), workflowVM, std::move(motion), tr("Test Input"), parent)
{
    setObjectName(QStringLiteral("photoTest"));
    addHint(tr("Simulated photo used when you press Run"));
    m_path = addPathGroup(tr("Image Path"), QStringLiteral("/path/to/image.png"), QStringLiteral("testImagePath"),
                          QStringLiteral("Browse..."),
                          [this, &paths] { return paths.choose(window(), PathChooser::Kind::File, PathChooser::Filter::Images); });
    auto* row = new QHBoxLayout;
    row->addWidget(fieldLabel(tr("Is Screenshot")));
    row->addStretch(1);
    m_screenshot = new ToggleSwitch(ToggleSwitch::Size::Mini);
    m_screenshot->setObjectName(QStringLiteral("testIsScreenshot"));
    m_screenshot->setAccessibleName(tr("Is Screenshot"));
    connect(m_screenshot, &ToggleSwitch::clicked, this,
            [this](bool on) { m_vm.updateNodeConfig(m_node->id(), QStringLiteral("testIsScreenshot"), AnyCodable(on)); });
    row->addWidget(m_screenshot);
    content()->addLayout(row);
    refresh();
}

void PhotoAddedTestView::refresh()
{
    syncField(m_path, QStringLiteral("testImagePath"));
    const QSignalBlocker blocker(m_screenshot);
    m_screenshot->setChecked(nodeconfig::flag(m_node->config(), QStringLiteral("testIsScreenshot")).value_or(false));
    markFilled(!text(QStringLiteral("testImagePath")).isEmpty());
}

// --- file action ---

FileActionTestView::FileActionTestView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion,
                                       PathChooser& paths, QWidget* parent)
    : TestSectionView(std::move(node), workflowVM, std::move(motion), tr("Test Input"), parent)
{
    setObjectName(QStringLiteral("fileActionTest"));
    const bool zip = isZip();
    addHint(zip ? tr("Pick a file or folder, then press Run to test this node.")
                : tr("Pick a .zip archive, then press Run to test this node."));
    m_path = addPathGroup(zip ? tr("File or Folder to Zip") : tr("Archive to Unzip"),
                          zip ? QStringLiteral("/path/to/item") : QStringLiteral("/path/to/archive.zip"),
                          QStringLiteral("testFilePath"), QStringLiteral("Browse\u2026"), [this, &paths, zip] {
                              return zip ? paths.choose(window(), PathChooser::Kind::FileOrFolder, PathChooser::Filter::Any)
                                         : paths.choose(window(), PathChooser::Kind::File, PathChooser::Filter::ZipArchives);
                          });
    m_run = new RunTestButton([this] { return m_accented; });
    m_run->setObjectName(QStringLiteral("run"));
    m_run->setText(tr("Run"));
    // Runs the flow from this node on the chosen file (the model trims the
    // path and says so when nothing is left).
    connect(m_run, &QAbstractButton::clicked, this, [this] { m_vm.session().testNode(*m_node); });
    content()->addWidget(m_run);
    connect(&m_vm.session(), &RunSession::isRunningChanged, this, &FileActionTestView::refresh);
    refresh();
}

bool FileActionTestView::isZip() const
{
    return m_node->typeID() == u"action.zip";
}

void FileActionTestView::refresh()
{
    syncField(m_path, QStringLiteral("testFilePath"));
    const bool chosen = !text(QStringLiteral("testFilePath")).isEmpty();
    m_accented = chosen;
    m_run->setEnabled(chosen && !m_vm.session().isRunning());
    m_run->update();
    markFilled(chosen);
}

std::unique_ptr<TestSectionView> makeTestInputView(WorkflowNodePtr node, WorkflowViewModel& workflowVM,
                                                   const TestInputServices& services)
{
    // The file views need the file dialog.
    PathChooser* paths = services.paths;
    const FoldMotion& motion = services.motion;
    switch (testInputViewFor(node->typeID())) {
    case TestInputView::None: return nullptr;
    case TestInputView::Payload: return std::make_unique<TestPayloadView>(std::move(node), workflowVM, motion);
    case TestInputView::Clipboard: return std::make_unique<ClipboardTestView>(std::move(node), workflowVM, motion);
    case TestInputView::AppEvent:
        return std::make_unique<AppEventTestView>(std::move(node), workflowVM, motion, services.runningApps);
    case TestInputView::FileWatcher:
        return paths ? std::make_unique<FileWatcherTestView>(std::move(node), workflowVM, motion, *paths) : nullptr;
    case TestInputView::PhotoAdded:
        return paths ? std::make_unique<PhotoAddedTestView>(std::move(node), workflowVM, motion, *paths) : nullptr;
    case TestInputView::FileAction:
        return paths ? std::make_unique<FileActionTestView>(std::move(node), workflowVM, motion, *paths) : nullptr;
    }
    return nullptr;
}
