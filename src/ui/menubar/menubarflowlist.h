#pragma once

#include "platform/required.h"
#include "ui/menubar/menubarflowfilter.h"
#include "ui/menubar/menubarflowrow.h"

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QSet>

#include <functional>

class CollapsibleHeader;

// The tray popover's scrolling list of sections: a header per section and,
// while it is open, a row per flow. Only the headers and rows inside the
// visible part exist as widgets; scrolling makes and drops them, and new
// sections or inputs update the rows that exist in place.
class MenuBarFlowList final : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Source {
        // The live flow a row shows (none: its row is not made).
        RequiredCall<Workflow*(const QUuid&)> workflow;
        // A row's inputs, read when it is made and at each refresh.
        RequiredCall<MenuBarFlowRowInputs(const QUuid&)> inputs;
    };

    MenuBarFlowList(Source source, MenuBarRowEnvironment& environment, QWidget* parent = nullptr);

    // `closed`: the ids of the closed sections.
    void setSections(const QList<MenuBarFlowSection>& sections, const QSet<QString>& closed);
    // Every row that exists reads its inputs again.
    void refreshRows();
    void refreshTimes();
    // Drops every row (the flows they show were replaced).
    void clearRows();

    const QList<MenuBarFlowSection>& sections() const { return m_sections; }
    int contentHeight() const { return m_contentHeight; }
    MenuBarFlowRow* row(const QUuid& workflowID) const { return m_rows.value(workflowID); }
    CollapsibleHeader* header(const QString& sectionID) const { return m_headers.value(sectionID); }
    int builtRowCount() const { return int(m_rows.size()); }

signals:
    void sectionToggled(const QString& sectionID);

protected:
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Item {
        int sectionIndex = 0;
        std::optional<QUuid> flow;  // none: the section's header
        int top = 0;
        int height = 0;
    };
    void layoutItems();
    void placeVisible();
    QSize visibleSize() const;

    Source m_source;
    MenuBarRowEnvironment& m_environment;
    QList<MenuBarFlowSection> m_sections;
    QSet<QString> m_closed;
    QList<Item> m_items;
    int m_contentHeight = 0;
    QHash<QUuid, MenuBarFlowRow*> m_rows;
    // Rows out of the list, hidden and waiting for the next turn to be freed.
    QList<QPointer<MenuBarFlowRow>> m_leavingRows;
    QHash<QString, CollapsibleHeader*> m_headers;
};
