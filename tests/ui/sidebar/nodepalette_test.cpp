#include "ui/common/collapsebox.h"
#include "ui/sidebar/flowswitcherview.h"
#include "ui/sidebar/nodedragpreview.h"
#include "ui/sidebar/nodepalettefilter.h"
#include "ui/sidebar/nodetypecard.h"
#include "ui/sidebar/nodetypesidebarview.h"

#include "ui/common/coachanchor.h"
#include "ui/common/destructivecolors.h"
#include "ui/common/themecolor.h"
#include "ui/editor/editortestkit.h"

#include "sidebarfixture.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QKeySequence>
#include <QLineEdit>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace {

NodeTypeDefinition definition(const QString& id, NodeCategory category, const QString& name,
                              const QString& description, int inlets = 1, int outlets = 1, bool destructive = false)
{
    NodeTypeDefinition d;
    d.id = id;
    d.category = category;
    d.name = name;
    d.description = description;
    d.icon = QStringLiteral("bolt.fill");
    d.isDestructive = destructive;
    for (int i = 0; i < inlets; ++i)
        d.ports.append(editorPort(QStringLiteral("inlet_%1").arg(i), PortDirection::Inlet));
    for (int i = 0; i < outlets; ++i)
        d.ports.append(editorPort(QStringLiteral("outlet_%1").arg(i), PortDirection::Outlet));
    return d;
}

struct PaletteTest : SidebarFixture {
    NodeTypeRegistry types;

    PaletteTest()
    {
        types.registerDefinition(definition("trigger.schedule", NodeCategory::Trigger, "Schedule", "Runs on a timer", 0));
        types.registerDefinition(definition("trigger.directory_changed", NodeCategory::Trigger, "Directory Changed",
                                            "Starts when something in a folder changes", 0));
        types.registerDefinition(definition("action.notification", NodeCategory::Action, "Show Notification",
                                            "Shows a desktop notification"));
        types.registerDefinition(definition("action.delete_file", NodeCategory::Action, "Delete File",
                                            "Moves a file to the Trash", 1, 1, true));
        types.registerDefinition(definition("transformer.case", NodeCategory::Transformer, "Change Case",
                                            "Upper or lower case text"));
        types.registerDefinition(definition("note", NodeCategory::Utility, "Note", "A sticky note", 0, 0));
    }

    std::unique_ptr<NodeTypeSidebarView> makePalette(bool show = true)
    {
        auto palette = std::make_unique<NodeTypeSidebarView>(
            NodeTypeSidebarView::Dependencies{router, model, types, runs, updates, motion, uiClock});
        palette->resize(260, 800);
        if (show)
            palette->show();
        return palette;
    }
};

TEST_F(PaletteTest, SectionsFollowCategoryOrderWithCardsByNameAndBuildWhenFirstShown)
{
    auto palette = makePalette(false);
    EXPECT_FALSE(palette->isBuilt()) << "nothing is built before the palette shows";
    palette->show();
    EXPECT_TRUE(palette->isBuilt());
    EXPECT_EQ(palette->visibleSections(), QList<NodeCategory>({NodeCategory::Trigger, NodeCategory::Transformer,
                                                                NodeCategory::Action, NodeCategory::Utility}));
    EXPECT_EQ(palette->visibleCardIDs(NodeCategory::Trigger),
              QStringList({"trigger.directory_changed", "trigger.schedule"}));
    EXPECT_EQ(palette->visibleCardIDs(NodeCategory::Action), QStringList({"action.delete_file", "action.notification"}));
    EXPECT_EQ(palette->badgeCount(NodeCategory::Action), 2);
    EXPECT_EQ(palette->switcher()->currentName(), "Untitled");

    // The tour rings two cards and nothing else.
    for (const QString& id : {"trigger.schedule", "action.delete_file", "transformer.case", "note"})
        EXPECT_EQ(coachAnchorOf(palette->card(id)), std::nullopt) << id.toStdString();
    EXPECT_EQ(coachAnchorOf(palette->card("trigger.directory_changed")), CoachAnchorID::SidebarDirectoryChangedRow);
    EXPECT_EQ(coachAnchorOf(palette->card("action.notification")), CoachAnchorID::SidebarNotificationRow);

    types.registerDefinition(definition("action.beep", NodeCategory::Action, "Beep", "Makes a sound"));
    EXPECT_EQ(palette->visibleCardIDs(NodeCategory::Action),
              QStringList({"action.beep", "action.delete_file", "action.notification"}))
        << "a newly registered type shows";
}

