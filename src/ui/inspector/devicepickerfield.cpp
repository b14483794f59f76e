#include "ui/inspector/devicepickerfield.h"

#include "ui/common/iconmap.h"
#include "ui/common/naturalorder.h"
#include "ui/inspector-kit/fieldstyle.h"
#include "ui/inspector-kit/inspectorstyle.h"
#include "ui/inspector/pickerlists.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

QString trimmedText(const AnyCodable::Map& map, const char* key)
{
    return map.value(QString::fromLatin1(key)).stringValue().value_or(QString()).trimmed();
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.25);"));
    return line;
}

}  // namespace

// --- sheet ---

BluetoothDevicePickerSheet::BluetoothDevicePickerSheet(OnChoose onChoose, const PickerLists& lists, QWidget* parent)
    : QDialog(parent), m_onChoose(std::move(onChoose)), m_lists(lists)
{
    setWindowTitle(tr("Choose a Device"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(420, 460);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(8);
    header->addWidget(new SymbolView(QStringLiteral("dot.radiowaves.left.and.right"), 14, InspectorStyle::Tone::Secondary, this));
    auto* title = new QLabel(tr("Choose a Device"), this);
    title->setFont(InspectorStyle::font(14, QFont::DemiBold));
    header->addWidget(title);
    header->addStretch(1);
    m_scanAgain = new QPushButton(tr("Scan Again"), this);
    m_scanAgain->setObjectName(QStringLiteral("scanAgain"));
    m_scanAgain->setFlat(true);
    m_scanAgain->setAutoDefault(false);
    applySymbolIcon(m_scanAgain, QStringLiteral("arrow.clockwise"), InspectorStyle::toneOf(InspectorStyle::Tone::Secondary));
    connect(m_scanAgain, &QPushButton::clicked, this, &BluetoothDevicePickerSheet::startScan);
    header->addWidget(m_scanAgain);
    column->addLayout(header);
    column->addWidget(divider(this));

    m_content = new QStackedWidget(this);
    m_status = new QWidget(m_content);
    auto* status = new QVBoxLayout(m_status);
    status->setSpacing(10);
    status->addStretch(1);
    auto* spinner = new QProgressBar(m_status);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(80, 6);
    m_spinner = spinner;
    status->addWidget(spinner, 0, Qt::AlignHCenter);
    m_statusSymbol = new SymbolView(QStringLiteral("antenna.radiowaves.left.and.right"), 28, InspectorStyle::Tone::Secondary, m_status);
    status->addWidget(m_statusSymbol, 0, Qt::AlignHCenter);
    m_statusTitle = new QLabel(m_status);
    m_statusTitle->setFont(InspectorStyle::font(14, QFont::DemiBold));
    m_statusTitle->setAlignment(Qt::AlignHCenter);
    status->addWidget(m_statusTitle);
    m_statusMessage = new QLabel(m_status);
    m_statusMessage->setFont(InspectorStyle::font(12));
    m_statusMessage->setAlignment(Qt::AlignHCenter);
    m_statusMessage->setWordWrap(true);
    m_statusMessage->setContentsMargins(32, 0, 32, 0);
    m_statusMessage->setForegroundRole(QPalette::PlaceholderText);
    status->addWidget(m_statusMessage);
    status->addStretch(1);
    m_content->addWidget(m_status);

    auto* scroll = new QScrollArea(m_content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget(scroll);
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(10, 8, 10, 8);
    m_rows->setSpacing(2);
    scroll->setWidget(m_list);
    m_content->addWidget(scroll);
    column->addWidget(m_content, 1);
    column->addWidget(divider(this));

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(16, 12, 16, 12);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    footer->addWidget(cancel);
    footer->addStretch(1);
    m_choose = new QPushButton(tr("Choose"), this);
    m_choose->setObjectName(QStringLiteral("choose"));
    m_choose->setDefault(true);
    connect(m_choose, &QPushButton::clicked, this, &BluetoothDevicePickerSheet::chooseSelected);
    footer->addWidget(m_choose);
    column->addLayout(footer);
    setPhase(Phase::scanning);
}

BluetoothDevicePickerSheet::~BluetoothDevicePickerSheet() = default;

QString BluetoothDevicePickerSheet::displayName(const QString& name, const QString& address)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || trimmed == address)
        return tr("Unknown device");
    return trimmed;
}

QString BluetoothDevicePickerSheet::icon(const QString& kind)
{
    static const QHash<QString, QString> icons{
        {"headphones", QString::fromUtf8("\U0001F3A7")},
        {"audio", QString::fromUtf8("\U0001F50A")},
        {"keyboard", QString::fromUtf8("\u2328\uFE0F")},
        {"mouse", QString::fromUtf8("\U0001F5B1\uFE0F")},
        {"gamepad", QString::fromUtf8("\U0001F3AE")},
        {"phone", QString::fromUtf8("\U0001F4F1")},
        {"computer", QString::fromUtf8("\U0001F4BB")},
    };
    return icons.value(kind, QString::fromUtf8("\U0001F535"));
}

QList<BluetoothDeviceInfo> BluetoothDevicePickerSheet::sorted(QList<BluetoothDeviceInfo> devices)
{
    std::stable_sort(devices.begin(), devices.end(), [&](const BluetoothDeviceInfo& a, const BluetoothDeviceInfo& b) {
        if (a.isConnected != b.isConnected)
            return a.isConnected;
        return naturalCompare(a.name, b.name) < 0;
    });
    return devices;
}

QString BluetoothDevicePickerSheet::phaseTitle(Phase phase)
{
    switch (phase) {
    case Phase::scanning: return tr("Scanning…");
    case Phase::empty: return tr("No paired devices found");
    case Phase::denied: return tr("Bluetooth access needed");
    case Phase::loaded: return {};
    }
    return {};
}

QString BluetoothDevicePickerSheet::phaseMessage(Phase phase)
{
    switch (phase) {
    case Phase::scanning: return tr("Reading your computer's Bluetooth devices.");
    case Phase::empty: return tr("Pair a device in your desktop's Bluetooth settings, then Scan Again.");
    case Phase::denied: return tr("Ferrowisps needs Bluetooth access to list your devices.");
    case Phase::loaded: return {};
    }
    return {};
}

void BluetoothDevicePickerSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_scanned)
        startScan();
}

