#pragma once

#include <QMargins>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// A widget's own column or row, its margins (around the items) and spacing
// (between them) set at once.
QVBoxLayout* columnLayout(QWidget* owner, QMargins margins, int spacing);
QHBoxLayout* rowLayout(QWidget* owner, QMargins margins, int spacing);
