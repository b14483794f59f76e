#include "ui/builder/flowbuildercapsuleview.h"

#include "builder/flowbuilderservice.h"
#include "platform/desktopopener.h"
#include "platform/reducemotionprovider.h"
#include "ui/builder/capsulemotion.h"
#include "ui/builder/capsulewidgets.h"
#include "ui/builder/cardmarkdown.h"
#include "ui/canvas/canvasactions.h"
#include "ui/canvas/canvasdrop.h"
#include "ui/canvas/canvasview.h"
#include "ui/common/coachanchor.h"
#include "ui/common/fnodemark.h"
#include "ui/common/glasscard.h"
#include "ui/common/iconmap.h"
#include "ui/common/plaintooltip.h"
#include "ui/common/springcurve.h"
#include "ui/common/uitween.h"
#include "ui/common/widgetrelease.h"

#include <QCoreApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <optional>

// --- capsule ---

FlowBuilderCapsuleView::FlowBuilderCapsuleView(FlowBuilderService& service, CanvasViewModel& canvasVM,
                                               std::function<CanvasView*()> canvasView, Dependencies dependencies,
                                               QWidget* parent)
    : QWidget(parent)
    , m_model(std::make_unique<BuilderCapsuleModel>(service, canvasVM, std::move(canvasView),
                                                    *dependencies.preferences, dependencies.clock))
    , m_deps(std::move(dependencies))
{
    setAttribute(Qt::WA_TranslucentBackground);
    m_pieces = std::make_unique<CapsulePieces>(*this, m_deps.clock, [this] { return reduceMotion(); },
                                               [this] { updateMask(); });
    m_morph = std::make_unique<UiTween>(m_deps.clock, [this](double progress) {
        m_morphProgress = progress;
        if (!m_morph->isRunning())
            m_morphing = nullptr;
        place();
    });
    buildPrompt();
    buildCards();
    buildHistory();
    buildBar();
    m_checklist = new FlowBuilderChecklistView(*m_model, this);
    m_checklist->hide();
    m_promptField->installEventFilter(this);
    m_barField->installEventFilter(this);
    // Every piece starts hidden on purpose, so that only the updates below
    // show what the state asks for.
    for (QWidget* piece : {static_cast<QWidget*>(m_prompt), static_cast<QWidget*>(m_bar), static_cast<QWidget*>(m_narration),
                           static_cast<QWidget*>(m_questionCard), static_cast<QWidget*>(m_replyCard),
                           static_cast<QWidget*>(m_failureCard), static_cast<QWidget*>(m_smallModelCard),
                           static_cast<QWidget*>(m_historyPanel)})
        piece->hide();
    for (QToolButton* chip : std::as_const(m_chips))
        chip->hide();
    // The tour's card stands clear of the bar and the prompt: a step may ask
    // the user to read or type there.
    setCoachKeptClear(m_prompt);
    setCoachKeptClear(m_bar);

    BuilderCapsuleModel& model = *m_model;
    connect(&model, &BuilderCapsuleModel::layoutChanged, this, &FlowBuilderCapsuleView::updateLayoutMode);
    connect(&model, &BuilderCapsuleModel::inputTextChanged, this, &FlowBuilderCapsuleView::updateInput);
    connect(&model, &BuilderCapsuleModel::barChanged, this, &FlowBuilderCapsuleView::updateBar);
    connect(&model, &BuilderCapsuleModel::cardsChanged, this, &FlowBuilderCapsuleView::updateCards);
    connect(&model, &BuilderCapsuleModel::bubblesChanged, this, &FlowBuilderCapsuleView::updateBubbles);
    connect(&model, &BuilderCapsuleModel::showHistoryChanged, this, &FlowBuilderCapsuleView::updateHistory);
    connect(&model, &BuilderCapsuleModel::historyChanged, this, &FlowBuilderCapsuleView::updateHistoryRows);
    connect(&model, &BuilderCapsuleModel::showChecklistChanged, this, &FlowBuilderCapsuleView::updateChecklist);
    connect(&model, &BuilderCapsuleModel::attentionChanged, this, [this] {
        m_checklistButton->update();
        if (m_checklist->isVisible())
            m_checklist->rebuild();
    });
    connect(m_deps.reduceMotion.get(), &ReduceMotionProvider::reduceMotionChanged, this, &FlowBuilderCapsuleView::updateBar);

    m_fresh = model.isFreshStart();
    CapsuleStyle::applyTones(this, palette());
    updateInput();
    updateBar();
    updateCards();
    updateBubbles();
    updateHistory();
    updateLayoutMode();
}

FlowBuilderCapsuleView::~FlowBuilderCapsuleView()
{
    // The tweens call back into the view: they go before its pieces.
    m_morph.reset();
    m_pieces.reset();
}

