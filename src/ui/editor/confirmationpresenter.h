#pragma once

#include <QString>

// Asks the user to confirm something risky before it happens: a modal
// warning with a default button that confirms and one that cancels. The
// application shows a message box; tests answer with a fake.
class ConfirmationPresenter {
public:
    struct Request {
        QString message;
        QString informativeText;
        QString confirmButton;
        QString cancelButton;
        QString iconName;             // a symbol name, shown when the icon set has it
        QString iconDescription;
    };
    virtual ~ConfirmationPresenter() = default;
    // True only when the confirming button ended the question.
    virtual bool confirm(const Request& request) = 0;
};
