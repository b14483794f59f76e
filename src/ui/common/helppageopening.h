#pragma once

#include <QString>
#include <QUrl>

#include <chrono>

class BackgroundQueue;
class DesktopOpening;
class QMessageBox;
class QWidget;

// Opens a help page in the desktop's browser. Where nothing takes the address
// (no browser, no opener), a message beside `parent` says so and gives the
// address as text to select and copy, so the page can still be reached. The
// message is not modal and goes when closed; it is returned for tests, null
// when the opener took the page.
//
// An opener that takes the page is no proof that a browser shows it: xdg-open
// starts and answers yes whether or not any browser is installed. So once it
// took a web address, `lookups` asks the desktop (off the main thread, within
// a short limit) whether any browser handles the scheme; when none does, the
// same message appears beside `parent` later, unless `parent` has gone.
QMessageBox* openHelpPage(const QUrl& page, DesktopOpening& opener, BackgroundQueue& lookups, QWidget* parent);

// Whether the desktop has a web browser for a scheme ("http", "https").
enum class WebBrowserRegistration {
    Registered, // a browser is named (or xdg-open would find one)
    None,       // the desktop's tools were asked and named none
    Unknown,    // a tool did not answer within the limit, or none is installed
};

// Asks as xdg-open does: $BROWSER, `xdg-mime query default
// x-scheme-handler/<scheme>`, `xdg-settings get default-web-browser`, and
// Debian's x-www-browser. The tools are looked up on PATH and run from the
// calling thread, which waits at most about `limit` for both together: call it
// off the main thread.
WebBrowserRegistration webBrowserRegistration(const QString& scheme, std::chrono::milliseconds limit);
