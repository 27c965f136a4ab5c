// Every page at small window sizes: showing a page never resizes the window,
// named widgets never overlap, and what does not fit scrolls.
#include <QHeaderView>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include "app_fixture.h"
#include "ui/shell/application.h"

using namespace velmora;
using velmora::testing::AppFixture;

namespace {

void settle() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
    }
}

QRect in_window(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// The widget lies inside the window, or inside its page's scrolling viewport.
bool reachable(ui::HalvexApp& app, const std::string& key, const QWidget* w) {
    const QRect window_rect(QPoint(0, 0), app.size());
    if (window_rect.contains(in_window(w))) return true;
    QWidget* page = app.pages.at(key);
    return QRect(QPoint(0, 0), page->size()).contains(QRect(w->mapTo(page, QPoint(0, 0)), w->size()));
}

}  // namespace

class SmallScreensTest : public QObject {
    Q_OBJECT
private slots:
    void pages_at_small_sizes_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1280x720") << QSize(1280, 720);
        QTest::newRow("1366x768") << QSize(1366, 768);
        QTest::newRow("1280x800") << QSize(1280, 800);
    }

    void pages_at_small_sizes() {
        QFETCH(QSize, size);
        AppFixture f;
        // The work area of a screen where the restored window has exactly this size.
        f.desktop.area = WorkArea{0, 0, size.width() + 32, size.height() + 64};
        auto app = f.make();
        app->resize(size);
        app->show();
        settle();
        QCOMPARE(app->size(), size);
        for (const std::string& key : app->page_order) {
            app->show_page(key);
            settle();
            QVERIFY2(app->size() == size, key.c_str());
        }
        app->open_resource_processes("cpu");
        settle();
        QCOMPARE(app->size(), size);
        app->show_page("processus");
        settle();

        // The details pane: its drawing, its four buttons and the history apart.
        const QStringList details = {"process_details",     "process_stop",      "process_suspend",
                                     "process_open_folder", "process_copy_path", "process_history"};
        std::vector<QWidget*> widgets;
        for (const QString& name : details) {
            auto* w = app->findChild<QWidget*>(name);
            QVERIFY2(w && w->isVisible(), qPrintable(name));
            QVERIFY2(reachable(*app, "processus", w), qPrintable(name));
            widgets.push_back(w);
        }
        for (std::size_t i = 0; i < widgets.size(); ++i)
            for (std::size_t j = i + 1; j < widgets.size(); ++j)
                QVERIFY2(!in_window(widgets[i]).intersects(in_window(widgets[j])),
                         qPrintable(details[int(i)] + " / " + details[int(j)]));
        // Every heading fits its column, and no sideways scrolling for a few pixels.
        auto* tree = app->findChild<QTreeView*>("process_tree");
        QVERIFY(tree);
        QHeaderView* header = tree->header();
        for (int c = 0; c < header->count(); ++c) {
            if (tree->isColumnHidden(c)) continue;
            QFont bold = header->font();
            bold.setBold(true);
            const QString text = tree->model()->headerData(c, Qt::Horizontal).toString();
            QVERIFY2(tree->columnWidth(c) >= QFontMetrics(bold).horizontalAdvance(text) + 20, qPrintable(text));
        }
        QCOMPARE(tree->horizontalScrollBar()->maximum(), 0);

        // The home page's cards apart and reachable.
        app->show_page("accueil");
        settle();
        const QStringList home = {"dashboard_metric_cpu", "dashboard_metric_network", "dashboard_network_card",
                                  "dashboard_quick_info", "dashboard_top_processes"};
        std::vector<QWidget*> cards;
        for (const QString& name : home) {
            auto* w = app->findChild<QWidget*>(name);
            QVERIFY2(w && w->isVisible(), qPrintable(name));
            QVERIFY2(reachable(*app, "accueil", w), qPrintable(name));
            cards.push_back(w);
        }
        for (std::size_t i = 0; i < cards.size(); ++i)
            for (std::size_t j = i + 1; j < cards.size(); ++j)
                QVERIFY2(!in_window(cards[i]).intersects(in_window(cards[j])), qPrintable(home[int(i)]));
        // What does not fit scrolls: the viewport's range covers the whole page.
        auto* viewport = app->page_viewports.at("accueil");
        QVERIFY(viewport->viewport()->height() + viewport->verticalScrollBar()->maximum() >=
                app->pages.at("accueil")->minimumSizeHint().height());
    }
};

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    ui::VelmoraApplication application(argc, argv);
    SmallScreensTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_small_screens.moc"
