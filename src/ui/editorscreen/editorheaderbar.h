#pragma once

#include "platform/optionalservice.h"

#include "ui/common/elidinglineedit.h"
#include "ui/common/toggleswitch.h"

#include <QWidget>

class EditorPresenter;
class IconController;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

// The editor's header: back (to the flow jumped from, or home), the logo and
// the flow's name field, the arm group and the "More" menu. Its actions that
// need a dialog are the screen's; the menu's entries are exposed for it.
class EditorHeaderBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNameFieldMinWidth = 160;
    static constexpr int kNameFieldMaxWidth = 300;
    // The field's frame and text margins around the name.
    static constexpr int kNameFieldPadding = 16;

    EditorHeaderBar(EditorPresenter& presenter, OptionalService<IconController> icons, QWidget* parent = nullptr);

    QToolButton* backButton() const { return m_back; }
    ElidingLineEdit* nameField() const { return m_name; }
    QLabel* destructiveWarning() const { return m_warning; }
    QLabel* triggersLabel() const { return m_triggersLabel; }
    ToggleSwitch* armSwitch() const { return m_switch; }
    QToolButton* moreButton() const { return m_more; }
    QMenu* flowMenu() const { return m_menu; }

    void refresh();

signals:
    void shareRequested();
    void exportRequested();
    void importRequested();
    void settingsRequested();
    void deleteRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    void fitName();
    void applyIcons();

    EditorPresenter& m_presenter;
    QToolButton* m_back;
    ElidingLineEdit* m_name;
    QLabel* m_warning;
    QLabel* m_triggersLabel;
    ToggleSwitch* m_switch;
    QToolButton* m_more;
    QMenu* m_menu;
    bool m_applying = false;
};
