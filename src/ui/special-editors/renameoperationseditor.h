#pragma once

#include "catalog/nodetypedefinition.h"
#include "model/workflownode.h"
#include "platform/optionalservice.h"
#include "platform/required.h"
#include "ui/inspector-kit/foldingbody.h"
#include "ui/special-editors/renameeditormodel.h"
#include "ui/special-editors/specialwidgets.h"

#include <QDateTime>
#include <QLabel>
#include <QWidget>

#include <functional>

class ChainConnector;
class ElidedText;
class NumberBadge;
class PanelButton;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QVBoxLayout;
class RoundedPanel;
class ToneLabel;
class WorkflowViewModel;

// The rename node's pipeline as a chain of cards: the sample name, the
// base-name card, one card per step (one open at a time, with its step
// editor), the result of the whole pipeline on the sample, live, and the
// Add Step menu. Every change of the list writes the whole encoded list
// under the field's key; the sample and the base-name template are written
// under "previewSample" and "newName" as typed. Nothing here touches a file.
//
// The chain is rebuilt only when the list's shape changes (add, remove,
// move, kind, an outside change of the stored list); typing in a step's
// field updates the names and the result in place and keeps the field.
class RenameOperationsEditor final : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        WorkflowNodePtr node;
        OptionalService<WorkflowViewModel> workflowVM;  // none: the steps are shown, not written
        QString key;  // the field's id, "operations"
        QList<PayloadVariable> variables;
        RequiredCall<QDateTime()> now;  // the preview's date tokens
        FoldMotion motion;               // the cards' opening and closing
    };

    // A card opens and closes with an ease-out curve over this long; removing
    // and moving steps are not animated.
    static constexpr double cardSeconds = 0.15;

    explicit RenameOperationsEditor(Inputs inputs, QWidget* parent = nullptr);

    // The node's configuration changed: reads the list again when the stored
    // one is not the one shown, then updates the names and the result.
    void refresh();
    void setVariables(const QList<PayloadVariable>& variables);

    const RenameEditorModel& model() const { return m_model; }
    const RenameEditorModel::Preview& preview() const { return m_preview; }

    // The edits the cards and the Add Step menu make (tests call them too).
    void addStep(RenameOperationKind kind);
    void removeStep(int index);
    void moveStep(int index, int offset);
    void setKind(RenameOperationKind kind, int index);
    void setParam(int index, const QString& key, const QString& value);
    void toggleCard(int card);
    void expandCard(int card);

    QLineEdit* sampleField() const { return m_sampleField; }
    QMenu* addMenu() const { return m_addMenu; }
    // The card widget of a step (RenameEditorModel::baseNameCard for the
    // base-name card).
    QWidget* card(int index) const;
    QString resultText() const;
    bool resultFailed() const { return !m_preview.outcome.has_value(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    struct CardParts {
        QWidget* widget = nullptr;
        NumberBadge* badge = nullptr;
        ElidedText* name = nullptr;
        ToneLabel* title = nullptr;
        std::function<void()> sync;  // the open step's controls and rows
    };

    void rebuildChain();
    // Rebuilds the chain after the open card changed from `before`, easing
    // the card that closes and the one that opens while the editor shows.
    void rebuildFolding(std::optional<int> before);
    CardParts makeBaseCard();
    CardParts makeStepCard(int index);
    // What the base-name card and the step cards share. Closed: one button
    // with the badge, the title and the name so far, which opens `card`.
    // Open: the card's panel and column, with a header row that begins with
    // the badge as the button closing `card`.
    struct OpenCard {
        QWidget* panel = nullptr;
        QVBoxLayout* column = nullptr;
        QWidget* header = nullptr;
        QHBoxLayout* headerRow = nullptr;
    };
    CardParts makeClosedCard(int card, const QString& objectName, int badgeNumber, SpecialStyle::ColorOf badgeColor,
                             const QString& title);
    OpenCard makeOpenCard(int card, const QString& objectName, int headerSpacing, CardParts& parts, int badgeNumber,
                          SpecialStyle::ColorOf badgeColor);
    QWidget* stepEditor(int index, RenameOperationKind kind, std::function<void()>& sync);
    void updatePreview();
    void colourOutcome();
    void commit();
    void writeKey(const QString& key, const QString& value);

    Inputs m_in;
    RenameEditorModel m_model;
    RenameEditorModel::Preview m_preview;
    QLineEdit* m_sampleField = nullptr;
    QVBoxLayout* m_chain = nullptr;
    QList<QWidget*> m_chainWidgets;
    CardParts m_base;
    QList<CardParts> m_cards;
    RoundedPanel* m_result = nullptr;
    QLabel* m_resultCaption = nullptr;
    QLabel* m_resultName = nullptr;
    QWidget* m_failure = nullptr;
    QLabel* m_failureText = nullptr;
    QMenu* m_addMenu = nullptr;
};
