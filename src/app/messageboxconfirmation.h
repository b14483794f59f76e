#pragma once

#include "ui/editor/confirmationpresenter.h"

#include <QPointer>
#include <QWidget>

// Asks with a modal warning message box over `parent`: the confirming
// button is the default (Return), the other one cancels (Escape).
class MessageBoxConfirmation final : public ConfirmationPresenter {
public:
    explicit MessageBoxConfirmation(QWidget* parent) : m_parent(parent) { }
    bool confirm(const Request& request) override;

private:
    QPointer<QWidget> m_parent;
};
