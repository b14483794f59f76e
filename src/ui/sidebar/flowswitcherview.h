#pragma once

#include <QFrame>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class AppRouter;
class HomeViewModel;
class QAbstractButton;
class QFrame;
class QVBoxLayout;

// The pill at the top of the node palette with the open flow's name. It opens
// a popup listing every flow of the library (a check mark on the open one),
// then "New Flow" and "All Flows". Every row closes the popup before it acts.
class FlowSwitcherView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPopoverWidth = 280;
    static constexpr int kListMaximumHeight = 240;

    FlowSwitcherView(AppRouter& router, HomeViewModel& homeVM, const QString& currentName = {},
                     QWidget* parent = nullptr);
    ~FlowSwitcherView() override;

    QString currentName() const { return m_currentName; }
    void setCurrentName(const QString& name);

    QAbstractButton* button() const { return m_button; }
    bool showPopover() const { return m_showPopover; }
    void setShowPopover(bool show);
    // The popup, while it is open.
    QFrame* popover() const { return m_popover; }

    // --- the popup's rows (for tests) ---
    QList<QUuid> rowFlowIDs() const;
    // The row carrying the check mark, if any.
    std::optional<QUuid> checkedFlowID() const;
    QAbstractButton* rowButton(const QUuid& flowID) const;
    QAbstractButton* newFlowButton() const { return m_newFlowRow; }
    QAbstractButton* allFlowsButton() const { return m_allFlowsRow; }
    // The list's height, at most kListMaximumHeight.
    int listViewportHeight() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openPopover();
    void closePopover();
    void fillRows();
    void activateFlow(const QUuid& id);

    AppRouter& m_router;
    HomeViewModel& m_homeVM;
    QString m_currentName;
    QAbstractButton* m_button;
    bool m_showPopover = false;
    QPointer<QFrame> m_popover;
    QWidget* m_listArea = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QHash<QUuid, QAbstractButton*> m_rowButtons;
    QList<QUuid> m_rowOrder;
    QAbstractButton* m_newFlowRow = nullptr;
    QAbstractButton* m_allFlowsRow = nullptr;
};
