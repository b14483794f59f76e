#pragma once

#include "ui/canvas/keyedanimations.h"

#include <QColor>
#include <QStringList>

// The effects with which the canvas shows a run on its node cards: a pulsing
// glow while a node runs, a fading glow on success, a red shake on failure,
// an amber shake on a dead end, a red glow on the outlet of that dead end, a
// white glow when cards arrive, and the builder's arrival effects. Stateless:
// each operation sets the layer's model values and adds animations under
// fixed keys, so a later state removes exactly those.
namespace ExecutionAnimator {

// The keys stopAll removes.
const QStringList& stoppedKeys();

void stopAll(EffectLayer& card);
// The colour's red, green and blue times `factor`, each capped at 1, opaque.
QColor brightened(const QColor& color, double factor);

void animateRunning(EffectLayer& card, const QColor& color);
void animateSuccess(EffectLayer& card, const QColor& color);
void animateFailure(EffectLayer& card);
void animateDeadEnd(EffectLayer& card);
void animatePortDeadEnd(EffectLayer& dot);
void animateEntrance(EffectLayer& card, double delaySeconds);
void animateNoteDrop(EffectLayer& card, bool reduceMotion);
void animateMaterialize(EffectLayer& card, bool reduceMotion);

} // namespace ExecutionAnimator