TEST_F(PaletteTest, SearchMatchesNameOrDescriptionTrimmedAndIgnoringCase)
{
    auto palette = makePalette();
    struct Case {
        const char* text;
        QStringList cards;  // every card shown, in order
        bool emptyState;
    };
    const QStringList all{"trigger.directory_changed", "trigger.schedule", "transformer.case", "action.delete_file",
                          "action.notification", "note"};
    const Case cases[] = {
        {"", all, false},
        {"  \t ", all, false},                                   // blanks only: the whole list
        {"  NOTIFICATION\t", {"action.notification"}, false},    // trimmed, any case
        {"folder", {"trigger.directory_changed"}, false},        // the description only
        {"trash", {"action.delete_file"}, false},
        {"action.", {}, true},                                   // the id is never searched
        {"e", all, false},
    };
    for (const Case& c : cases) {
        palette->setSearchText(QString::fromUtf8(c.text));
        QStringList shown;
        int badges = 0;
        for (NodeCategory category : palette->visibleSections()) {
            shown += palette->visibleCardIDs(category);
            badges += palette->badgeCount(category);
        }
        EXPECT_EQ(shown, c.cards) << c.text;
        EXPECT_EQ(badges, c.cards.size()) << c.text << ": badges count what is shown";
        EXPECT_EQ(palette->isEmptyStateShown(), c.emptyState) << c.text;
        EXPECT_EQ(palette->clearButton()->isVisibleTo(palette.get()), !QString::fromUtf8(c.text).isEmpty()) << c.text;
        // The pure rule agrees with what the widget shows.
        QStringList filtered;
        for (const auto& [category, definitions] :
             NodePaletteFilter::filtered(types.definitionsByCategory(), QString::fromUtf8(c.text)))
            for (const NodeTypeDefinition& d : definitions)
                filtered << d.id;
        EXPECT_EQ(filtered, c.cards) << c.text;
    }

    palette->setSearchText("  <b>Zzz</b> ");
    EXPECT_TRUE(palette->isEmptyStateShown());
    EXPECT_EQ(palette->emptyStateText(), "No nodes matching \"  <b>Zzz</b> \"") << "the text exactly as typed";
}

TEST_F(PaletteTest, ASearchHoldsFoldedSectionsOpenAndTheChevronKeepsTheFold)
{
    auto palette = makePalette();
    palette->sectionHeader(NodeCategory::Action)->click();
    EXPECT_EQ(palette->collapsedCategories(), QSet<NodeCategory>{NodeCategory::Action});
    EXPECT_EQ(palette->chevronSymbol(NodeCategory::Action), "chevron.right");
    EXPECT_EQ(palette->chevronSymbol(NodeCategory::Trigger), "chevron.down");
    EXPECT_FALSE(palette->isSectionOpen(NodeCategory::Action));
    advance(NodeTypeSidebarView::kCollapseSeconds);
    EXPECT_EQ(palette->badgeCount(NodeCategory::Action), 2) << "a folded section still counts its cards";

    palette->setSearchText("notification");
    EXPECT_TRUE(palette->isSectionOpen(NodeCategory::Action));
    EXPECT_EQ(palette->chevronSymbol(NodeCategory::Action), "chevron.right");
    palette->setSearchText("");
    EXPECT_FALSE(palette->isSectionOpen(NodeCategory::Action)) << "clearing the search folds it again";

    palette->sectionHeader(NodeCategory::Action)->click();
    EXPECT_TRUE(palette->isSectionOpen(NodeCategory::Action));
    EXPECT_TRUE(palette->collapsedCategories().isEmpty());
}

