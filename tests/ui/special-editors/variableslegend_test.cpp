#include "specialfixture.h"
#include "ui/inspector-kit/sectionheader.h"
#include "ui/special-editors/variableslegendview.h"

#include <QSignalSpy>
#include <QTest>

// Closed it shows only its header; a click asks the host to flip the flag;
// open, a row click puts exactly "{{key}}" on the clipboard and shows the
// toast, also for a variable without a description.
TEST_F(SpecialFixture, VariablesLegendCopiesPlaceholders)
{
    VariablesLegendView legend(clipboard, toasts, foldMotion);
    legend.setVariables({{"body.name", "The sender"}, {"file Path", ""}});
    legend.resize(300, 200);
    legend.show();
    EXPECT_EQ(legend.row("body.name"), nullptr);
    EXPECT_FALSE(legend.header()->isExpanded());
    EXPECT_EQ(legend.header()->subtitle(), "Click to copy") << "a desktop is clicked, not tapped";
    QSignalSpy toggles(&legend, &VariablesLegendView::toggleRequested);
    QTest::mouseClick(legend.header(), Qt::LeftButton);
    EXPECT_EQ(toggles.count(), 1);

    legend.setExpanded(true);
    EXPECT_TRUE(legend.header()->isExpanded());
    ASSERT_NE(legend.row("file Path"), nullptr);
    QTest::mouseClick(legend.row("file Path"), Qt::LeftButton);
    EXPECT_EQ(clipboard.text, "{{file Path}}");
    EXPECT_TRUE(toasts.isVisible());
    QTest::mouseClick(legend.row("body.name"), Qt::LeftButton);
    EXPECT_EQ(clipboard.text, "{{body.name}}");
    EXPECT_TRUE(legend.isExpanded());  // copying does not close it
}
