#include "ui/common/plaintooltip.h"

#include <QTextDocument>

#include <gtest/gtest.h>

namespace {

// What a tooltip shows for its text: Qt renders it as markup when it looks
// like markup, else as it stands.
QString shown(const QString& toolTip)
{
    QTextDocument document;
    if (Qt::mightBeRichText(toolTip))
        document.setHtml(toolTip);
    else
        document.setPlainText(toolTip);
    return document.toPlainText();
}

} // namespace

TEST(PlainToolTip, ShowsPayloadTextAsItStands)
{
    const QString texts[] = {
        QStringLiteral("<b>x</b>"),                      // a file name
        QStringLiteral("<img src=x> copied"),            // clipboard text
        QStringLiteral("POST /<i>hook</i>"),             // a webhook path
        QStringLiteral("<p>two  spaces\nand a line</p>"),
        QStringLiteral("a < b > c &amp;"),
        QStringLiteral("report & summary.pdf"),
        QString(),
    };
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        const QString tip = plainToolTip(text);
        EXPECT_EQ(shown(tip), text);
        // Text no tooltip takes for markup is left exactly as it is.
        if (!Qt::mightBeRichText(text))
            EXPECT_EQ(tip, text);
    }
}