TEST_F(PaletteTest, CtrlFFocusesTheSearchAndClearingKeepsTheFocus)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* canvasStandIn = new QLineEdit;
    layout->addWidget(canvasStandIn);
    auto palette = makePalette(false);
    layout->addWidget(palette.get());
    window.show();
    QApplication::setActiveWindow(&window);
    canvasStandIn->setFocus();
    ASSERT_TRUE(canvasStandIn->hasFocus());

    QTest::keyClick(canvasStandIn, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(palette->searchField()->hasFocus());
    QTest::keyClicks(palette->searchField(), "case");
    EXPECT_EQ(palette->visibleSections(), QList<NodeCategory>{NodeCategory::Transformer});
    palette->clearButton()->click();
    EXPECT_EQ(palette->searchText(), "");
    EXPECT_TRUE(palette->searchField()->hasFocus());

    canvasStandIn->setFocus();
    palette->setSearchText("case");
    palette->clearButton()->click();
    EXPECT_TRUE(canvasStandIn->hasFocus()) << "the clear button does not take the focus either";
    layout->removeWidget(palette.get());
    palette->setParent(nullptr);
}

TEST_F(PaletteTest, StateIsKeptAcrossFlowSwitchesAndResetAtHome)
{
    const WorkflowSnapshot a = stored("Alpha");
    const WorkflowSnapshot b = stored("Beta");
    load();
    auto palette = makePalette();
    router.open(model.workflow(a.id));
    EXPECT_EQ(palette->switcher()->currentName(), "Alpha");
    palette->setSearchText("case");
    palette->toggleCategory(NodeCategory::Trigger);

    router.open(model.workflow(b.id));
    EXPECT_EQ(palette->switcher()->currentName(), "Beta");
    EXPECT_EQ(palette->searchText(), "case");
    EXPECT_EQ(palette->collapsedCategories(), QSet<NodeCategory>{NodeCategory::Trigger});
    model.workflow(b.id)->setName("Beta Two");
    EXPECT_EQ(palette->switcher()->currentName(), "Beta Two") << "a rename shows at once";

    router.goHome();
    EXPECT_EQ(palette->searchText(), "");
    EXPECT_TRUE(palette->collapsedCategories().isEmpty());
    EXPECT_TRUE(palette->isSectionOpen(NodeCategory::Trigger));
    EXPECT_EQ(palette->switcher()->currentName(), "Untitled");
}