bool FlowBuilderCapsuleView::reduceMotion() const
{
    return m_deps.reduceMotion->reduceMotion();
}

void FlowBuilderCapsuleView::buildPrompt()
{
    m_prompt = new GlassCard(28, false, this);
    auto* row = new QHBoxLayout(m_prompt);
    row->setContentsMargins(20, 16, 20, 16);
    row->setSpacing(12);
    row->addWidget(CapsuleStyle::symbolLabel(QStringLiteral("sparkles"), 16, CapsuleStyle::kSecondary));
    m_promptField = new QLineEdit;
    CapsuleStyle::makeBare(m_promptField);
    m_promptField->setFont(CapsuleStyle::sized(this, 15));
    m_promptField->setPlaceholderText(BuilderCapsuleModel::centredPlaceholder());
    m_promptField->setAttribute(Qt::WA_MacShowFocusRect, false);
    row->addWidget(m_promptField, 1);
    m_promptSend = CapsuleStyle::glyphButton(QStringLiteral("arrow.up.circle.fill"), 22, 26, CapsuleStyle::kSecondary, QStringLiteral("Build with AI"));
    row->addWidget(m_promptSend);
    m_prompt->setFixedWidth(promptWidth() + GlassCard::shadowMargins().left() + GlassCard::shadowMargins().right());
    m_prompt->adjustSize();

    connect(m_promptField, &QLineEdit::textEdited, m_model.get(), &BuilderCapsuleModel::setInputText);
    connect(m_promptField, &QLineEdit::returnPressed, m_model.get(), &BuilderCapsuleModel::submitInput);
    connect(m_promptSend, &QToolButton::clicked, m_model.get(), &BuilderCapsuleModel::submitInput);

    for (const QString& suggestion : BuilderCapsuleModel::suggestions()) {
        auto* chip = new ChipButton(suggestion, -1, QMargins(14, 8, 14, 8), 12, false);
        chip->setParent(this);
        chip->adjustSize();
        connect(chip, &QToolButton::clicked, m_model.get(), [this, suggestion] { m_model->send(suggestion); });
        m_chips << chip;
    }
}

void FlowBuilderCapsuleView::buildBar()
{
    m_bar = new GlassCard(22, false, this);
    auto* row = new QHBoxLayout(m_bar);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    m_historyButton = CapsuleStyle::glyphButton(QStringLiteral("clock.arrow.circlepath"), 14, 24, CapsuleStyle::kSecondary,
                                  QStringLiteral("Conversation history"));
    connect(m_historyButton, &QToolButton::clicked, m_model.get(), &BuilderCapsuleModel::toggleHistory);
    row->addWidget(m_historyButton);

    auto* checklist = new ChecklistButton;
    checklist->state = [this] { return m_model->overallChecklistState(); };
    checklist->setAutoRaise(true);
    checklist->setProperty(CapsuleStyle::kSymbol, QStringLiteral("checklist"));
    checklist->setProperty(CapsuleStyle::kTone, CapsuleStyle::kSecondary);
    checklist->setIconSize(QSize(13, 13));
    checklist->setFixedSize(24, 24);
    checklist->setToolTip(QStringLiteral("Review checklist"));
    checklist->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    m_checklistButton = checklist;
    connect(m_checklistButton, &QToolButton::clicked, m_model.get(),
            [this] { m_model->setShowChecklist(!m_model->showChecklist()); });
    row->addWidget(m_checklistButton);

    m_barStack = new QStackedWidget;
    auto* typing = CapsuleStyle::clearWidget();
    auto* typingRow = new QHBoxLayout(typing);
    typingRow->setContentsMargins(0, 0, 0, 0);
    typingRow->setSpacing(12);
    m_barField = new QLineEdit;
    CapsuleStyle::makeBare(m_barField);
    m_barField->setFont(CapsuleStyle::sized(this, 13));
    typingRow->addWidget(m_barField, 1);
    m_barSend = CapsuleStyle::glyphButton(QStringLiteral("arrow.up.circle.fill"), 20, 24, CapsuleStyle::kSecondary, QStringLiteral("Build with AI"));
    typingRow->addWidget(m_barSend);
    m_barStack->addWidget(typing);

    auto* working = CapsuleStyle::clearWidget();
    auto* workingRow = new QHBoxLayout(working);
    workingRow->setContentsMargins(0, 0, 0, 0);
    workingRow->setSpacing(8);
    m_mark = new FNodeMark(16, true, m_deps.clock);
    workingRow->addWidget(m_mark);
    m_status = new ShimmerLabel;
    workingRow->addWidget(m_status, 1);
    m_barStack->addWidget(working);
    m_barStack->setFixedHeight(24);
    row->addWidget(m_barStack, 1);
    m_bar->setFixedWidth(columnWidth() + GlassCard::shadowMargins().left() + GlassCard::shadowMargins().right());
    m_bar->adjustSize();

    connect(m_barField, &QLineEdit::textEdited, m_model.get(), &BuilderCapsuleModel::setInputText);
    connect(m_barField, &QLineEdit::returnPressed, m_model.get(), &BuilderCapsuleModel::submitInput);
    connect(m_barSend, &QToolButton::clicked, m_model.get(), &BuilderCapsuleModel::submitInput);
}

