// ferrowisps-mcp: the small program an outside assistant starts as its MCP
// server. It forwards each line of standard input to the application's
// loopback endpoint and writes each reply as one line of standard output.
// It shares no code with the application: the two credential files, one HTTP
// request per line and, when the files are missing, one started application
// are its only contacts.

#include "shim/shim.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    return McpShim::run();
}
