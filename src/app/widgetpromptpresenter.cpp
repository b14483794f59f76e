#include "app/widgetpromptpresenter.h"

#include "platform/mainthreadcall.h"
#include "ui/common/plaintooltip.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <condition_variable>
#include <mutex>

namespace {

Q_LOGGING_CATEGORY(lcUserInput, "com.ferrowisps.app.userinput")

// The window a prompt belongs to: the active one, else the first visible
// top-level window of the application, else none.
QWidget* parentWindow()
{
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->isWindow() && !qobject_cast<QDialog*>(widget))
            return widget;
    }
    return nullptr;
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText); // user text is never markup
    label->setWordWrap(true);
    return label;
}

// The text and choice prompt: the title in bold, the message, then a text
// field (OK and Cancel) or one button per option followed by Cancel.
QDialog* makeAlert(const PromptRequest& request, QWidget* parent, std::function<void(std::optional<QString>)> finish)
{
    auto* dialog = new QDialog(parent);
    dialog->setWindowTitle(request.title);
    auto* layout = new QVBoxLayout(dialog);
    QLabel* title = plainLabel(request.title, dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    if (!request.message.isEmpty())
        layout->addWidget(plainLabel(request.message, dialog));
    auto* buttons = new QDialogButtonBox(dialog);
    if (request.inputType == u"choice") {
        for (qsizetype i = 0; i < request.choices.size(); ++i) {
            QPushButton* button = buttons->addButton(request.choices[i], QDialogButtonBox::AcceptRole);
            button->setObjectName(QStringLiteral("choice%1").arg(i));
            QObject::connect(button, &QPushButton::clicked, dialog, [dialog, finish, option = request.choices[i]] {
                finish(option);
                dialog->done(QDialog::Accepted);
            });
        }
        buttons->addButton(QDialogButtonBox::Cancel);
    } else {
        auto* field = new QLineEdit(request.defaultValue, dialog);
        field->setObjectName(QStringLiteral("answerField"));
        field->setPlaceholderText(QStringLiteral("Enter value..."));
        field->setMinimumWidth(300);
        layout->addWidget(field);
        QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
        ok->setDefault(true);
        buttons->addButton(QDialogButtonBox::Cancel);
        QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, field, finish] {
            finish(field->text());
            dialog->done(QDialog::Accepted);
        });
        field->setFocus();
    }
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}

QDialog* makeFilePanel(const PromptRequest& request, QWidget* parent, std::function<void(std::optional<QString>)> finish)
{
    auto* panel = new QFileDialog(parent, request.title);
    const bool folders = request.inputType == u"directory";
    panel->setFileMode(folders ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folders)
        panel->setOption(QFileDialog::ShowDirsOnly, true);
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Select"));
    if (!request.message.isEmpty())
        panel->setToolTip(plainToolTip(request.message));
    QObject::connect(panel, &QFileDialog::fileSelected, panel, [finish](const QString& path) { finish(path); });
    return panel;
}

} // namespace

bool WidgetPromptPresenter::canPresent() const
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

std::optional<QString> WidgetPromptPresenter::ask(const PromptRequest& request, std::stop_token stop)
{
    if (!canPresent()) {
        qCWarning(lcUserInput) << "No prompt shown: the application runs without a graphical session";
        return std::nullopt;
    }
    struct Exchange {
        std::mutex mutex;
        std::condition_variable_any done;
        bool finished = false;
        std::optional<QString> answer;
        QPointer<QDialog> dialog;
    };
    auto exchange = std::make_shared<Exchange>();
    const auto finish = [exchange](std::optional<QString> answer) {
        std::lock_guard lock(exchange->mutex);
        if (exchange->finished)
            return;
        exchange->answer = std::move(answer);
        exchange->finished = true;
        exchange->done.notify_all();
    };

    // The dialog is made and shown on the main thread; the worker only waits.
    const bool shown = runOnMainThread([&] {
        QWidget* parent = parentWindow();
        QDialog* dialog = request.inputType == u"file" || request.inputType == u"directory"
                              ? makeFilePanel(request, parent, finish)
                              : makeAlert(request, parent, finish);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        // A sheet-like prompt on the window in front, else modal to the application.
        dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
        QObject::connect(dialog, &QDialog::finished, dialog, [finish, dialog] {
            finish(std::nullopt);
            dialog->deleteLater();
        });
        exchange->dialog = dialog;
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }, stop);
    if (!shown)
        return std::nullopt;

    std::unique_lock lock(exchange->mutex);
    exchange->done.wait(lock, stop, [&] { return exchange->finished; });
    if (exchange->finished)
        return exchange->answer;
    lock.unlock();
    // The run was stopped: its prompt goes away unanswered.
    finish(std::nullopt);
    postToMainThread([exchange] {
        if (exchange->dialog)
            exchange->dialog->reject();
    });
    return std::nullopt;
}