void FlowBuilderCapsuleView::buildCards()
{
    const int cardWidth = columnWidth() + GlassCard::shadowMargins().left() + GlassCard::shadowMargins().right();
    // The bubbles are placed by hand, so each can slide to its new place.
    m_narration = new NarrationStack(columnWidth(), m_deps.clock, [this] { return reduceMotion(); }, this);
    connect(m_narration, &NarrationStack::moved, this, &FlowBuilderCapsuleView::place);
    connect(m_narration, &NarrationStack::bubbleGone, this, &FlowBuilderCapsuleView::updateBubbles, Qt::QueuedConnection);
    m_narration->hide();

    // Question: the line and, when there are some, the quick replies.
    m_questionCard = new GlassCard(14, false, this);
    m_questionCard->setFixedWidth(cardWidth);
    auto* question = new QVBoxLayout(m_questionCard);
    question->setContentsMargins(16, 14, 16, 14);
    question->setSpacing(12);
    auto* questionRow = new QHBoxLayout;
    questionRow->setSpacing(10);
    auto* questionIcon = CapsuleStyle::symbolLabel(QStringLiteral("questionmark.bubble"), 13, CapsuleStyle::kSecondary);
    questionIcon->setContentsMargins(0, 1, 0, 0);
    questionRow->addWidget(questionIcon, 0, Qt::AlignTop);
    m_questionText = new QLabel;
    m_questionText->setWordWrap(true);
    m_questionText->setTextFormat(Qt::RichText);
    m_questionText->setFont(CapsuleStyle::sized(this, 13));
    m_questionText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    m_questionText->setOpenExternalLinks(false);
    connect(m_questionText, &QLabel::linkActivated, this, &FlowBuilderCapsuleView::openLink);
    questionRow->addWidget(m_questionText, 1);
    question->addLayout(questionRow);
    m_quickReplyColumn = CapsuleStyle::clearWidget();
    auto* replies = new QVBoxLayout(m_quickReplyColumn);
    replies->setContentsMargins(0, 0, 0, 0);
    replies->setSpacing(6);
    question->addWidget(m_quickReplyColumn);

    // Reply.
    m_replyCard = new GlassCard(14, false, this);
    m_replyCard->setFixedWidth(cardWidth);
    auto* reply = new QHBoxLayout(m_replyCard);
    reply->setContentsMargins(16, 14, 16, 14);
    reply->setSpacing(10);
    auto* replyIcon = CapsuleStyle::symbolLabel(QStringLiteral("text.bubble"), 13, CapsuleStyle::kSecondary);
    replyIcon->setContentsMargins(0, 1, 0, 0);
    reply->addWidget(replyIcon, 0, Qt::AlignTop);
    m_replyText = new QLabel;
    m_replyText->setWordWrap(true);
    m_replyText->setTextFormat(Qt::RichText);
    m_replyText->setFont(CapsuleStyle::sized(this, 13));
    m_replyText->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    m_replyText->setOpenExternalLinks(false);
    connect(m_replyText, &QLabel::linkActivated, this, &FlowBuilderCapsuleView::openLink);
    reply->addWidget(m_replyText, 1);

    // Failure: header, the plan to follow by hand, the first error.
    QColor orange(255, 149, 0);
    QColor outline = orange;
    outline.setAlphaF(0.4f);
    m_failureCard = new OutlinedCard(14, outline);
    m_failureCard->setParent(this);
    m_failureCard->setFixedWidth(cardWidth);
    auto* failure = new QVBoxLayout(m_failureCard);
    failure->setContentsMargins(16, 14, 16, 14);
    failure->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(CapsuleStyle::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), 12, CapsuleStyle::kPrimary, nullptr, orange), 0, Qt::AlignVCenter);
    m_failureTitle = CapsuleStyle::textLabel(QString(), CapsuleStyle::sized(this, 12, QFont::DemiBold), CapsuleStyle::kPrimary);
    m_failureTitle->setWordWrap(true);
    header->addWidget(m_failureTitle, 1);
    header->addSpacing(8);
    auto* dismissFailure = CapsuleStyle::glyphButton(QStringLiteral("xmark"), 9, 18, CapsuleStyle::kSecondary, QStringLiteral("Dismiss"));
    dismissFailure->setObjectName(QStringLiteral("dismissFailure"));
    connect(dismissFailure, &QToolButton::clicked, this, [this] {
        if (m_failureTurnID)
            m_model->dismissFailure(*m_failureTurnID);
    });
    header->addWidget(dismissFailure);
    failure->addLayout(header);
    m_failurePlanScroll = new QScrollArea;
    m_failurePlanScroll->setFrameShape(QFrame::NoFrame);
    m_failurePlanScroll->setWidgetResizable(true);
    m_failurePlanScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_failurePlanScroll->setMaximumHeight(160);
    m_failurePlan = CapsuleStyle::textLabel(QString(), CapsuleStyle::sized(this, 12), CapsuleStyle::kPrimary);
    m_failurePlan->setWordWrap(true);
    m_failurePlan->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_failurePlan->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_failurePlan->setAutoFillBackground(false);
    m_failurePlanScroll->setWidget(m_failurePlan);
    CapsuleStyle::makeClear(m_failurePlanScroll);
    failure->addWidget(m_failurePlanScroll);
    m_failureError = CapsuleStyle::textLabel(QString(), CapsuleStyle::sized(this, 11), CapsuleStyle::kSecondary);
    m_failureError->setWordWrap(true);
    // The whole text, selectable: it says what failed and what to do.
    m_failureError->setTextInteractionFlags(Qt::TextSelectableByMouse);
    failure->addWidget(m_failureError);

    // Small-model notice.
    m_smallModelCard = new GlassCard(12, false, this);
    m_smallModelCard->setFixedWidth(cardWidth);
    auto* note = new QHBoxLayout(m_smallModelCard);
    note->setContentsMargins(16, 10, 16, 10);
    note->setSpacing(10);
    note->addWidget(CapsuleStyle::symbolLabel(QStringLiteral("info.circle"), 12, CapsuleStyle::kSecondary));
    auto* noteText = CapsuleStyle::textLabel(BuilderCapsuleModel::smallModelNoteText(), CapsuleStyle::sized(this, 12), CapsuleStyle::kSecondary);
    noteText->setWordWrap(true);
    note->addWidget(noteText, 1);
    note->addSpacing(8);
    auto* dismissNote = CapsuleStyle::glyphButton(QStringLiteral("xmark"), 9, 18, CapsuleStyle::kSecondary, QStringLiteral("Dismiss"));
    dismissNote->setObjectName(QStringLiteral("dismissSmallModel"));
    connect(dismissNote, &QToolButton::clicked, m_model.get(), &BuilderCapsuleModel::dismissSmallModelNote);
    note->addWidget(dismissNote);
}

