#include "ui/common/helppageopening.h"

#include "platform/backgroundqueue.h"
#include "platform/desktopopener.h"
#include "platform/processrunner.h"

#include <QMessageBox>
#include <QStandardPaths>
#include <QStringList>

#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>

namespace {

// The lookup's tools are small scripts that read a few files: well under a
// second each on any machine that is not stuck.
constexpr std::chrono::milliseconds kBrowserLookupLimit {3000};

QMessageBox* sayNoBrowserOpened(const QUrl& page, QWidget* parent)
{
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(QStringLiteral("Open Documentation"));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("No browser opened the help pages. Open this address in a browser:\n\n%1")
                     .arg(page.toString(QUrl::FullyEncoded)));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setStandardButtons(QMessageBox::Ok);
    box->show();
    return box;
}

// What one tool said: a name, nothing, no answer within the limit, or not
// there to ask (not installed, or it would not start).
enum class ToolAnswer { Named, Nothing, NoAnswer, Missing };

ToolAnswer askBrowserTool(const QString& tool, const QStringList& arguments, std::stop_token stop)
{
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return ToolAnswer::Missing;
    if (stop.stop_requested())
        return ToolAnswer::NoAnswer;
    ProcessSpec spec;
    spec.program = program;
    spec.arguments = arguments;
    spec.input = ProcessSpec::Input::Null;
    spec.terminateGraceMilliseconds = 200;
    const auto outcome = runProcess(spec, stop);
    if (!outcome)
        return ToolAnswer::Missing;
    if (outcome->stopped)
        return ToolAnswer::NoAnswer;
    return outcome->standardOutput.trimmed().isEmpty() ? ToolAnswer::Nothing : ToolAnswer::Named;
}

} // namespace

WebBrowserRegistration webBrowserRegistration(const QString& scheme, std::chrono::milliseconds limit)
{
    // xdg-open's own fallbacks where no handler is named: $BROWSER, then
    // Debian's alternative for the graphical browser.
    if (!qEnvironmentVariable("BROWSER").trimmed().isEmpty()
        || !QStandardPaths::findExecutable(QStringLiteral("x-www-browser")).isEmpty())
        return WebBrowserRegistration::Registered;

    // One limit for both tools; a tool still running at it is stopped.
    std::stop_source limitReached;
    std::jthread watchdog([&limitReached, limit](std::stop_token finished) {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        if (!wake.wait_for(lock, finished, limit, [] { return false; }) && !finished.stop_requested())
            limitReached.request_stop();
    });
    const ToolAnswer answers[] = {
        askBrowserTool(QStringLiteral("xdg-mime"),
                       {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("x-scheme-handler/") + scheme},
                       limitReached.get_token()),
        askBrowserTool(QStringLiteral("xdg-settings"), {QStringLiteral("get"), QStringLiteral("default-web-browser")},
                       limitReached.get_token()),
    };
    watchdog.request_stop();
    // "None" only when every tool there answered, and named nothing: one that
    // did not answer might have named a browser.
    bool asked = false;
    bool unanswered = false;
    for (const ToolAnswer answer : answers) {
        if (answer == ToolAnswer::Named)
            return WebBrowserRegistration::Registered;
        asked = asked || answer == ToolAnswer::Nothing;
        unanswered = unanswered || answer == ToolAnswer::NoAnswer;
    }
    return asked && !unanswered ? WebBrowserRegistration::None : WebBrowserRegistration::Unknown;
}

QMessageBox* openHelpPage(const QUrl& page, DesktopOpening& opener, BackgroundQueue& lookups, QWidget* parent)
{
    if (!opener.openUrl(page))
        return sayNoBrowserOpened(page, parent);
    const QString scheme = page.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return nullptr;
    // The answer is dropped when `parent` has gone by then.
    lookups.run(
        parent, [scheme] { return webBrowserRegistration(scheme, kBrowserLookupLimit); },
        [page, parent](WebBrowserRegistration registration) {
            if (registration == WebBrowserRegistration::None)
                sayNoBrowserOpened(page, parent);
        });
    return nullptr;
}
