// The smallest Qt window: prints when its first paint happened, then quits.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>

class FirstPaint : public QWidget {
protected:
    // Every paint fills the window grey. Only the first prints the marker and flushes stdout, so a
    // reader of the pipe sees it at once.
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), Qt::darkGray);
        if (!reported) {
            reported = true;
            std::printf("first-paint\n");
            std::fflush(stdout);
            // Queued with zero delay, so quit runs after this paint event has returned.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        }
    }
    bool reported = false;
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    FirstPaint window;
    window.resize(1280, 800);
    window.show();
    return app.exec();
}
