#pragma once

#include <QString>

#include <optional>

// The one form of a name (a flow's, a node's, a folder's) that every screen
// shows: one line, with each control character and line or paragraph
// separator turned into a space. Every way a name comes in (typed, pasted,
// imported, stored, built) passes through here.
//
// Absent when the name held such characters and nothing but blanks besides
// (a stray tab, pasted control codes): it would show blank everywhere, so a
// rename keeps the name there was. An empty or blank name typed as such is
// the user's and stays.
std::optional<QString> oneLineName(QString name);
