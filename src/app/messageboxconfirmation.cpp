#include "app/messageboxconfirmation.h"

#include "ui/common/iconmap.h"
#include "ui/common/modaldialog.h"

#include <QMessageBox>
#include <QPushButton>

bool MessageBoxConfirmation::confirm(const Request& request)
{
    ModalDialog box(new QMessageBox(QMessageBox::Warning, QString(), request.message, QMessageBox::NoButton, m_parent));
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(request.informativeText);
    QPushButton* confirm = box->addButton(request.confirmButton, QMessageBox::AcceptRole);
    QPushButton* cancel = box->addButton(request.cancelButton, QMessageBox::RejectRole);
    box->setDefaultButton(confirm);
    box->setEscapeButton(cancel);
    // The warning symbol when the icon set has it; the standard warning icon
    // stays otherwise.
    if (!request.iconName.isEmpty() && !iconResourceForSymbol(request.iconName).isEmpty())
        box->setIconPixmap(symbolPixmap(request.iconName, QColor(0xE0, 0x8E, 0x0B), 48));
    box->setAccessibleDescription(request.iconDescription);
    // A window closed while the question was open took the box with it.
    return box.exec() && box->clickedButton() == confirm;
}