void FlowBuilderCapsuleView::buildHistory()
{
    m_historyPanel = new GlassCard(14, false, this);
    m_historyPanel->setFixedWidth(columnWidth() + GlassCard::shadowMargins().left() + GlassCard::shadowMargins().right());
    auto* column = new QVBoxLayout(m_historyPanel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 10);
    header->addWidget(CapsuleStyle::textLabel(QStringLiteral("Conversation"), CapsuleStyle::sized(this, 12, QFont::DemiBold), CapsuleStyle::kSecondary));
    header->addStretch(1);
    auto* close = CapsuleStyle::glyphButton(QStringLiteral("xmark.circle.fill"), 13, 18, CapsuleStyle::kSecondary,
                              QStringLiteral("Close history"));
    close->setObjectName(QStringLiteral("closeHistory"));
    connect(close, &QToolButton::clicked, m_model.get(), &BuilderCapsuleModel::closeHistory);
    header->addWidget(close);
    column->addLayout(header);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: rgba(128,128,128,0.3);"));
    column->addWidget(divider);
    m_historyScroll = new QScrollArea;
    m_historyScroll->setFrameShape(QFrame::NoFrame);
    m_historyScroll->setWidgetResizable(true);
    m_historyScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_historyScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_historyList = new QWidget;
    m_historyRows = new QVBoxLayout(m_historyList);
    m_historyRows->setContentsMargins(16, 16, 16, 16);
    m_historyRows->setSpacing(10);
    m_historyRows->addStretch(1);
    m_historyScroll->setWidget(m_historyList);
    CapsuleStyle::makeClear(m_historyScroll);
    column->addWidget(m_historyScroll, 1);
    m_historyPanel->hide();
}

// --- updates ---

