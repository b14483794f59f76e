#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

// Asks the user for one existing file or folder: the absolute path of the
// choice, nothing when they cancel. The application uses the platform's
// file dialog; tests give an answering fake.
class PathChooser {
public:
    enum class Kind { File, Folder, FileOrFolder };
    // Which files can be chosen: any, images (by their MIME types) or zip
    // archives.
    enum class Filter { Any, Images, ZipArchives };
    virtual ~PathChooser() = default;
    virtual std::optional<QString> choose(QWidget* parent, Kind kind) = 0;
    // Restricted to the files of a filter; the plain form by default.
    virtual std::optional<QString> choose(QWidget* parent, Kind kind, Filter filter)
    {
        Q_UNUSED(filter);
        return choose(parent, kind);
    }
};

// A modal QFileDialog: files only or folders only, one choice, titled
// "Select a file" or "Select a folder", its default button "Select".
class FileDialogPathChooser final : public PathChooser {
public:
    std::optional<QString> choose(QWidget* parent, Kind kind) override;
    std::optional<QString> choose(QWidget* parent, Kind kind, Filter filter) override;
    // The dialog's name filters for a filter ("Images (*.png *.jpg …)").
    static QStringList nameFilters(Filter filter);
};
