#pragma once

#include <QUrl>

class DesktopOpening;
class QMessageBox;
class QWidget;

// Opens a help page in the desktop's browser. Where nothing takes the address
// (no browser, no opener), a message beside `parent` says so and gives the
// address as text to select and copy, so the page can still be reached. The
// message is not modal and goes when closed; it is returned for tests, null
// when the page opened.
QMessageBox* openHelpPage(const QUrl& page, DesktopOpening& opener, QWidget* parent);
