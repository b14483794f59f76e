#include "ui/library/librarysheets.h"

#include "model/foldercolor.h"
#include "model/onelinename.h"
#include "model/workflow.h"
#include "ui/common/iconmap.h"
#include "ui/common/plaintooltip.h"
#include "ui/common/themecolor.h"
#include "ui/library/libraryenvironment.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

QString trimmedBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

// Whether the typed text names a folder: more than blanks, and more than
// control characters, which would leave the folder without a visible name.
bool namesAFolder(const QString& text)
{
    const std::optional<QString> name = oneLineName(text);
    return name && !trimmedBlanks(*name).isEmpty();
}

QLabel* plainLabel(const QString& text, int pixels, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont f = label->font();
    f.setPixelSize(pixels);
    f.setWeight(weight);
    label->setFont(f);
    return label;
}

QIcon swatchIcon(const QString& hex, bool selected)
{
    QPixmap pixmap(40, 40);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colorFromHex(hex));
    painter.drawEllipse(QRectF(0, 0, 20, 20));
    if (selected)
        painter.drawPixmap(QRect(5, 5, 10, 10), symbolPixmap(QStringLiteral("checkmark"), Qt::white, 10, 2));
    return QIcon(pixmap);
}

}  // namespace

ImportConfirmationSheet::ImportConfirmationSheet(const Workflow& workflow, std::function<void()> onImport,
                                                 std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent), m_onImport(std::move(onImport)), m_onCancel(std::move(onCancel)),
      m_name(plainLabel({}, 13, QFont::Normal, this)), m_count(plainLabel({}, 11, QFont::Normal, this)),
      m_import(new QPushButton(QStringLiteral("Import"), this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    setWindowTitle(QStringLiteral("Import Flow"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(kWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(28, 28, 28, 28);
    layout->setSpacing(20);
    auto* icon = new QLabel(this);
    icon->setPixmap(symbolPixmap(QStringLiteral("square.and.arrow.down"), LibraryStyle::blue(), 36, devicePixelRatioF()));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    QLabel* title = plainLabel(QStringLiteral("Import Flow?"), 17, QFont::Bold, this);
    for (QLabel* label : {title, m_name, m_count}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(label != m_name);
        texts->addWidget(label);
    }
    // The name is one line, shortened to the sheet's width: a long name must
    // neither widen the sheet nor be cut off at both ends.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QPalette muted = m_count->palette();
    muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
    m_count->setPalette(muted);
    layout->addLayout(texts);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_import);
    buttons->addStretch();
    layout->addLayout(buttons);
    m_import->setDefault(true);
    m_import->setAutoDefault(true);
    m_cancel->setAutoDefault(false);
    connect(m_import, &QPushButton::clicked, this, [this] {
        if (m_onImport)
            m_onImport();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    const int nameRoom = kWidth - layout->contentsMargins().left() - layout->contentsMargins().right();
    const auto refresh = [this, flow = &workflow, nameRoom] {
        const QString quoted = QStringLiteral("\"%1\"").arg(flow->name());
        const QString shown = m_name->fontMetrics().elidedText(quoted, Qt::ElideRight, nameRoom);
        m_name->setText(shown);
        m_name->setToolTip(shown == quoted ? QString() : plainToolTip(flow->name()));
        m_count->setText(nodeCountText(flow->nodes().size()));
    };
    connect(&workflow, &Workflow::nameChanged, this, refresh);
    connect(&workflow, &Workflow::nodesChanged, this, refresh);
    refresh();
}

QString ImportConfirmationSheet::nodeCountText(qsizetype nodes)
{
    return QStringLiteral("%1 %2").arg(nodes).arg(nodes == 1 ? QStringLiteral("node") : QStringLiteral("nodes"));
}

void ImportConfirmationSheet::keyPressEvent(QKeyEvent* event)
{
    // Return imports wherever the focus is; the sheet never closes itself.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        m_import->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ImportConfirmationSheet::reject()
{
    // Escape and the window's close button: the cancel action, once.
    m_cancel->click();
}

FolderNamingPopover::FolderNamingPopover(const QString& name, const QString& colorHex,
                                         std::function<void()> onCreate, std::function<void()> onCancel,
                                         QWidget* parent, Purpose purpose)
    : QDialog(parent, Qt::Popup | Qt::FramelessWindowHint), m_onCreate(std::move(onCreate)),
      m_onCancel(std::move(onCancel)), m_color(colorHex), m_field(new QLineEdit(name, this)),
      // A rename's button says what it does: it creates nothing.
      m_create(new QPushButton(purpose == Purpose::Rename ? QStringLiteral("Rename") : QStringLiteral("Create Folder"),
                               this)),
      m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
{
    // A popover, not a window: no title bar, and a click outside closes it
    // (as a cancel, through reject()). The title still names it to screen
    // readers.
    setWindowTitle(QStringLiteral("Folder"));
    // A press outside ends there: it would otherwise also reach what lies
    // beneath, a card that opens its flow.
    setAttribute(Qt::WA_NoMouseReplay);
    setFixedWidth(280);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(16);
    const auto caption = [this](const QString& text) {
        QLabel* label = plainLabel(text, 11, QFont::DemiBold, this);
        QPalette muted = label->palette();
        muted.setColor(QPalette::WindowText, muted.color(QPalette::PlaceholderText));
        label->setPalette(muted);
        return label;
    };
    layout->addWidget(caption(QStringLiteral("Folder Name")));
    m_field->setPlaceholderText(QStringLiteral("New Folder"));
    QFont fieldFont = m_field->font();
    fieldFont.setPixelSize(13);
    m_field->setFont(fieldFont);
    layout->addWidget(m_field);
    layout->addWidget(caption(QStringLiteral("Color")));
    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(8);
    for (FolderColor color : allFolderColors()) {
        const QString hex = folderColorRawValue(color);
        auto* swatch = new QToolButton(this);
        swatch->setAutoRaise(true);
        swatch->setIconSize(QSize(20, 20));
        swatch->setFixedSize(24, 24);
        // The colours are one choice, as a row of radio buttons: Tab reaches
        // the chosen one (refresh() gives it the focus policy), the arrows
        // move the choice along the row. (A widget without focus takes no
        // place in the tab order: the policy is narrowed after it is set.)
        swatch->setFocusPolicy(Qt::TabFocus);
        swatch->installEventFilter(this);
        swatch->setProperty("colorHex", hex);
        connect(swatch, &QToolButton::clicked, this, [this, hex] { setSelectedColor(hex); });
        swatches->addWidget(swatch);
        m_swatches.append(swatch);
    }
    swatches->addStretch();
    layout->addLayout(swatches);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);
    // Return confirms once per press: from the name field through its own
    // submit, elsewhere through the default button; the dialog's handling
    // skips a press the field already answered.
    m_create->setDefault(true);
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (m_create->isEnabled())
            m_create->click();
    });
    // Tab goes down the sheet as it reads: the name, the colours, Cancel,
    // then the confirming button (the buttons were made first).
    QWidget* previous = m_field;
    for (QToolButton* swatch : std::as_const(m_swatches)) {
        QWidget::setTabOrder(previous, swatch);
        previous = swatch;
    }
    QWidget::setTabOrder(previous, m_cancel);
    QWidget::setTabOrder(m_cancel, m_create);
    m_cancel->setAutoDefault(false);
    connect(m_create, &QPushButton::clicked, this, [this] {
        if (namesAFolder(folderName()) && m_onCreate)
            m_onCreate();
    });
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        refresh();
        emit nameChanged(text);
    });
    refresh();
}

QString FolderNamingPopover::folderName() const
{
    return m_field->text();
}

void FolderNamingPopover::setSelectedColor(const QString& hex)
{
    if (m_color == hex)
        return;
    m_color = hex;
    refresh();
    emit colorChanged(hex);
}

void FolderNamingPopover::refresh()
{
    m_create->setEnabled(namesAFolder(folderName()));
    for (QToolButton* swatch : std::as_const(m_swatches)) {
        const QString hex = swatch->property("colorHex").toString();
        swatch->setIcon(swatchIcon(hex, hex == m_color));
        swatch->setChecked(hex == m_color);
        swatch->setFocusPolicy(hex == m_color ? Qt::TabFocus : Qt::NoFocus);
    }
    // None chosen (a colour from elsewhere): the first takes the Tab.
    const bool chosen = std::any_of(m_swatches.cbegin(), m_swatches.cend(), [this](QToolButton* swatch) {
        return swatch->property("colorHex").toString() == m_color;
    });
    if (!chosen && !m_swatches.isEmpty())
        m_swatches.first()->setFocusPolicy(Qt::TabFocus);
}

bool FolderNamingPopover::eventFilter(QObject* watched, QEvent* event)
{
    const qsizetype at = m_swatches.indexOf(static_cast<QToolButton*>(watched));
    if (at < 0 || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    int step = 0;
    if (key->key() == Qt::Key_Left || key->key() == Qt::Key_Up)
        step = -1;
    else if (key->key() == Qt::Key_Right || key->key() == Qt::Key_Down)
        step = 1;
    if (step == 0 || (key->modifiers() & ~Qt::KeypadModifier))
        return QDialog::eventFilter(watched, event);
    const qsizetype next = std::clamp<qsizetype>(at + step, 0, m_swatches.size() - 1);
    QToolButton* swatch = m_swatches[next];
    setSelectedColor(swatch->property("colorHex").toString());
    swatch->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void FolderNamingPopover::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && event->modifiers() == Qt::NoModifier) {
        if (focusWidget() != m_field && m_create->isEnabled())
            m_create->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void FolderNamingPopover::openOver(QWidget& host)
{
    adjustSize();
    const int x = std::max(0, (host.width() - width()) / 2);
    const int y = std::min(kTopInset, std::max(0, host.height() - height()));
    move(host.mapToGlobal(QPoint(x, y)));
    // A popup is given no focus by the window system: the name takes it, all
    // selected, so typing replaces it at once.
    m_field->setFocus(Qt::PopupFocusReason);
    m_field->selectAll();
    open();
}

void FolderNamingPopover::paintEvent(QPaintEvent*)
{
    // The popup's own surface and edge, as the window frame is gone.
    QPainter painter(this);
    painter.fillRect(rect(), ThemeColor::panelBackground(palette()));
    painter.setPen(ThemeColor::border(palette()));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void FolderNamingPopover::reject()
{
    m_cancel->click();
}
