#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

// The hand-over between two starts on one session bus: the process that holds
// the data folder (platform/datafolderlock.h decides which) owns the
// session-bus name "com.ferrowisps.app" and serves OpenFiles(as) and
// Activate() on /com/ferrowisps/app; a later start on the same folder hands
// its files over to it and exits. Only peers on the user's own session bus
// can call.
class SingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.ferrowisps.app.Instance")
public:
    static inline const QString serviceName = QStringLiteral("com.ferrowisps.app");
    static inline const QString objectPath = QStringLiteral("/com/ferrowisps/app");

    enum class Role { Primary, Secondary, NoBus };

    using OpenFilesHandler = std::function<void(const QStringList& paths)>;
    using ActivateHandler = std::function<void()>;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    // Claims the name. As the primary, incoming calls go to the handlers.
    Role claim(OpenFilesHandler openFiles, ActivateHandler activate);
    // As a secondary: hands the files (absolute paths) to the primary and asks
    // it to show itself. False when the call failed.
    static bool handOver(const QStringList& paths);
    // The process id of the name's owner on this session bus; none without a
    // bus or an owner.
    static std::optional<qint64> ownerPid();

public slots:
    void OpenFiles(const QStringList& paths);
    void Activate();

private:
    OpenFilesHandler m_openFiles;
    ActivateHandler m_activate;
    bool m_registered = false;
};