void FlowBuilderCapsuleView::updateLayoutMode()
{
    const bool fresh = m_model->isFreshStart();
    const QRect from = (m_fresh ? static_cast<QWidget*>(m_prompt) : m_bar)->geometry();
    const bool changed = fresh != m_fresh;
    m_fresh = fresh;
    // One capsule shape travels: the one arriving starts where the other was.
    m_prompt->setVisible(fresh);
    m_bar->setVisible(!fresh);
    for (QToolButton* chip : std::as_const(m_chips)) {
        if (fresh)
            m_pieces->enter(chip, false);
        else
            m_pieces->leave(chip, false);
    }
    updateCards();
    updateBubbles();
    if (changed && isVisible())
        morphCapsule(from);
    else
        place();
    // A flow emptied by deleting its last node keeps the keyboard where it
    // was (the canvas), so Ctrl+Z there puts the node back; the prompt takes
    // the keyboard only when nothing else in the window holds it.
    const QWidget* focused = QApplication::focusWidget();
    const bool keyboardElsewhere = focused && focused->window() == window() && !isAncestorOf(focused);
    if (fresh && isVisible() && !keyboardElsewhere)
        m_promptField->setFocus();
}

void FlowBuilderCapsuleView::updateInput()
{
    const QString& text = m_model->inputText();
    for (QLineEdit* field : {m_promptField, m_barField})
        if (field->text() != text)
            field->setText(text);
    const bool canSend = m_model->canSend();
    const QColor on = palette().color(QPalette::Highlight);
    const QColor off = CapsuleStyle::secondary(palette(), 0.3);
    for (QToolButton* send : {m_promptSend, m_barSend}) {
        send->setProperty(CapsuleStyle::kTone, QVariant());
        send->setEnabled(canSend);
        send->setIcon(symbolIcon(QStringLiteral("arrow.up.circle.fill"), canSend ? on : off));
    }
}

void FlowBuilderCapsuleView::updateBar()
{
    const bool working = m_model->isGenerating();
    m_barStack->setCurrentIndex(working ? 1 : 0);
    m_barField->setPlaceholderText(m_model->inputPlaceholder());
    m_status->setText(m_model->workingStatusText());
    m_status->setShimmering(working && !reduceMotion());
    m_mark->setPulsing(working);
    m_historyButton->setEnabled(m_model->historyButtonEnabled());
    m_checklistButton->setVisible(m_model->showsChecklistButton());
    m_checklistButton->update();
    updateInput();
}

void FlowBuilderCapsuleView::updateCards()
{
    const bool docked = !m_fresh;
    const bool history = m_model->showHistory();
    ChatSession& chat = m_model->session();
    const auto show = [this](QWidget* card, bool visible) {
        if (visible)
            m_pieces->enter(card, true);
        else
            m_pieces->leave(card, true);
    };

    const std::optional<AskPayload>& question = chat.pendingQuestion();
    if (question) {
        m_questionText->setText(CardMarkdown::richText(question->message));
        QStringList shown;
        for (QToolButton* button : std::as_const(m_quickReplies))
            shown << static_cast<ChipButton*>(button)->label();
        if (shown != question->quickReplies) {
            // A reply's own click may be what brought the next question.
            for (QToolButton* button : std::as_const(m_quickReplies))
                releaseWidget(button);
            m_quickReplies.clear();
            for (const QString& text : question->quickReplies) {
                auto* button = new ChipButton(text, 10, QMargins(14, 9, 14, 9), 13, true);
                connect(button, &QToolButton::clicked, m_model.get(), [this, text] { m_model->send(text); });
                m_quickReplyColumn->layout()->addWidget(button);
                button->show();
                m_quickReplies << button;
            }
        }
        m_quickReplyColumn->setVisible(!question->quickReplies.isEmpty());
    }
    show(m_questionCard, docked && !history && question.has_value());

    if (chat.pendingReply())
        m_replyText->setText(CardMarkdown::richText(*chat.pendingReply()));
    show(m_replyCard, docked && !history && chat.pendingReply().has_value());

    const std::optional<ChatTurn> failed = m_model->visibleFailureTurn();
    if (failed) {
        const auto& result = std::get<TurnResult::Failure>(failed->result->value);
        m_failureTurnID = failed->id;
        const QString plan = result.plan.trimmed();
        m_failureTitle->setText(BuilderCapsuleModel::failureTitle(plan));
        m_failurePlan->setText(plan);
        m_failurePlanScroll->setVisible(!plan.isEmpty());
        // Whole: a cut error hid what to do about it.
        const QString error = result.errors.isEmpty() ? QString() : result.errors.first();
        m_failureError->setText(error);
        m_failureError->setToolTip(plainToolTip(error));
        m_failureError->setVisible(!result.errors.isEmpty());
        if (!plan.isEmpty()) {
            m_failurePlan->setFixedWidth(columnWidth() - 32 - 4);
            m_failurePlan->adjustSize();
            m_failurePlanScroll->setFixedHeight(std::min(160, m_failurePlan->heightForWidth(columnWidth() - 36) + 2));
        }
    } else {
        m_failureTurnID.reset();
    }
    show(m_failureCard, docked && !history && failed.has_value());
    show(m_smallModelCard, docked && !history && m_model->showsSmallModelNote());
    place();
}

