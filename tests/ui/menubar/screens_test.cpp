// Renders the tray popover offscreen to PNG, as a person would see it, into
// FERROWISPS_SCREENS_DIR (or a folder beside the test binary).
#include "popoverfixture.h"

#include "support/screenprobe.h"
#include "support/screensdir.h"
#include "ui/menubar/menubarwidgets.h"

#include <QLabel>
#include <QPixmap>

namespace {

const QString kScreensLog = QStringLiteral("utility.log");

class TrayScreensTest : public PopoverFixture {
protected:
    // Saves the popover's picture, checks its ground follows the appearance
    // and gives the picture back for the checks on what it shows.
    QImage save(MenuBarPopoverView& view, const QString& name, bool dark)
    {
        view.show();
        QCoreApplication::processEvents();
        const QImage picture = view.grab().toImage();
        EXPECT_TRUE(picture.save(screensDir() + "/" + name + ".png")) << name.toStdString();
        screenprobe::expectScreen(picture, dark, name);
        return picture;
    }

    void storeLibrary()
    {
        const auto invoices = namedFlow("Sort incoming invoices", {QStringLiteral("trigger.directory_changed"),
                                                                   QStringLiteral("ai.classify"), kScreensLog});
        const auto backup = namedFlow("Nightly photo backup", {QStringLiteral("trigger.schedule"), kScreensLog});
        const auto hook = namedFlow("Deploy hook", {QStringLiteral("trigger.webhook"), kScreensLog}, true, true);
        namedFlow("Clipboard cleaner", {QStringLiteral("trigger.clipboard"), QStringLiteral("ai.transform"), kScreensLog});
        namedFlow("Idea: summarise the week", {kScreensLog}, false);
        for (ExecutionRunStatus status : {ExecutionRunStatus::Completed, ExecutionRunStatus::Failed,
                                          ExecutionRunStatus::Completed, ExecutionRunStatus::Completed})
            addRun(invoices->id(), status);
        for (int index = 0; index < 6; ++index)
            addRun(backup->id(), ExecutionRunStatus::Completed);
        addRun(hook->id(), ExecutionRunStatus::Completed);
        running = backup->id();
    }

    QUuid running;
};

TEST_F(TrayScreensTest, Popover)
{
    storeLibrary();
    clock.advance(3 * 3600);
    const QUuid run = registry.beginRun(running);
    ASSERT_TRUE(keepAwake->acquire(QUuid::createUuid(), "systemOnly", 25));
    AIProviderConfig local{QUuid::createUuid(), "Ollama (Local)", AIProviderType::ollama, "http://127.0.0.1:11434"};
    local.defaultModel = "llama3.2:3b";
    providers->addProvider(local);
    modelsByProvider.insert(local.name, {"llama3.2:3b", "qwen2.5:7b"});

    for (bool dark : {false, true}) {
        const QString suffix = dark ? "dark" : "light";
        preferences.setValue(PreferenceKeys::menuBarToggledSections, QString());
        preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, false);
        preferences.remove(PreferenceKeys::webhookBinding);
        QImage activeChipBefore;
        {
            auto view = loadedView(dark);
            const QImage shown = save(*view, "tray-flows-" + suffix, dark);
            EXPECT_EQ(view->filteredFlows().size(), 5);
            activeChipBefore =
                shown.copy(screenprobe::rectOf(shown, *view, *view->chip(MenuBarFlowFilter::StatusFilter::Active)));
        }
        {
            auto view = loadedView(dark);
            view->chip(MenuBarFlowFilter::StatusFilter::Active)->click();
            view->categoryButton(NodeCategory::Ai)->click();
            view->setSearchText("s");
            const QImage shown = save(*view, "tray-filters-" + suffix, dark);
            // The chosen chip is drawn apart from how it stood unchosen.
            const QWidget& chip = *view->chip(MenuBarFlowFilter::StatusFilter::Active);
            const QImage activeChip = shown.copy(screenprobe::rectOf(shown, *view, chip));
            EXPECT_FALSE(activeChip.isNull());
            EXPECT_NE(activeChip, activeChipBefore) << "the chosen filter chip looks chosen";
            EXPECT_GT(screenprobe::inkPixels(shown, screenprobe::rectOf(shown, *view, chip), 30), 0);
        }
        preferences.setValue(PreferenceKeys::menuBarToggledSections, "agents\nfavorites\nfolders\nother\nwebhooks");
        preferences.setValue(PreferenceKeys::mcpAgentRunsEnabled, true);
        preferences.setValue(PreferenceKeys::mcpLoginItemEnabled, true);
        preferences.setValue(PreferenceKeys::webhookBinding, "lan");
        {
            auto view = loadedView(dark);
            save(*view, "tray-controls-" + suffix, dark);
        }
    }
    registry.endRun(run);
}

TEST_F(TrayScreensTest, Empty)
{
    for (bool dark : {false, true}) {
        auto view = loadedView(dark);
        const QImage shown = save(*view, QStringLiteral("tray-empty-") + (dark ? "dark" : "light"), dark);
        EXPECT_TRUE(view->filteredFlows().isEmpty());
        // The empty list says so, in letters on the popover.
        const QList<QLabel*> labels = view->findChildren<QLabel*>();
        const auto title = std::find_if(labels.cbegin(), labels.cend(), [&](QLabel* label) {
            return label->isVisible() && !label->text().isEmpty() && label->text() == view->emptyTitle();
        });
        ASSERT_NE(title, labels.cend()) << view->emptyTitle().toStdString();
        EXPECT_GT(screenprobe::inkPixels(shown, screenprobe::rectOf(shown, *view, **title), 40), 20);
    }
}

}  // namespace
