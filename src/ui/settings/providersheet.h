#pragma once

#include <QDialog>

class QComboBox;
class ProviderSheetPresenter;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

// The sheet that adds a provider or edits one: the form its presenter holds,
// a field per value, the model list and what went wrong. Cancel (or Escape)
// drops everything; Save (or Return) asks the presenter to store the form
// and closes when it did.
class ProviderSheet : public QDialog {
    Q_OBJECT
public:
    explicit ProviderSheet(ProviderSheetPresenter& presenter, QWidget* parent = nullptr);

    ProviderSheetPresenter& presenter() const { return m_presenter; }
    // The Save button: the sheet closes once the form is stored (a failed
    // key write keeps it open). True when it was stored at once.
    bool save();

    QComboBox* typePicker() const { return m_typePicker; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* baseURLField() const { return m_baseURL; }
    QWidget* baseURLRow() const { return m_baseURLRow; }
    QLineEdit* keyField() const { return m_key; }
    QWidget* authenticationSection() const { return m_authentication; }
    QLabel* keyPageLink() const { return m_keyPage; }
    QComboBox* modelPicker() const { return m_modelPicker; }
    QToolButton* refreshButton() const { return m_refresh; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* saveErrorLabel() const { return m_saveError; }
    QPushButton* saveButton() const { return m_save; }

private:
    void refreshLook();

    ProviderSheetPresenter& m_presenter;
    bool m_updatingPicker = false;

    QComboBox* m_typePicker;
    QLineEdit* m_name;
    QLineEdit* m_baseURL;
    QWidget* m_baseURLRow;
    QLineEdit* m_key;
    QWidget* m_authentication;
    QWidget* m_keyPageRow;
    QLabel* m_keyPage;
    QComboBox* m_modelPicker;
    QToolButton* m_refresh;
    QLabel* m_status;
    QLabel* m_error;
    QLabel* m_urlNote;
    QLabel* m_httpWarning;
    QLabel* m_saveError;
    QPushButton* m_save;
};
