#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Ferrowisps"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FERROWISPS_VERSION));

    QTextStream out(stdout);
    out << "Ferrowisps " << QCoreApplication::applicationVersion()
        << " - desktop automation: flows of nodes started by triggers.\n"
        << "The desktop application is not built yet; this executable holds its core libraries.\n";
    return 0;
}
