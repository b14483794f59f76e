#include "model/flowfolder.h"
#include "model/foldercolor.h"

#include "support/signalcounter.h"

#include <QTimeZone>
#include <gtest/gtest.h>

TEST(FolderColor, ColourFromHexText)
{
    struct Case { const char* text; int red, green, blue; };
    const Case cases[] = {
        {"#4B9DFF", 75, 157, 255},
        {"4B9DFF", 75, 157, 255},
        {"##4B9DFF#", 75, 157, 255},
        {"#FFF", 0, 15, 255},          // read as the number FFF, not as white
        {"#4B9DFF80", 157, 255, 128},  // eight digits: only the low six count
        {"#zz", 0, 0, 0},              // no digit gives black
        {"", 0, 0, 0},
        {" 0x00D2D3", 0, 210, 211},    // blanks and a 0x prefix are skipped
        {"#12G456", 0, 0, 0x12},       // reading stops at the first non-digit
    };
    for (const Case& c : cases) {
        const QColor color = colorFromHex(QString::fromLatin1(c.text));
        EXPECT_EQ(color.red(), c.red) << c.text;
        EXPECT_EQ(color.green(), c.green) << c.text;
        EXPECT_EQ(color.blue(), c.blue) << c.text;
        EXPECT_EQ(color.alpha(), 255) << c.text;
    }
}

TEST(FolderColor, RawValuesMatchExactly)
{
    EXPECT_EQ(folderColorFromRawValue(QStringLiteral("#4B9DFF")), FolderColor::blue);
    EXPECT_EQ(folderColorFromRawValue(QStringLiteral("#4b9dff")), std::nullopt);
    EXPECT_EQ(folderColorFromRawValue(QStringLiteral("4B9DFF")), std::nullopt);
    ASSERT_EQ(allFolderColors().size(), 8);
    for (FolderColor color : allFolderColors())
        EXPECT_EQ(folderColorFromRawValue(folderColorRawValue(color)), color);
    EXPECT_EQ(FlowFolder::defaultColorHex, folderColorRawValue(FolderColor::blue));
}

TEST(FlowFolder, AnnouncesOnlyRealChanges)
{
    const QDateTime created = QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC);
    FlowFolder folder(QUuid::createUuid(), QStringLiteral("Inbox"), FlowFolder::defaultColorHex, 0,
                      created, created);
    SignalCounter name(&folder, &FlowFolder::nameChanged);
    SignalCounter color(&folder, &FlowFolder::colorHexChanged);
    SignalCounter order(&folder, &FlowFolder::sortOrderChanged);
    SignalCounter updated(&folder, &FlowFolder::updatedAtChanged);

    folder.setName(QStringLiteral("Receipts"));
    folder.setName(QStringLiteral("Receipts"));
    folder.setColorHex(FlowFolder::defaultColorHex);
    folder.setColorHex(QStringLiteral("#ff6b6b"));
    folder.setSortOrder(0);
    folder.setSortOrder(3);
    folder.setUpdatedAt(created);
    folder.setUpdatedAt(created.addSecs(1));

    EXPECT_EQ(name.count(), 1);
    EXPECT_EQ(color.count(), 1);
    EXPECT_EQ(order.count(), 1);
    EXPECT_EQ(updated.count(), 1);
    EXPECT_EQ(folder.name(), QStringLiteral("Receipts"));
    EXPECT_EQ(folder.colorHex(), QStringLiteral("#ff6b6b"));
    EXPECT_EQ(folder.sortOrder(), 3);
}
