#pragma once

#include "model/workflownode.h"
#include "platform/optionalservice.h"
#include "ui/inspector-kit/foldingbody.h"
#include "ui/inspector-kit/sectionheader.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class JSONEditorView;
class PanelButton;
class PathChooser;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class QVBoxLayout;
class SegmentedPicker;
class SymbolView;
class ToggleSwitch;
class ToneLabel;
class WorkflowViewModel;

// A running application as the app-event test offers it.
struct RunningAppInfo {
    QString id;        // the desktop entry's id; may be empty
    QString name;      // never empty
    QString iconName;  // the entry's icon name in the icon theme; may be empty
    bool operator==(const RunningAppInfo&) const = default;
};

// This user's running applications as the app trigger's watcher sees them
// (reads the process table and the desktop entries: call it off the main
// thread).
QList<RunningAppInfo> systemRunningApps();

// Asks for this user's running applications (the inspector's picker lists
// read them off the main thread); the answer goes to `done` on the main
// thread unless `receiver` has gone by then.
using RunningAppsListing =
    std::function<void(QObject* receiver, std::function<void(QList<RunningAppInfo>)> done)>;

// What the test sections use besides the node and the flow's model.
struct TestInputServices {
    // Optional by design: without the file dialog there are no file tests.
    OptionalService<PathChooser> paths;
    // Optional by design: without it the app test lists no running
    // applications.
    OptionalCall<void(QObject* receiver, std::function<void(QList<RunningAppInfo>)> done)> runningApps;
    FoldMotion motion;  // the section's opening and closing
};

// The frame every test section shares: the header (a chevron, "play.circle",
// the title and, at the trailing edge, the status symbol; a click only asks
// to flip the flag), then (while open) the content, padded 16 at the sides and 12 below. The simulated input lives
// only in the node's configuration, under keys beginning with "test"; the
// views write each change at once through the flow's model and read it back
// in refresh(), never while the user is typing into the same control.
class TestSectionView : public QWidget {
    Q_OBJECT
public:
    TestSectionView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion, const QString& title,
                    QWidget* parent = nullptr);

    // What the header's trailing symbol says of the simulated input.
    enum class Status { None, Check, Warning };
    InspectorSectionHeader* header() const { return m_header; }
    Status status() const { return m_status; }
    void setStatus(Status status);
    CollapseBox* body() const { return m_body; }
    // Opens or closes the body, animated while the section is on screen.
    void setExpanded(bool expanded);
    bool isExpanded() const { return m_header->isExpanded(); }
    // The node's configuration (or the model's run state) changed.
    virtual void refresh() = 0;

signals:
    void toggleRequested();

protected:
    QVBoxLayout* content() const { return m_content; }
    QString text(const QString& key, const QString& fallback = {}) const;
    void write(const QString& key, const QString& value);
    // The first line of every content.
    void addHint(const QString& hint);
    // A group at the end of the content: its label, then the column the
    // caller fills, 4 apart.
    QVBoxLayout* addLabelledGroup(const QString& label);
    // A boxed path field with a Browse button, bound to `key`.
    QLineEdit* addPathGroup(const QString& label, const QString& placeholder, const QString& key, const QString& tooltip,
                            std::function<std::optional<QString>()> browse);
    void syncField(QLineEdit* field, const QString& key);
    // A check while the simulated input is filled in, nothing while it is empty.
    void markFilled(bool filled);

    WorkflowNodePtr m_node;
    WorkflowViewModel& m_vm;

private:
    InspectorSectionHeader* m_header;
    SymbolView* m_mark;
    Status m_status = Status::None;
    CollapseBox* m_body;
    FoldMotion m_motion;
    QVBoxLayout* m_content;
};

