#pragma once

#include <QString>

#include <optional>

class QWidget;

// Asks the user for one existing file or folder: the absolute path of the
// choice, nothing when they cancel. The application uses the platform's
// file dialog; tests give an answering fake.
class PathChooser {
public:
    enum class Kind { File, Folder };
    virtual ~PathChooser() = default;
    virtual std::optional<QString> choose(QWidget* parent, Kind kind) = 0;
};

// A modal QFileDialog: files only or folders only, one choice, titled
// "Select a file" or "Select a folder", its default button "Select".
class FileDialogPathChooser final : public PathChooser {
public:
    std::optional<QString> choose(QWidget* parent, Kind kind) override;
};