void FlowBuilderCapsuleView::updateBubbles()
{
    const bool docked = !m_fresh && !m_model->showHistory();
    m_narration->showLines(docked ? m_model->visibleBubbles() : QList<NarrationLine>(), docked && isVisible());
    m_narration->setVisible(m_narration->hasBubbles() && docked);
    place();
}

QList<QLabel*> FlowBuilderCapsuleView::narrationBubbles() const
{
    return m_narration->bubbles();
}

// --- history ---

void FlowBuilderCapsuleView::addHistoryRow(const ChatTurn& turn)
{
    auto* bubble = new QLabel(BuilderCapsuleModel::turnDisplayText(turn));
    bubble->setTextFormat(Qt::PlainText);
    bubble->setWordWrap(true);
    bubble->setFont(CapsuleStyle::sized(this, 12));
    bubble->setTextInteractionFlags(Qt::TextSelectableByMouse);
    bubble->setContentsMargins(12, 8, 12, 8);
    bubble->setProperty(CapsuleStyle::kTone, CapsuleStyle::kPrimary);
    CapsuleStyle::fitWidth(bubble, columnWidth() - 32 - 40 - 16);
    const bool user = turn.role == TurnRole::User;
    QColor fill = user ? palette().color(QPalette::Highlight) : palette().color(QPalette::WindowText);
    fill.setAlphaF(user ? 0.18f : 0.06f);
    bubble->setStyleSheet(QStringLiteral("QLabel { background: rgba(%1,%2,%3,%4); border-radius: 10px; }")
                              .arg(fill.red())
                              .arg(fill.green())
                              .arg(fill.blue())
                              .arg(fill.alphaF()));
    bubble->setProperty("turnID", turn.id);
    auto* row = CapsuleStyle::clearWidget();
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    if (user)
        line->addSpacing(40), line->addStretch(1), line->addWidget(bubble);
    else
        line->addWidget(bubble), line->addStretch(1), line->addSpacing(40);
    m_historyRows->insertWidget(m_historyRows->count() - 1, row);
    // Shown now, not on the layout's later turn, so the panel's height and
    // the list's scroll range count it at once.
    row->show();
    CapsuleStyle::applyTones(row, palette());
    m_historyBubbles.append({turn.id, bubble});
}

QList<QLabel*> FlowBuilderCapsuleView::historyBubbles() const
{
    QList<QLabel*> bubbles;
    for (const auto& [id, bubble] : m_historyBubbles)
        bubbles << bubble;
    return bubbles;
}

void FlowBuilderCapsuleView::fitHistoryPanel()
{
    m_historyRows->activate();
    m_historyList->adjustSize();
    const int content = m_historyList->sizeHint().height() + 44;
    m_historyPanel->setFixedHeight(std::min(kHistoryMaxHeight, std::max(120, content))
                                   + GlassCard::shadowMargins().top() + GlassCard::shadowMargins().bottom());
}

void FlowBuilderCapsuleView::updateHistoryRows()
{
    if (!m_model->showHistory() || m_fresh)
        return;
    // Turns that arrive while the panel is open join the list at once; the
    // list stays where the user left it.
    const QList<ChatTurn>& turns = m_model->session().turns();
    bool extends = m_historyBubbles.size() <= turns.size();
    for (qsizetype i = 0; extends && i < m_historyBubbles.size(); ++i)
        extends = m_historyBubbles[i].first == turns[i].id;
    if (!extends) {
        for (const auto& [id, bubble] : std::as_const(m_historyBubbles))
            releaseWidget(bubble->parentWidget());
        m_historyBubbles.clear();
    }
    QScrollBar* scroll = m_historyScroll->verticalScrollBar();
    const int value = scroll->value();
    for (qsizetype i = m_historyBubbles.size(); i < turns.size(); ++i)
        addHistoryRow(turns[i]);
    fitHistoryPanel();
    place();
    m_historyPanel->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    scroll->setValue(value);
}

void FlowBuilderCapsuleView::updateHistory()
{
    const bool open = m_model->showHistory() && !m_fresh;
    if (open) {
        for (const auto& [id, bubble] : std::as_const(m_historyBubbles))
            releaseWidget(bubble->parentWidget());
        m_historyBubbles.clear();
        for (const ChatTurn& turn : m_model->session().turns())
            addHistoryRow(turn);
        fitHistoryPanel();
        m_pieces->enter(m_historyPanel, true);
        place();
        // Scrolled to the newest turn when it opens, not as turns arrive.
        m_historyPanel->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        m_historyScroll->verticalScrollBar()->setValue(m_historyScroll->verticalScrollBar()->maximum());
    } else {
        m_pieces->leave(m_historyPanel, true);
    }
    updateCards();
    updateBubbles();
}

