// A screen scaled to 150 %: the platform reports its work area in physical
// pixels, the window is placed and bounded in logical ones.
#include <QScreen>
#include <QTest>

#include "app_fixture.h"
#include "ui/shell/application.h"

using namespace velmora;
using velmora::testing::AppFixture;

class ScaledScreenTest : public QObject {
    Q_OBJECT
private slots:
    void window_fits_the_logical_work_area_data() {
        QTest::addColumn<QRect>("physical");
        QTest::addColumn<QRect>("logical");
        // 1920x1080 with its taskbar: 1280x693 logical, below the 730 minimum.
        QTest::newRow("1920x1040") << QRect(0, 0, 1920, 1040) << QRect(0, 0, 1280, 693);
        // A work area below a top taskbar of 60 physical pixels.
        QTest::newRow("taskbar on top") << QRect(0, 60, 1920, 1020) << QRect(0, 40, 1280, 680);
    }

    void window_fits_the_logical_work_area() {
        QFETCH(QRect, physical);
        QFETCH(QRect, logical);
        QScreen* screen = QGuiApplication::primaryScreen();
        QVERIFY(screen);
        if (screen->devicePixelRatio() != 1.5) QSKIP("the screen is not scaled to 150 %");
        AppFixture f;
        f.desktop.area = WorkArea{physical.left(), physical.top(), physical.left() + physical.width(),
                                  physical.top() + physical.height()};
        auto app = f.make();
        app->show();
        QVERIFY(logical.contains(app->geometry()));
        QVERIFY(app->minimumWidth() <= logical.width());
        QVERIFY(app->minimumHeight() <= logical.height());
        QVERIFY(app->minimumHeight() < 730);  // the usual minimum does not fit here
    }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", "1.5");
    ui::VelmoraApplication application(argc, argv);
    ScaledScreenTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_scaled_screen.moc"