void BluetoothDevicePickerSheet::done(int result)
{
    // A scan still on its way is dropped when it comes back.
    m_generation++;
    QDialog::done(result);
}

void BluetoothDevicePickerSheet::startScan()
{
    m_scanned = true;
    const quint64 generation = ++m_generation;
    m_devices.clear();
    setPhase(Phase::scanning);
    rebuildRows();
    m_lists.pairedDevices(this, [this, generation](const PickerLists::DeviceScan& scan) {
        apply(generation, scan.denied, scan.devices);
    });
}

void BluetoothDevicePickerSheet::apply(quint64 generation, bool denied, const QList<BluetoothDeviceInfo>& devices)
{
    if (generation != m_generation) {
        emit scanDropped();
        return;
    }
    if (denied) {
        setPhase(Phase::denied);
        return;
    }
    m_devices = devices;
    rebuildRows();
    setPhase(devices.isEmpty() ? Phase::empty : Phase::loaded);
}

void BluetoothDevicePickerSheet::setPhase(Phase phase)
{
    m_phase = phase;
    m_scanAgain->setEnabled(phase != Phase::scanning);
    m_spinner->setVisible(phase == Phase::scanning);
    static const QHash<int, QString> symbols{{int(Phase::scanning), "antenna.radiowaves.left.and.right"},
                                             {int(Phase::empty), "magnifyingglass"},
                                             {int(Phase::denied), "lock.fill"}};
    if (phase != Phase::loaded) {
        m_statusSymbol->setSymbol(symbols.value(int(phase)));
        m_statusTitle->setText(phaseTitle(phase));
        m_statusMessage->setText(phaseMessage(phase));
        m_content->setCurrentIndex(0);
    } else {
        m_content->setCurrentIndex(1);
    }
    m_choose->setEnabled(canChoose());
}

bool BluetoothDevicePickerSheet::canScan() const
{
    return m_scanAgain->isEnabled();
}

bool BluetoothDevicePickerSheet::canChoose() const
{
    // Only a listed device can be chosen: a remembered highlight whose
    // device is gone would close the sheet without writing anything.
    return m_selectedAddress && std::any_of(m_devices.begin(), m_devices.end(), [&](const BluetoothDeviceInfo& d) {
               return d.address == *m_selectedAddress;
           });
}

void BluetoothDevicePickerSheet::setSelectedAddress(const QString& address)
{
    m_selectedAddress = address;
    rebuildRows();
    m_choose->setEnabled(canChoose());
}

void BluetoothDevicePickerSheet::chooseSelected()
{
    for (const BluetoothDeviceInfo& device : std::as_const(m_devices)) {
        if (m_selectedAddress && device.address == *m_selectedAddress) {
            m_onChoose(device.name, device.address);
            accept();
            return;
        }
    }
}

