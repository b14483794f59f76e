// The yardstick for start-up: a bare Qt Widgets window with a splitter,
// reporting its first paint on standard error the way the application does.
#include <QApplication>
#include <QListWidget>
#include <QMainWindow>
#include <QSplitter>
#include <QTextStream>

class Window : public QMainWindow {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QMainWindow::paintEvent(event);
        if (!m_painted) {
            m_painted = true;
            QTextStream(stderr) << "First paint\n";
        }
    }

private:
    bool m_painted = false;
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Window window;
    auto* splitter = new QSplitter;
    splitter->addWidget(new QListWidget);
    splitter->addWidget(new QListWidget);
    window.setCentralWidget(splitter);
    window.setMinimumSize(1200, 700);
    window.show();
    return app.exec();
}