void FlowBuilderCapsuleView::updateChecklist()
{
    if (m_model->showChecklist() && !m_fresh && m_checklistButton->isVisible()) {
        m_checklist->rebuild();
        const QPoint anchor = m_checklistButton->mapToGlobal(QPoint(m_checklistButton->width() / 2, 0));
        m_checklist->move(anchor.x() - m_checklist->width() / 2, anchor.y() - m_checklist->height() - 6);
        m_checklist->show();
    } else if (m_checklist->isVisible()) {
        m_checklist->hide();
    }
}

// --- placement ---

namespace {

int capsuleFit(int areaWidth, int natural)
{
    const int room = areaWidth - 2 * FlowBuilderCapsuleView::kSideMargin;
    return std::clamp(room, FlowBuilderCapsuleView::kMinimumWidth, natural);
}

}  // namespace

int FlowBuilderCapsuleView::promptWidth() const
{
    return capsuleFit(width(), kPromptWidth);
}

int FlowBuilderCapsuleView::columnWidth() const
{
    return capsuleFit(width(), kColumnWidth);
}

void FlowBuilderCapsuleView::fitWidths()
{
    // The capsules' own widths move with the morph (place() sizes them);
    // the column's cards, the history and the narration follow the area.
    if (!m_historyPanel)
        return;  // not built yet
    const QMargins shadow = GlassCard::shadowMargins();
    const int card = columnWidth() + shadow.left() + shadow.right();
    for (QWidget* widget : {static_cast<QWidget*>(m_questionCard), static_cast<QWidget*>(m_replyCard),
                            static_cast<QWidget*>(m_failureCard), static_cast<QWidget*>(m_smallModelCard),
                            static_cast<QWidget*>(m_historyPanel)}) {
        if (widget->width() != card)
            widget->setFixedWidth(card);
    }
    m_narration->setColumnWidth(columnWidth());
    if (!m_failurePlan->text().isEmpty() && m_failurePlan->width() != columnWidth() - 32 - 4) {
        m_failurePlan->setFixedWidth(columnWidth() - 32 - 4);
        m_failurePlanScroll->setFixedHeight(std::min(160, m_failurePlan->heightForWidth(columnWidth() - 36) + 2));
    }
}

QRect FlowBuilderCapsuleView::capsuleTarget(QWidget* capsule) const
{
    const QMargins shadow = GlassCard::shadowMargins();
    const int inner = capsule == m_prompt ? promptWidth() : columnWidth();
    const QSize size(inner + shadow.left() + shadow.right(), capsule->sizeHint().height());
    if (capsule == m_bar)
        return QRect(QPoint((width() - size.width()) / 2, height() - 12 + shadow.bottom() - size.height()), size);
    int chipsHeight = 0;
    for (QToolButton* chip : m_chips)
        chipsHeight += chip->sizeHint().height() + 8;
    const int total = size.height() + 16 + chipsHeight;
    return QRect(QPoint((width() - size.width()) / 2, (height() - total) / 2), size);
}

void FlowBuilderCapsuleView::place()
{
    const QMargins shadow = GlassCard::shadowMargins();
    // The capsule in its place, or on its way there from the other one's.
    const auto setCapsule = [this](QWidget* capsule) {
        const QRect target = capsuleTarget(capsule);
        QRect frame = target;
        if (m_morphing == capsule && m_morph->isRunning()) {
            const double p = m_morphProgress;
            const auto mix = [p](int from, int to) { return int(std::lround(from + (to - from) * p)); };
            frame = QRect(mix(m_morphFrom.x(), target.x()), mix(m_morphFrom.y(), target.y()),
                          std::max(1, mix(m_morphFrom.width(), target.width())),
                          std::max(1, mix(m_morphFrom.height(), target.height())));
        }
        capsule->setFixedSize(frame.size());
        capsule->move(frame.topLeft());
        return target;
    };
    if (m_fresh) {
        const QRect prompt = setCapsule(m_prompt);
        int y = prompt.bottom() + 1 + 16 - shadow.bottom();
        for (QToolButton* chip : std::as_const(m_chips)) {
            // No wider than the prompt: a longer suggestion ends in "…"
            // and says itself whole in its tooltip.
            chip->resize(std::min(chip->sizeHint().width(), promptWidth()), chip->sizeHint().height());
            if (m_pieces->isShown(chip))
                m_pieces->move(chip, QPoint((width() - chip->width()) / 2, y));
            y += chip->height() + 8;
        }
    } else {
        const QRect bar = setCapsule(m_bar);
        int bottom = bar.y() + shadow.top() - 10 + shadow.bottom();
        const auto stackUp = [&](QWidget* widget) {
            if (!m_pieces->isShown(widget))
                return;
            if (widget == m_narration) {
                m_narration->arrange();
            } else if (widget != m_historyPanel) {
                widget->setFixedHeight(widget->heightForWidth(widget->width()) > 0
                                           ? widget->heightForWidth(widget->width())
                                           : widget->sizeHint().height());
            }
            // The bubbles cast no shadow: their gap counts from the card itself.
            const int shadowBelow = widget == m_narration ? shadow.bottom() : 0;
            m_pieces->move(widget, QPoint((width() - widget->width()) / 2, bottom - shadowBelow - widget->height()));
            bottom = bottom - shadowBelow - widget->height()
                + (widget == m_narration ? -10 : shadow.top() - 10 + shadow.bottom());
        };
        for (QWidget* widget : {static_cast<QWidget*>(m_historyPanel), static_cast<QWidget*>(m_smallModelCard),
                                static_cast<QWidget*>(m_failureCard), static_cast<QWidget*>(m_replyCard),
                                static_cast<QWidget*>(m_questionCard), static_cast<QWidget*>(m_narration)})
            stackUp(widget);
    }
    updateMask();
}