void BluetoothDevicePickerSheet::rebuildRows()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    for (const BluetoothDeviceInfo& device : std::as_const(m_devices)) {
        auto* row = new QPushButton(m_list);
        row->setObjectName(QStringLiteral("device:") + device.address);
        row->setFlat(true);
        row->setAutoDefault(false);
        row->setCursor(Qt::PointingHandCursor);
        const bool selected = m_selectedAddress && *m_selectedAddress == device.address;
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.18f);
        row->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: none; border-radius: 6px; text-align: left; }")
                               .arg(selected ? cssColour(accent) : QStringLiteral("transparent")));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(10, 8, 10, 8);
        layout->setSpacing(10);
        auto* emoji = new QLabel(icon(device.deviceKind), row);
        emoji->setFont(InspectorStyle::font(18));
        layout->addWidget(emoji);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* name = new QLabel(displayName(device.name, device.address), row);
        name->setTextFormat(Qt::PlainText);
        name->setFont(InspectorStyle::font(13, QFont::Medium));
        auto* address = new QLabel(device.address, row);
        address->setTextFormat(Qt::PlainText);
        address->setFont(InspectorStyle::font(11, QFont::Normal, true));
        address->setForegroundRole(QPalette::PlaceholderText);
        texts->addWidget(name);
        texts->addWidget(address);
        layout->addLayout(texts, 1);
        const bool connected = device.isConnected;
        auto* dot = new SymbolView(connected ? QStringLiteral("circle.fill") : QStringLiteral("circle"), 9,
                                   SymbolView::ColorOf([connected](const QPalette& p) {
                                       if (connected)
                                           return QColor(52, 199, 89);
                                       QColor c = InspectorStyle::tone(InspectorStyle::Tone::Secondary, p);
                                       c.setAlphaF(0.5f);
                                       return c;
                                   }),
                                   row);
        dot->setToolTip(connected ? tr("Connected") : tr("Paired, not connected"));
        layout->addWidget(dot);
        for (QWidget* child : row->findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents, child != dot);
        row->setMinimumHeight(layout->sizeHint().height());
        const QString chosen = device.address;
        connect(row, &QPushButton::clicked, this, [this, chosen] { setSelectedAddress(chosen); });
        m_rows->addWidget(row);
    }
    m_rows->addStretch(1);
}

// --- field ---

DevicePickerField::DevicePickerField(FieldContext context, const PickerLists& lists, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_lists(lists)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_button = new QPushButton(this);
    m_button->setObjectName(QStringLiteral("deviceField"));
    m_button->setCursor(Qt::PointingHandCursor);
    applyFieldLook(m_button, "QPushButton", FieldLook{InspectorStyle::fieldRadius, 0, 0, {}});
    auto* inner = new QHBoxLayout(m_button);
    inner->setContentsMargins(10, 7, 10, 7);
    inner->setSpacing(6);
    m_radio = new SymbolView(QStringLiteral("dot.radiowaves.left.and.right"), 11, InspectorStyle::Tone::Secondary, m_button);
    m_label = new ToneLabel(QString(), InspectorStyle::Tone::Primary, InspectorStyle::font(13), m_button);
    inner->addWidget(m_radio);
    inner->addWidget(m_label, 1);
    inner->addWidget(new SymbolView(QStringLiteral("chevron.right"), 10, InspectorStyle::Tone::Secondary, m_button));
    for (QWidget* child : m_button->findChildren<QWidget*>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_button->setMinimumHeight(m_label->sizeHint().height() + 16);
    connect(m_button, &QPushButton::clicked, this, [this] { openSheet(); });
    layout->addWidget(m_button);
    refresh();
}

DevicePickerField::~DevicePickerField()
{
    if (m_sheet)
        m_sheet->close();
}

QString DevicePickerField::matchName() const
{
    const auto map = m_context.node->config().value(m_context.schema.id).mapValue();
    return map ? trimmedText(*map, "matchName") : QString();
}

QString DevicePickerField::displayLabel() const
{
    const auto map = m_context.node->config().value(m_context.schema.id).mapValue();
    const QString address = map ? trimmedText(*map, "rememberedAddress") : QString();
    return BluetoothDevicePickerSheet::displayName(matchName(), address);
}

QString DevicePickerField::shownText() const
{
    return matchName().isEmpty() ? tr("Choose a device…") : displayLabel();
}

void DevicePickerField::refresh()
{
    const bool none = matchName().isEmpty();
    m_radio->setVisible(!none);
    m_label->setText(shownText());
    m_label->setTone(none ? InspectorStyle::Tone::Tertiary : InspectorStyle::Tone::Primary);
}

BluetoothDevicePickerSheet* DevicePickerField::openSheet()
{
    if (m_sheet)
        return m_sheet;
    // The sheet belongs to the window, which outlives this field when the
    // inspector rebuilds; the field closes it when it goes (see the
    // destructor), and a choice made meanwhile reaches no deleted field.
    const QPointer<DevicePickerField> self(this);
    m_sheet = new BluetoothDevicePickerSheet(
        [self](const QString& name, const QString& address) {
            if (self)
                self->choose(name, address);
        },
        m_lists, window());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_sheet->open();
    return m_sheet;
}

void DevicePickerField::choose(const QString& name, const QString& address)
{
    m_context.write(AnyCodable(AnyCodable::Map{{QStringLiteral("matchName"), name},
                                               {QStringLiteral("rememberedAddress"), address}}));
    refresh();
}
