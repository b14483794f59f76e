#pragma once

#include "platform/required.h"
#include "ui/inspector/fieldslots.h"

class AIProviderManager;
class ClipboardWriter;
class CopyToastManager;
class DatabaseManager;
class DesktopOpening;
class DocsServer;
class Preferences;

// What the inspector works with besides the open flow's models; the
// application's root passes its own, tests their fakes.
class InspectorServices {
public:
    struct Dependencies {
        Required<Preferences> preferences;       // agent access and the script tool's consent
        Required<DatabaseManager> database;      // the panel's own store (flags, the library)
        Required<ClipboardWriter> clipboard;
        Required<CopyToastManager> copyToasts;
        Required<DesktopOpening> opener;         // help pages
        Required<const DocsServer> docs;         // where the help pages are (port 0: none)
        AIProviderManager* providers = nullptr;  // none: no provider is configured
        FieldRowFactory fieldRows = makeFieldRow;
        ConditionEditorFactory conditionEditor = makeConditionEditor;
    };

    explicit InspectorServices(Dependencies dependencies) : m_deps(std::move(dependencies)) { }

    Preferences& preferences() const { return *m_deps.preferences; }
    DatabaseManager& database() const { return *m_deps.database; }
    ClipboardWriter& clipboard() const { return *m_deps.clipboard; }
    CopyToastManager& copyToasts() const { return *m_deps.copyToasts; }
    DesktopOpening& opener() const { return *m_deps.opener; }
    const DocsServer& docs() const { return *m_deps.docs; }
    AIProviderManager* providers() const { return m_deps.providers; }
    const FieldRowFactory& fieldRows() const { return m_deps.fieldRows; }
    const ConditionEditorFactory& conditionEditor() const { return m_deps.conditionEditor; }

private:
    Dependencies m_deps;
};
