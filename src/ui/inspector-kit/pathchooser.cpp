#include "ui/inspector-kit/pathchooser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

std::optional<QString> FileDialogPathChooser::choose(QWidget* parent, Kind kind)
{
    const bool folder = kind == Kind::Folder;
    QFileDialog dialog(parent, folder ? QCoreApplication::translate("PathChooser", "Select a folder")
                                      : QCoreApplication::translate("PathChooser", "Select a file"));
    dialog.setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folder)
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setLabelText(QFileDialog::Accept, QCoreApplication::translate("PathChooser", "Select"));
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.first().isEmpty())
        return std::nullopt;
    // The file system path itself: absolute, no "~", no URL form.
    return QDir::cleanPath(QFileInfo(chosen.first()).absoluteFilePath());
}
