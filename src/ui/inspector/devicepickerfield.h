#pragma once

#include "platform/bluetooth.h"
#include "ui/inspector/fieldslots.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class PickerLists;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class ToneLabel;
class SymbolView;

// The sheet that lists this computer's paired Bluetooth devices (connected
// ones first, then by name ignoring case) and hands the chosen device's
// listed name and address back. The listing waits on BlueZ: the sheet asks
// the inspector's picker lists for it; a scan that a newer scan or closing
// replaced is dropped when it comes back.
class BluetoothDevicePickerSheet final : public QDialog {
    Q_OBJECT
public:
    enum class Phase { scanning, loaded, empty, denied };
    using OnChoose = std::function<void(const QString& name, const QString& address)>;

    BluetoothDevicePickerSheet(OnChoose onChoose, const PickerLists& lists, QWidget* parent = nullptr);
    ~BluetoothDevicePickerSheet() override;

    // "Unknown device" for a blank name or a name that is the address.
    static QString displayName(const QString& name, const QString& address);
    // The emoji of a device kind word; a large blue circle for any other.
    static QString icon(const QString& kind);
    // Connected first, then by name (case-insensitive, stable).
    static QList<BluetoothDeviceInfo> sorted(QList<BluetoothDeviceInfo> devices);
    static QString phaseTitle(Phase phase);
    static QString phaseMessage(Phase phase);

    Phase phase() const { return m_phase; }
    const QList<BluetoothDeviceInfo>& devices() const { return m_devices; }
    std::optional<QString> selectedAddress() const { return m_selectedAddress; }
    void setSelectedAddress(const QString& address);
    bool canChoose() const;
    bool canScan() const;

    void startScan();
    void chooseSelected();

signals:
    // A listing came back for a scan that a newer one or closing replaced.
    void scanDropped();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void apply(quint64 generation, bool denied, const QList<BluetoothDeviceInfo>& devices);
    void setPhase(Phase phase);
    void rebuildRows();

    OnChoose m_onChoose;
    const PickerLists& m_lists;
    Phase m_phase = Phase::scanning;
    QList<BluetoothDeviceInfo> m_devices;
    std::optional<QString> m_selectedAddress;
    quint64 m_generation = 0;
    bool m_scanned = false;

    QPushButton* m_scanAgain = nullptr;
    QPushButton* m_choose = nullptr;
    QStackedWidget* m_content = nullptr;
    QWidget* m_status = nullptr;
    QWidget* m_spinner = nullptr;
    SymbolView* m_statusSymbol = nullptr;
    QLabel* m_statusTitle = nullptr;
    QLabel* m_statusMessage = nullptr;
    QWidget* m_list = nullptr;
    QVBoxLayout* m_rows = nullptr;
};

// The device field: the remembered device ("matchName" and
// "rememberedAddress" under the field's key) and, when pressed, the sheet.
class DevicePickerField final : public QWidget {
    Q_OBJECT
public:
    DevicePickerField(FieldContext context, const PickerLists& lists, QWidget* parent = nullptr);
    // Closes an open sheet: its choice would belong to a field that is gone.
    ~DevicePickerField() override;

    QString matchName() const;
    QString displayLabel() const;
    // The text the field shows: "Choose a device…" or the device's name.
    QString shownText() const;
    void refresh();
    // Opens the sheet (window-modal); returns it for tests.
    BluetoothDevicePickerSheet* openSheet();
    void choose(const QString& name, const QString& address);

private:
    FieldContext m_context;
    const PickerLists& m_lists;
    QPushButton* m_button = nullptr;
    SymbolView* m_radio = nullptr;
    ToneLabel* m_label = nullptr;
    QPointer<BluetoothDevicePickerSheet> m_sheet;
};
