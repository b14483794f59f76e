#include "ui/inspector/pickerlists.h"

#include "ai/aiprovidermanager.h"
#include "platform/backgroundqueue.h"
#include "platform/permissionprober.h"
#include "ui/inspector/devicepickerfield.h"

#include <QLocale>

void PickerLists::models(QObject* receiver, const QUuid& provider, std::function<void(QStringList)> done) const
{
    // The manager outlives the job: the root waits for its reads before the
    // manager goes.
    AIProviderManager* manager = m_deps.providers;
    if (!manager)
        return;
    m_deps.reads->run(receiver, [manager, provider] { return manager->fetchModels(provider); }, std::move(done));
}

void PickerLists::installedApps(QObject* receiver, std::function<void(QList<InstalledApp>)> done) const
{
    m_deps.reads->run(
        receiver,
        [folders = m_deps.applicationFolders, locale = QLocale().name()] { return scanInstalledApps(folders, locale); },
        std::move(done));
}

void PickerLists::pairedDevices(QObject* receiver, std::function<void(DeviceScan)> done) const
{
    m_deps.reads->run(
        receiver,
        [scanner = m_deps.bluetooth.shared(), permissions = m_deps.permissions.shared()] {
            const bool denied = permissions->status(PermissionKind::bluetooth) == PermissionStatus::denied;
            return DeviceScan{denied,
                              denied ? QList<BluetoothDeviceInfo>()
                                     : BluetoothDevicePickerSheet::sorted(scanner->pairedDevices(true))};
        },
        std::move(done));
}

void PickerLists::runningApps(QObject* receiver, std::function<void(QList<RunningAppInfo>)> done) const
{
    if (!m_deps.runningApps)
        return;
    m_deps.reads->run(
        receiver, [runningApps = m_deps.runningApps] { return runningApps(); }, std::move(done));
}
