#pragma once

#include "ui/common/coachanchor.h"

#include <QString>

#include <array>
#include <optional>

class Workflow;

// The tour's six steps, numbered from 1 in the order they are walked: a
// Directory Changed trigger joined to a Notification and run once.
enum class CoachStep {
    OpenNewFlow = 1,
    DragDirectoryChanged,
    DragNotification,
    ConnectNodes,
    ConfigureNotification,
    RunFlow,
};

inline constexpr int kCoachStepCount = 6;
inline constexpr std::array<CoachStep, kCoachStepCount> allCoachSteps = {
    CoachStep::OpenNewFlow,  CoachStep::DragDirectoryChanged,  CoachStep::DragNotification,
    CoachStep::ConnectNodes, CoachStep::ConfigureNotification, CoachStep::RunFlow,
};

inline int coachStepRawValue(CoachStep step) { return int(step); }
// 1 to 6; anything else gives none.
std::optional<CoachStep> coachStepFromRawValue(int raw);
// The step after; none after the run step (which ends the tour its own way).
std::optional<CoachStep> nextCoachStep(CoachStep step);
QString coachStepTitle(CoachStep step);
// The step's body. Given the open flow, the drag steps answer a node of the
// wrong kind (another trigger, another action) with a hint.
QString coachStepBody(CoachStep step, const Workflow* flow = nullptr);
// The element the step points at: the anchor at the step's position.
CoachAnchorID coachStepAnchor(CoachStep step);

// Where the tour stands: on a step, not running, offered, or done. Equal when
// of the same kind and, on a step, on the same one.
class CoachState {
public:
    enum class Kind { Action, Dormant, Welcome, End };

    static const CoachState Dormant;
    static const CoachState Welcome;
    static const CoachState End;
    static constexpr CoachState action(CoachStep step) { return CoachState(Kind::Action, step); }

    constexpr CoachState() = default;
    constexpr Kind kind() const { return m_kind; }
    // The step while on one.
    constexpr std::optional<CoachStep> step() const
    {
        return m_kind == Kind::Action ? std::optional<CoachStep>(m_step) : std::nullopt;
    }
    constexpr bool isAction(CoachStep step) const { return m_kind == Kind::Action && m_step == step; }

    // "dormant", "welcome", "end", or "action." and the step's number
    // ("action.1" … "action.6"): what views compare to notice a change.
    QString key() const;

    constexpr bool operator==(const CoachState& other) const
    {
        return m_kind == other.m_kind && (m_kind != Kind::Action || m_step == other.m_step);
    }

private:
    constexpr CoachState(Kind kind, CoachStep step) : m_kind(kind), m_step(step) {}

    Kind m_kind = Kind::Dormant;
    CoachStep m_step = CoachStep::OpenNewFlow;
};

inline constexpr CoachState CoachState::Dormant{};
inline constexpr CoachState CoachState::Welcome{CoachState::Kind::Welcome, CoachStep::OpenNewFlow};
inline constexpr CoachState CoachState::End{CoachState::Kind::End, CoachStep::OpenNewFlow};
