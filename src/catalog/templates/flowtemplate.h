#pragma once

#include "catalog/templates/flowtemplatecategory.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class Workflow;

// A ready-made small flow the application carries under a stable id. The
// library shows the whole list; the AI flow builder shows its model a few of
// them as worked examples.
struct FlowTemplate {
    // Makes a fresh flow on every call; a plain function, so it captures
    // nothing. The flow belongs to the caller: it is neither saved nor
    // enabled, and its nodes take their types' defaults from the shared
    // node type registry, which must hold the built-in catalogue.
    using Builder = std::unique_ptr<Workflow> (*)();

    QString id; // lowercase words joined by "-", unique in the list
    QString name; // also the name of every flow the builder makes
    QString description;
    FlowTemplateCategory category = FlowTemplateCategory::Productivity;
    QString icon; // a symbol name
    QStringList nodeDescriptions; // the flow's steps in order, not one per node
    Builder builder = nullptr;

    // The built-in templates in their fixed order, built once (thread-safe)
    // on first use and never changed afterwards.
    static const QList<FlowTemplate>& builtIn();

    bool operator==(const FlowTemplate&) const = default;
};
