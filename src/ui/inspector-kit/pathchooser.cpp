#include "ui/inspector-kit/pathchooser.h"

#include "ui/common/modaldialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

// A file dialog that also takes a folder: Open on a selected folder chooses
// it instead of going into it.
class FileOrFolderDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

protected:
    void accept() override
    {
        const QStringList chosen = selectedFiles();
        if (!chosen.isEmpty() && QFileInfo(chosen.first()).isDir()) {
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

}  // namespace

QStringList FileDialogPathChooser::nameFilters(Filter filter)
{
    switch (filter) {
    case Filter::Any:
        return {};
    case Filter::ZipArchives:
        return {QCoreApplication::translate("PathChooser", "Zip archives (*.zip)")};
    case Filter::Images: {
        QStringList patterns;
        for (const QMimeType& type : QMimeDatabase().allMimeTypes()) {
            if (type.name().startsWith(u"image/"))
                patterns << type.globPatterns();
        }
        patterns.removeDuplicates();
        return {QCoreApplication::translate("PathChooser", "Images (%1)").arg(patterns.join(u' '))};
    }
    }
    return {};
}

std::optional<QString> FileDialogPathChooser::choose(QWidget* parent, Kind kind)
{
    return choose(parent, kind, Filter::Any);
}

std::optional<QString> FileDialogPathChooser::choose(QWidget* parent, Kind kind, Filter filter)
{
    if (kind == Kind::FileOrFolder) {
        // Made with new: the field that asks may go with its screen while
        // the dialog is open, and the dialog with it.
        ModalDialog dialog(
            new FileOrFolderDialog(parent, QCoreApplication::translate("PathChooser", "Select a file or folder")));
        dialog->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->setLabelText(QFileDialog::Accept, QCoreApplication::translate("PathChooser", "Select"));
        dialog->setWindowModality(Qt::WindowModal);
        if (dialog.exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
            return std::nullopt;
        return QDir::cleanPath(QFileInfo(dialog->selectedFiles().first()).absoluteFilePath());
    }
    const bool folder = kind == Kind::Folder;
    ModalDialog dialog(new QFileDialog(parent, folder ? QCoreApplication::translate("PathChooser", "Select a folder")
                                                      : QCoreApplication::translate("PathChooser", "Select a file")));
    dialog->setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folder)
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    if (!folder && filter != Filter::Any)
        dialog->setNameFilters(nameFilters(filter));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, QCoreApplication::translate("PathChooser", "Select"));
    dialog->setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    // The file system path itself: absolute, no "~", no URL form.
    return QDir::cleanPath(QFileInfo(chosen.first()).absoluteFilePath());
}