TEST_F(PaletteTest, CardLookFollowsAppearanceAndHover)
{
    const QColor white(Qt::white);
    auto alpha = [](QColor c, double a) {
        c.setAlphaF(float(a));
        return c;
    };
    struct Case {
        bool dark, hovered;
        NodeTypeCard::Look look;
    };
    const Case cases[] = {
        {true, false, {alpha(white, 0.03), Qt::transparent}},
        {true, true, {alpha(white, 0.07), alpha(white, 0.10)}},
        {false, false, {alpha(Qt::black, 0.05), alpha(Qt::black, 0.09)}},
        {false, true, {alpha(Qt::black, 0.09), alpha(Qt::black, 0.14)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NodeTypeCard::look(c.dark, c.hovered, white), c.look) << c.dark << c.hovered;

    NodeTypeCard card(*types.definition("action.notification"));
    card.setHovered(true);
    EXPECT_EQ(card.hoverAnimation()->duration(), NodeTypeCard::kHoverMilliseconds);
    EXPECT_EQ(card.hoverAnimation()->state(), QAbstractAnimation::Running);
    card.hoverAnimation()->setCurrentTime(NodeTypeCard::kHoverMilliseconds);
    const bool dark = paletteIsDark(card.palette());
    EXPECT_EQ(card.currentLook(), NodeTypeCard::look(dark, true, card.palette().color(QPalette::WindowText)));
    EXPECT_EQ(card.warningGlyph(), nullptr);

    NodeTypeCard destructive(*types.definition("action.delete_file"));
    ASSERT_NE(destructive.warningGlyph(), nullptr);
    EXPECT_EQ(destructive.warningGlyph()->accessibleName(), "Destructive action \u2014 Delete File");
    // The glyph's red is the shared destructive red of the card's appearance:
    // its most opaque pixel, drawn on nothing, carries the colour.
    for (bool dark : {false, true}) {
        QPalette palette = destructive.palette();
        palette.setColor(QPalette::Window, dark ? QColor(0x1e, 0x1f, 0x24) : QColor(0xf3, 0xf3, 0xf5));
        palette.setColor(QPalette::WindowText, dark ? QColor(0xe8, 0xea, 0xee) : QColor(0x1d, 0x1d, 0x1f));
        destructive.setPalette(palette);
        QImage glyph(destructive.warningGlyph()->size(), QImage::Format_ARGB32);
        glyph.fill(Qt::transparent);
        destructive.warningGlyph()->render(&glyph, QPoint(), QRegion(), QWidget::DrawChildren);
        QColor strongest(Qt::transparent);
        for (int y = 0; y < glyph.height(); ++y)
            for (int x = 0; x < glyph.width(); ++x)
                if (glyph.pixelColor(x, y).alpha() > strongest.alpha())
                    strongest = glyph.pixelColor(x, y);
        ASSERT_GT(strongest.alpha(), 128) << dark;
        const QColor red = DestructiveColor::red(dark);
        EXPECT_LE(std::abs(strongest.red() - red.red()) + std::abs(strongest.green() - red.green())
                      + std::abs(strongest.blue() - red.blue()),
                  4)
            << dark << " " << strongest.name().toStdString();
    }

    std::unique_ptr<QMimeData> data(card.createMimeData());
    EXPECT_EQ(data->text(), "action.notification");
    EXPECT_EQ(data->formats(), QStringList{"text/plain"});
}

TEST_F(PaletteTest, DragPreviewsTakeTheSizeOfTheCardTheDropMakes)
{
    struct Case {
        NodeTypeDefinition definition;
        double width, radius;
        QSize size;
    };
    const Case cases[] = {
        {definition("t.none", NodeCategory::Action, "None", "", 0, 0), 220, 8, {220, 74}},
        {definition("t.one", NodeCategory::Action, "One", "", 1, 1), 220, 8, {220, 74}},
        {definition("t.many", NodeCategory::Action, "Many", "", 2, 3), 220, 8, {220, 122}},
        {definition("note", NodeCategory::Utility, "Note", "", 0, 0), 300, 20, {200, 60}},
    };
    for (const Case& c : cases) {
        const NodeDragPreview preview(c.definition, c.width, c.radius);
        EXPECT_EQ(preview.size(), c.size) << c.definition.id.toStdString();
        const QPixmap pixmap = preview.render(false, 2.0);
        EXPECT_EQ(pixmap.deviceIndependentSize().toSize(),
                  c.size + QSize(2, 2) * NodeDragPreview::shadowMargin());
        // The shadow darkens what lies just under the shape.
        const QImage image = pixmap.toImage();
        const int margin = NodeDragPreview::shadowMargin();
        EXPECT_GT(qAlpha(image.pixel(2 * (margin + c.size.width() / 2), 2 * (margin + c.size.height() + 2))), 0);
    }
    const NodeTypeDefinition plain = definition("t.plain", NodeCategory::Action, "Plain", "", 1, 1);
    const QImage light = NodeDragPreview(plain, 220, 8).renderShape(false);
    const QImage dark = NodeDragPreview(plain, 220, 8).renderShape(true);
    EXPECT_EQ(light.pixel(110, 60), QColor::fromRgbF(0.93f, 0.93f, 0.93f).rgb());
    EXPECT_EQ(dark.pixel(110, 60), QColor::fromRgbF(0.17f, 0.17f, 0.19f).rgb());
    EXPECT_EQ(light.pixel(200, 4), nodeCategoryColor(NodeCategory::Action).rgb()) << "the band in both";
    EXPECT_EQ(dark.pixel(200, 4), nodeCategoryColor(NodeCategory::Action).rgb());
}

struct SwitcherTest : SidebarFixture {
    std::unique_ptr<FlowSwitcherView> makeSwitcher()
    {
        auto view = std::make_unique<FlowSwitcherView>(router, model, "Untitled");
        view->resize(236, 44);
        view->show();
        return view;
    }
};

TEST_F(SwitcherTest, ThePopupListsTheLibraryWithACheckOnTheOpenFlow)
{
    const WorkflowSnapshot a = stored("Alpha");
    const WorkflowSnapshot b = stored("Beta");
    load();
    auto switcher = makeSwitcher();
    QTest::mouseClick(switcher->button(), Qt::LeftButton);
    ASSERT_TRUE(switcher->showPopover());
    ASSERT_NE(switcher->popover(), nullptr);
    EXPECT_EQ(switcher->popover()->width(), FlowSwitcherView::kPopoverWidth);
    QList<QUuid> ids;
    for (Workflow* flow : model.workflows())
        ids << flow->id();
    EXPECT_EQ(switcher->rowFlowIDs(), ids);
    EXPECT_EQ(switcher->checkedFlowID(), std::nullopt) << "nothing open";

    // Choosing a flow closes the popup and opens it.
    QTest::mouseClick(switcher->rowButton(a.id), Qt::LeftButton);
    EXPECT_FALSE(switcher->showPopover());
    EXPECT_EQ(switcher->popover(), nullptr);
    ASSERT_NE(router.selectedWorkflow(), nullptr);
    EXPECT_EQ(router.selectedWorkflow()->id(), a.id);

    switcher->setShowPopover(true);
    EXPECT_EQ(switcher->checkedFlowID(), std::optional<QUuid>(a.id));
    QSignalSpy navigation(&router, &AppRouter::selectedWorkflowChanged);
    QTest::mouseClick(switcher->rowButton(a.id), Qt::LeftButton);
    EXPECT_FALSE(switcher->showPopover());
    EXPECT_EQ(navigation.count(), 0) << "the open flow's row only closes";

    // New Flow comes first and opens; the next popup checks it.
    switcher->setShowPopover(true);
    QTest::mouseClick(switcher->newFlowButton(), Qt::LeftButton);
    EXPECT_FALSE(switcher->showPopover());
    Workflow* created = router.selectedWorkflow();
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(model.workflows().first(), created);
    switcher->setShowPopover(true);
    EXPECT_EQ(switcher->rowFlowIDs().first(), created->id());
    EXPECT_EQ(switcher->checkedFlowID(), std::optional<QUuid>(created->id()));

    // All Flows goes home.
    QTest::mouseClick(switcher->allFlowsButton(), Qt::LeftButton);
    EXPECT_FALSE(switcher->showPopover());
    EXPECT_EQ(router.selectedWorkflow(), nullptr);

    // A dismissal by the platform (a click outside) resets the state.
    switcher->setShowPopover(true);
    switcher->popover()->hide();
    EXPECT_FALSE(switcher->showPopover());
    switcher->setShowPopover(true);
    EXPECT_TRUE(switcher->showPopover()) << "and the next click opens it again";
    settle();
    Q_UNUSED(b);
}

TEST_F(SwitcherTest, ClickingThePillWhileOpenClosesThePopupForGood)
{
    stored("Alpha");
    load();
    auto switcher = makeSwitcher();
    QTest::mouseClick(switcher->button(), Qt::LeftButton);
    QFrame* popover = switcher->popover();
    ASSERT_NE(popover, nullptr);
    // X11 hands a press that closes a popup on to the widget beneath; only
    // this attribute keeps it from reaching the pill (offscreen replays
    // nothing, so the check below holds there either way).
    EXPECT_TRUE(popover->testAttribute(Qt::WA_NoMouseReplay));
    // The press lands outside the popup, on the pill; the release follows on
    // the pill, as the pointer's grab hands it there.
    const QPoint pill = switcher->button()->mapToGlobal(switcher->button()->rect().center());
    QTest::mousePress(popover, Qt::LeftButton, {}, popover->mapFromGlobal(pill));
    EXPECT_FALSE(switcher->showPopover());
    QTest::mouseRelease(switcher->button(), Qt::LeftButton, {}, switcher->button()->rect().center());
    EXPECT_FALSE(switcher->showPopover()) << "the closing press is not replayed onto the pill";
    EXPECT_EQ(switcher->popover(), nullptr);
    settle();
}

// A flow's name on the pill and in its row is a name, not a mnemonic: its
// "&" registers no Alt shortcut there, before and after a rename.
TEST_F(SwitcherTest, AnAmpersandInANameMakesNoShortcut)
{
    const WorkflowSnapshot flow = stored("Find & Replace");
    load();
    auto switcher = makeSwitcher();
    switcher->setCurrentName(QStringLiteral("Find & Replace"));
    switcher->setShowPopover(true);
    QAbstractButton* row = switcher->rowButton(flow.id);
    ASSERT_NE(row, nullptr);
    model.workflow(flow.id)->setName(QStringLiteral("R&D"));
    for (QAbstractButton* button : {switcher->button(), row}) {
        SCOPED_TRACE(button->accessibleName().toStdString());
        EXPECT_TRUE(QKeySequence::mnemonic(button->text()).isEmpty()) << button->text().toStdString();
    }
    EXPECT_EQ(switcher->button()->accessibleName(), "Find & Replace");
    EXPECT_EQ(row->accessibleName(), "R&D");
    switcher->setShowPopover(false);
    settle();
}

// The popup is wider than the pill: centred under it, it would reach past
// the left edge of the window the pill starts.
TEST_F(SwitcherTest, ThePopupOpensInsideItsWindow)
{
    auto switcher = makeSwitcher();
    switcher->move(300, 200);
    switcher->setShowPopover(true);
    ASSERT_NE(switcher->popover(), nullptr);
    EXPECT_GE(switcher->popover()->geometry().left(), switcher->mapToGlobal(QPoint(0, 0)).x());
    EXPECT_GT(switcher->popover()->geometry().top(), switcher->button()->mapToGlobal(QPoint(0, 0)).y())
        << "below the pill";
    switcher->setShowPopover(false);
    settle();
}

TEST_F(SwitcherTest, TheListScrollsBeyondItsCap)
{
    auto switcher = makeSwitcher();
    switcher->setShowPopover(true);
    EXPECT_TRUE(switcher->rowFlowIDs().isEmpty()) << "an empty library still offers the two actions";
    EXPECT_NE(switcher->newFlowButton(), nullptr);
    EXPECT_NE(switcher->allFlowsButton(), nullptr);
    switcher->setShowPopover(false);

    for (int i = 0; i < 30; ++i)
        stored(QStringLiteral("Flow %1").arg(i));
    load();
    switcher->setShowPopover(true);
    EXPECT_EQ(switcher->rowFlowIDs().size(), 30);
    EXPECT_EQ(switcher->listViewportHeight(), FlowSwitcherView::kListMaximumHeight);
    EXPECT_TRUE(switcher->allFlowsButton()->isVisible());
}

}  // namespace

// A card's edge lands on whole device pixels at every scale, wherever the
// card begins: down a column through its top edge the rows are the page,
// the edge's ink and the card's fill, with no half-tone row between the
// edge and the fill (at 1.25 and 1.75 the edge had a second, paler row).
TEST(NodeTypeCardPixels, TheEdgeLandsOnWholePixelsAtEveryScale)
{
    NodeTypeCard card(definition("action.notification", NodeCategory::Action, "Show Notification", "Shows a note"));
    card.resize(220, card.heightForWidth(220) > 0 ? card.heightForWidth(220) : 56);
    for (const double scale : {1.0, 1.25, 1.5, 1.75, 2.0}) {
        for (const double offset : {0.0, 0.5, 0.25, 1.6}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", offset " << offset);
            QImage picture(QSize(240, 120) * scale, QImage::Format_ARGB32_Premultiplied);
            picture.setDevicePixelRatio(scale);
            picture.fill(Qt::white);
            QPainter painter(&picture);
            painter.translate(offset, offset);
            const int column = int(painter.deviceTransform().map(QPointF(card.width() - 20, 0)).x());
            card.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
            painter.end();

            // Going down from the page into the card: the edge's ink, then
            // the fill, and no third level between or beside them.
            QList<int> levels;
            for (int y = 0; y < int(std::ceil((offset + 6) * scale)); ++y) {
                const int grey = qGray(picture.pixel(column, y));
                if (grey >= 254)
                    continue;  // the page
                if (levels.isEmpty() || std::abs(levels.last() - grey) > 1)
                    levels << grey;
            }
            ASSERT_FALSE(levels.isEmpty());
            EXPECT_EQ(levels.size(), 2) << "the edge and the fill, no half tone; the first levels are "
                                        << levels.value(0) << ", " << levels.value(1) << ", " << levels.value(2);
        }
    }
}
