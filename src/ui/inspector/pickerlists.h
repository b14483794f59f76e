#pragma once

#include "platform/bluetooth.h"
#include "platform/optionalservice.h"
#include "platform/required.h"
#include "platform/requiredshared.h"
#include "ui/inspector/apppickerfield.h"
#include "ui/special-editors/testinputviews.h"

#include <QList>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <memory>

class AIProviderManager;
class BackgroundQueue;
class PermissionProber;
class QObject;

// The lists the inspector's pickers offer: a provider's models, the installed
// applications, this computer's paired Bluetooth devices and the running
// applications. Each waits on something slow (the network, the file system,
// BlueZ, the process table), so each is read on the root's read pool and its
// answer goes to `done` on the main thread, dropped when `receiver` has gone.
// The pickers ask here; none of them starts a read of its own.
class PickerLists {
public:
    struct Dependencies {
        // The root's read pool; its owner waits for the reads before the
        // provider manager goes.
        Required<BackgroundQueue> reads;
        // Optional by design: without a provider list no models are listed
        // (the model picker stays empty).
        OptionalService<AIProviderManager> providers;
        // Shared with the scan on the read pool, which holds its own
        // references.
        RequiredShared<const BluetoothDeviceScanning> bluetooth;
        RequiredShared<const PermissionProber> permissions;
        QStringList applicationFolders;
        // This user's running applications; called off the main thread.
        // Optional by design: without it no running application is listed.
        OptionalCall<QList<RunningAppInfo>()> runningApps;
    };

    explicit PickerLists(Dependencies dependencies) : m_deps(std::move(dependencies)) { }

    // The model ids of provider `provider` (the provider manager caches them).
    void models(QObject* receiver, const QUuid& provider, std::function<void(QStringList)> done) const;
    // The shown applications of the applications folders (scanInstalledApps).
    void installedApps(QObject* receiver, std::function<void(QList<InstalledApp>)> done) const;
    // The paired devices, connected first, then by name; none when the
    // Bluetooth permission is denied.
    struct DeviceScan {
        bool denied = false;
        QList<BluetoothDeviceInfo> devices;
    };
    void pairedDevices(QObject* receiver, std::function<void(DeviceScan)> done) const;
    // The running applications; without a listing nothing is asked and no
    // answer comes.
    void runningApps(QObject* receiver, std::function<void(QList<RunningAppInfo>)> done) const;

private:
    Dependencies m_deps;
};
