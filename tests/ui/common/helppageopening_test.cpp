#include "ui/common/helppageopening.h"

#include "support/recordingopener.h"

#include <QMessageBox>
#include <QWidget>

#include <gtest/gtest.h>

// A help page goes to the desktop's opener; where none takes it, the address
// is said, as text that can be selected and copied.
TEST(HelpPageOpening, SaysTheAddressWhenNoBrowserOpensIt)
{
    QWidget window;
    const QUrl page(QStringLiteral("http://127.0.0.1:52830/nodes/triggers/index.html"));

    RecordingOpener opener;
    EXPECT_EQ(openHelpPage(page, opener, &window), nullptr);
    EXPECT_EQ(opener.openedURLs(), QStringList{page.toString()});
    EXPECT_TRUE(window.findChildren<QMessageBox*>().isEmpty()) << "nothing to say when the page opened";

    opener.answer = false;
    QMessageBox* box = openHelpPage(page, opener, &window);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(opener.openedURLs().size(), 2);
    EXPECT_EQ(window.findChildren<QMessageBox*>(), QList<QMessageBox*>{box});
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal()) << "the window stays usable";
    EXPECT_EQ(box->textFormat(), Qt::PlainText);
    EXPECT_TRUE(box->text().contains(page.toString())) << box->text().toStdString();
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    EXPECT_TRUE(box->textInteractionFlags().testFlag(Qt::TextSelectableByKeyboard));
    box->close();
}
