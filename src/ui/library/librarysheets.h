#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class Workflow;

// Asks whether to import one flow read from a flow file: its name between
// straight quotes (one line, shortened with an ellipsis when longer than the
// sheet is wide) and its node count. Return imports, Escape cancels; each
// button calls its action once and the presenter closes the sheet.
class ImportConfirmationSheet final : public QDialog {
    Q_OBJECT
public:
    ImportConfirmationSheet(const Workflow& workflow, std::function<void()> onImport, std::function<void()> onCancel,
                            QWidget* parent = nullptr);

    static QString nodeCountText(qsizetype nodes);
    static constexpr int kWidth = 300;
    QLabel* nameLabel() const { return m_name; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* importButton() const { return m_import; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void reject() override;

private:
    std::function<void()> m_onImport;
    std::function<void()> m_onCancel;
    QLabel* m_name;
    QLabel* m_count;
    QPushButton* m_import;
    QPushButton* m_cancel;
};

// Names a folder and picks its colour from the eight folder colours. The two
// texts belong to the caller (read at start, followed through `changed`);
// the confirming button ("Create Folder" for a new folder, "Rename" for a
// rename) and Return confirm once per press and only while the name
// holds more than spaces and tabs; Escape, "Cancel" and a click outside
// cancel. A popup without a title bar, shown over the library by openOver().
class FolderNamingPopover final : public QDialog {
    Q_OBJECT
public:
    enum class Purpose { Create, Rename };
    FolderNamingPopover(const QString& name, const QString& colorHex, std::function<void()> onCreate,
                        std::function<void()> onCancel, QWidget* parent = nullptr, Purpose purpose = Purpose::Create);

    QString folderName() const;
    QString selectedColor() const { return m_color; }
    void setSelectedColor(const QString& hex);
    QLineEdit* nameField() const { return m_field; }
    QPushButton* createButton() const { return m_create; }
    QPushButton* cancelButton() const { return m_cancel; }
    const QList<QToolButton*>& swatches() const { return m_swatches; }
    // Shown centred across `host`, a little below its top, as a sheet
    // would drop from the window's toolbar.
    void openOver(QWidget& host);
    static constexpr int kTopInset = 56;

signals:
    void nameChanged(const QString& name);
    void colorChanged(const QString& hex);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // The arrows on a colour choose the one beside it.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void reject() override;

private:
    void refresh();

    std::function<void()> m_onCreate;
    std::function<void()> m_onCancel;
    QString m_color;
    QLineEdit* m_field;
    QPushButton* m_create;
    QPushButton* m_cancel;
    QList<QToolButton*> m_swatches;
};