void FlowBuilderCapsuleView::updateMask()
{
    // Only the visible pieces take clicks; with the history open the whole
    // area catches the click that closes it.
    if (m_model->showHistory() && !m_fresh) {
        clearMask();
        return;
    }
    QRegion region;
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || child->isWindow())
            continue;
        if (child == m_narration) {
            for (QLabel* bubble : narrationBubbles())
                region += bubble->geometry().translated(m_narration->pos()).intersected(m_narration->geometry());
            continue;
        }
        region += child->geometry();
    }
    if (region.isEmpty())
        region = QRegion(0, 0, 1, 1);
    setMask(region);
}

void FlowBuilderCapsuleView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        CapsuleStyle::applyTones(this, palette());
        updateInput();
    }
}

void FlowBuilderCapsuleView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitWidths();
    place();
}

void FlowBuilderCapsuleView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    place();
    if (m_fresh)
        m_promptField->setFocus();
}

void FlowBuilderCapsuleView::mousePressEvent(QMouseEvent* event)
{
    // The tap catcher: a click outside the panel and the bar closes the history.
    if (m_model->showHistory()) {
        m_model->closeHistory();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

bool FlowBuilderCapsuleView::eventFilter(QObject* watched, QEvent* event)
{
    const bool drag = event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove
        || event->type() == QEvent::Drop;
    if (drag && (watched == m_promptField || watched == m_barField))
        return passNodeDrag(static_cast<QWidget*>(watched), static_cast<QDropEvent*>(event));
    return QWidget::eventFilter(watched, event);
}

bool FlowBuilderCapsuleView::passNodeDrag(QWidget* field, QDropEvent* event)
{
    // A palette card carries its type's id as text, which the field would
    // take as typing. On an empty flow the prompt sits where a first card is
    // dropped, so a node drag is never the field's: it goes on to the canvas
    // beneath, which adds the node where it lands.
    const QMimeData* data = event->mimeData();
    if (!data || CanvasDrop::of(*data, m_model->service().registry()).kind != CanvasDrop::Kind::nodeType)
        return false;
    CanvasView* canvas = m_model->canvasView();
    bool taken = false;
    if (canvas) {
        const QPointF at = canvas->viewport()->mapFrom(window(), field->mapTo(window(), event->position()));
        taken = event->type() == QEvent::Drop ? canvas->actions().performDrop(*data, at)
                                              : canvas->actions().canAcceptDrop(*data, at);
    }
    if (taken) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
    return true;
}

void FlowBuilderCapsuleView::openLink(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!CardMarkdown::isOpenable(url))
        return;
    m_deps.opener->openUrl(url);
}

// --- motion ---

double FlowBuilderCapsuleView::motionSeconds() const
{
    return SpringCurve::capsuleSeconds(reduceMotion());
}

void FlowBuilderCapsuleView::morphCapsule(const QRect& from)
{
    m_morphing = m_fresh ? static_cast<QWidget*>(m_prompt) : m_bar;
    m_morphFrom = from;
    m_morphProgress = 0;
    m_morph->start(0, 1, motionSeconds(), SpringCurve::capsuleCurve(reduceMotion()));
    place();
}

void FlowBuilderCapsuleView::finishAnimations()
{
    if (m_morph->isRunning())
        m_morph->start(1, 1, 0);
    m_pieces->finish();
    m_narration->finish();
    updateBubbles();
    place();
}
