#include "ai/aiprovidermanager.h"
#include "app/executorregistration.h"
#include "catalog/nodetyperegistry.h"
#include "nodes/files/pdfpageimagestore.h"
#include "platform/appdatadirectory.h"
#include "platform/photoscratchstore.h"
#include "platform/systemphotooriginalloader.h"
#include "store/databasemanager.h"
#include "triggers/triggercoordinator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ferrowisps"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FERROWISPS_VERSION));

    // The data folder holds flows, run history and possibly secrets: without a
    // private one of this user's, nothing starts.
    if (auto folder = prepareAppDataFolder(); !folder) {
        QTextStream(stderr) << "Ferrowisps cannot start: " << folder.error() << "\n";
        return 1;
    }

    QTextStream out(stdout);
    out << "Ferrowisps " << QCoreApplication::applicationVersion()
        << " - desktop automation: flows of nodes started by triggers.\n"
        << "The desktop application is not built yet; this executable holds its core libraries.\n";

    // The catalogue and the executors are in place before anything can load or
    // run a flow.
    registerApplicationRegistries();
    // Rendered PDF page images of earlier runs go at start, this run's at quit.
    PDFPageImageStore::purgeAll();
    out << "Node types: " << NodeTypeRegistry::shared().allDefinitions().size() << "\n";

    // The AI providers are read once, from the secret service.
    AIProviderManager* providers = AIProviderManager::installShared();
    out << "AI providers: " << providers->providers().size() << "\n";
    if (const auto message = providers->integrityFailureMessage())
        QTextStream(stderr) << *message << "\n";

    // Start-up carries on without a database: every store operation tries the
    // setup again and reports its own failure.
    DatabaseManager& database = DatabaseManager::shared();
    if (auto ready = database.setup()) {
        out << "Database ready: " << database.path() << "\n";
    } else {
        QTextStream(stderr) << "Database not ready (" << database.path()
                            << "): " << ready.error().errorDescription() << "\n";
    }

    // Every enabled flow with working triggers runs by itself from now on
    // (unless the user switched all triggers off); photo scratch copies left
    // behind by an earlier session go.
    TriggerCoordinator::shared().armAllOnLaunch();
    SystemPhotoOriginalLoader::purgeScratchFiles(86400, SystemClock::shared().now());
    PDFPageImageStore::purgeAll();
    return 0;
}