// The webhook's test body: JSON checked as it is typed, its message under
// the editor and in the header's symbol.
class TestPayloadView final : public TestSectionView {
    Q_OBJECT
public:
    // What the editor shows while nothing is stored.
    static inline const QString emptyTemplate = QStringLiteral("{\n  \n}");
    TestPayloadView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion, QWidget* parent = nullptr);
    void refresh() override;
    JSONEditorView* editor() const { return m_editor; }
    std::optional<QString> jsonError() const { return m_jsonError; }

private:
    void check(const QString& text);
    JSONEditorView* m_editor;
    QWidget* m_errorRow;
    QLabel* m_errorText;
    std::optional<QString> m_jsonError;
};

// The clipboard trigger's simulated copied text.
class ClipboardTestView final : public TestSectionView {
    Q_OBJECT
public:
    ClipboardTestView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion,
                      QWidget* parent = nullptr);
    void refresh() override;
    QPlainTextEdit* editor() const { return m_editor; }
    QString countText() const;

private:
    QPlainTextEdit* m_editor;
    ToneLabel* m_count;
    bool m_syncing = false;
};

// The app-event trigger's simulated application, chosen among the running
// ones (asked for each time the view is made).
class AppEventTestView final : public TestSectionView {
    Q_OBJECT
public:
    AppEventTestView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion,
                     const RunningAppsListing& runningApps, QWidget* parent = nullptr);
    void refresh() override;
    // Sorted by name for the user's locale, ignoring case.
    static QList<RunningAppInfo> sorted(QList<RunningAppInfo> apps);
    void setRunningApps(const QList<RunningAppInfo>& apps);
    const QList<RunningAppInfo>& runningApps() const { return m_apps; }
    QMenu* menu() const { return m_menu; }
    QString labelText() const;

private:
    void fillMenu();
    QList<RunningAppInfo> m_apps;
    PanelButton* m_button;
    QLabel* m_icon;
    QLabel* m_label;
    QMenu* m_menu;
};

// The file and folder triggers' simulated path and change type.
class FileWatcherTestView final : public TestSectionView {
    Q_OBJECT
public:
    FileWatcherTestView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion, PathChooser& paths,
                        QWidget* parent = nullptr);
    void refresh() override;
    QLineEdit* pathField() const { return m_path; }
    SegmentedPicker* changeType() const { return m_change; }

private:
    QLineEdit* m_path;
    SegmentedPicker* m_change;
};

// The photo trigger's simulated image and screenshot flag.
class PhotoAddedTestView final : public TestSectionView {
    Q_OBJECT
public:
    PhotoAddedTestView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion, PathChooser& paths,
                       QWidget* parent = nullptr);
    void refresh() override;
    QLineEdit* pathField() const { return m_path; }
    ToggleSwitch* screenshot() const { return m_screenshot; }

private:
    QLineEdit* m_path;
    ToggleSwitch* m_screenshot;
};

// The test's Run button: "play.fill" and the title in white on the accent
// colour, or on grey while `accented` says no.
class RunTestButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit RunTestButton(std::function<bool()> accented, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<bool()> m_accented;
};

// The zip and unzip nodes' test: the chosen file and a Run button that runs
// the flow from this node with a payload describing that file.
class FileActionTestView final : public TestSectionView {
    Q_OBJECT
public:
    FileActionTestView(WorkflowNodePtr node, WorkflowViewModel& workflowVM, FoldMotion motion, PathChooser& paths,
                       QWidget* parent = nullptr);
    void refresh() override;
    bool isZip() const;
    QLineEdit* pathField() const { return m_path; }
    RunTestButton* runButton() const { return m_run; }
    // Whether the button wears the accent colour (a path is stored).
    bool runIsAccented() const { return m_accented; }

private:
    QLineEdit* m_path;
    RunTestButton* m_run;
    bool m_accented = false;
};

// The section for a node type, or none for a type without test input.
std::unique_ptr<TestSectionView> makeTestInputView(WorkflowNodePtr node, WorkflowViewModel& workflowVM,
                                                   const TestInputServices& services);
