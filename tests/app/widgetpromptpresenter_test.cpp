#include "app/widgetpromptpresenter.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace {

QDialog* visiblePrompt()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace

TEST(WidgetPromptPresenter, AnswersFromTheDialogAndClosesItWhenTheRunStops)
{
    WidgetPromptPresenter presenter;
    ASSERT_TRUE(presenter.canPresent());

    struct Case {
        PromptRequest request;
        std::function<void(QDialog*)> act;
        std::optional<QString> expected;
    };
    std::stop_source stopper;
    const Case cases[] = {
        { { "text", "Name", "Type it", {}, "start" },
          [](QDialog* d) {
              auto* field = d->findChild<QLineEdit*>("answerField");
              ASSERT_NE(field, nullptr);
              EXPECT_EQ(field->text(), "start");
              EXPECT_EQ(field->placeholderText(), "Enter value...");
              field->setText("typed");
              for (QPushButton* b : d->findChildren<QPushButton*>())
                  if (b->text().remove('&') == "OK")
                      b->click();
          },
          QStringLiteral("typed") },
        { { "choice", "Pick", "", { "A", "B" }, {} },
          [](QDialog* d) { d->findChild<QPushButton*>("choice1")->click(); }, QStringLiteral("B") },
        { { "text", "Name", "", {}, {} }, [](QDialog* d) { d->reject(); }, std::nullopt },
        { { "text", "Stopped", "", {}, {} }, [&](QDialog*) { stopper.request_stop(); }, std::nullopt },
    };
    for (const Case& c : cases) {
        std::optional<QString> answer = QStringLiteral("unset");
        std::thread worker([&] { answer = presenter.ask(c.request, stopper.get_token()); });
        QDialog* dialog = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (dialog = visiblePrompt()) != nullptr; }, 10000));
        if (dialog)
            c.act(dialog);
        // The worker ends by itself once answered; a stopped run's dialog goes too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return visiblePrompt() == nullptr; }, 10000));
        worker.join();
        EXPECT_EQ(answer, c.expected) << c.request.title.toStdString();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
