#include "ui/common/helppageopening.h"

#include "platform/desktopopener.h"

#include <QMessageBox>

QMessageBox* openHelpPage(const QUrl& page, DesktopOpening& opener, QWidget* parent)
{
    if (opener.openUrl(page))
        return nullptr;
    auto* box = new QMessageBox(parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setIcon(QMessageBox::Information);
    box->setWindowTitle(QStringLiteral("Open Documentation"));
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("No browser opened the help pages. Open this address in a browser:\n\n%1")
                     .arg(page.toString(QUrl::FullyEncoded)));
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setStandardButtons(QMessageBox::Ok);
    box->show();
    return box;
}
