/*
 * Builds a frame whose content widget sits inside a canvas and is moved up and down by hand, with
 * a drawn scrollbar beside it, and sends every wheel event of the program through one
 * application-wide filter. The view state lives in a ScrollView. update_content refreshes the
 * content and visible heights whenever the canvas resizes or the content's layout asks for it.
 * place_inner moves the content to the current offset, and report pushes the visible fractions to
 * the scrollbar. Dragging the scrollbar calls back into yview_moveto, and the wheel filter picks
 * at most one frame per event from the shared list of live frames, newest first.
 */
#include "ui/widgets/scroll_frame.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

#include "ui/base/styles.h"

namespace velmora::ui {

namespace {

// Every frame appends itself here in its constructor, so the order is creation order. QPointer
// turns an entry null once its frame is destroyed, and dispatch_wheel prunes those entries.
std::vector<QPointer<ScrollFrame>>& instance_list() {
    static std::vector<QPointer<ScrollFrame>> list;
    return list;
}

// Sees every wheel event of the program before any widget does.
class WheelDispatcher : public QObject {
public:
    using QObject::QObject;
    // Returning true consumes the event so no widget receives it; non-wheel events and non-widget
    // targets pass on untouched.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType()) return false;
        return ScrollFrame::dispatch_wheel(static_cast<QWidget*>(watched), static_cast<QWheelEvent*>(event));
    }
};

QPointer<WheelDispatcher>& dispatcher() {
    static QPointer<WheelDispatcher> d;
    return d;
}

void install_dispatcher() {
    // The dispatcher is installed at most once per run, and only after a QApplication exists.
    if (dispatcher() || !qApp) return;
    // Owned by the application: it stays for the rest of the run.
    dispatcher() = new WheelDispatcher(qApp);
    qApp->installEventFilter(dispatcher());
}

// A widget inside the frame's content that scrolls itself (a table, a text view) keeps
// the wheel while it has somewhere to scroll; the frame gets what it gives up.
bool scrolls_itself(const QWidget* receiver, const ScrollFrame* frame) {
    // The walk stops at inner, so scroll areas outside the content, including any that wrap this
    // frame, never count. Only the bar's range is looked at, not its current value, so an area
    // already at one end still keeps the event.
    for (const QWidget* w = receiver; w && w != frame->inner; w = w->parentWidget()) {
        auto* area = qobject_cast<const QAbstractScrollArea*>(w);
        if (!area) continue;
        const QScrollBar* bar = area->verticalScrollBar();
        if (bar && bar->maximum() > bar->minimum()) return true;
    }
    return false;
}

bool inside_inner(const QWidget* receiver, const ScrollFrame* frame) {
    for (const QWidget* w = receiver; w; w = w->parentWidget()) {
        if (w == frame->inner) return true;
    }
    return false;
}

}  // namespace

// The card style takes the "card" colour as the background of both canvas and scrollbar; any other
// style takes the "panel" colour.
ScrollFrame::ScrollFrame(QWidget* parent, const Colors& colors_, const char* style) : QFrame(parent), colors(colors_) {
    set_style(this, style);
    const bool card = QString::fromUtf8(style) == "Card.TFrame";
    const QString bg = QString::fromStdString(colors[card ? "card" : "panel"]);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    canvas = new Canvas(this, 0, 0, bg);
    canvas->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    scrollbar = new ModernVerticalScrollbar(
        this, [this](double f) { yview_moveto(f); }, colors, bg, 12);
    scrollbar->fixed_x = 6;
    row->addWidget(canvas, 1);
    row->addWidget(scrollbar);

    // inner is a plain child of canvas and belongs to no layout, so only place_inner sets its
    // geometry, and the canvas shows just the part that overlaps it.
    inner = new QFrame(canvas);
    set_style(inner, style);
    content_layout = new QVBoxLayout(inner);
    content_layout->setContentsMargins(0, 0, 0, 0);
    content_layout->setSpacing(0);
    // Changes inside inner post a LayoutRequest to it, which the filter turns into a fresh content
    // height; canvas resizes do the same through on_resize.
    inner->installEventFilter(this);
    canvas->on_resize = [this] { update_content(); };

    // Registration comes last, after every member the dispatcher may touch exists.
    instance_list().emplace_back(this);
    install_dispatcher();
}

// Without this, events that inner receives while the base destructors delete the children would
// still go through this frame's eventFilter.
ScrollFrame::~ScrollFrame() {
    // The children go before QObject clears the pointers in the instance list.
    inner->removeEventFilter(this);
}

const std::vector<QPointer<ScrollFrame>>& ScrollFrame::_instances() {
    return instance_list();
}
bool ScrollFrame::_wheel_bound() {
    return !dispatcher().isNull();
}

bool ScrollFrame::eventFilter(QObject* watched, QEvent* event) {
    // The event is always passed on; the filter only watches.
    if (watched == inner && event->type() == QEvent::LayoutRequest) update_content();
    return QFrame::eventFilter(watched, event);
}

void ScrollFrame::update_content() {
    // A call that arrives while one is running returns at once, so inner is not re-measured
    // halfway through being placed.
    if (updating) return;
    updating = true;
    const int w = canvas->width();
    int h = inner->hasHeightForWidth() ? inner->heightForWidth(w) : inner->sizeHint().height();
    // Either measure is -1 when undefined, and the max keeps the height non-negative: a hint of -1
    // with a minimum hint of 0 gives 0.
    h = std::max({h, inner->minimumSizeHint().height(), 0});
    view.content = h;
    view.view = canvas->height();
    view.clamp();
    place_inner();
    updating = false;
    report();
}

void ScrollFrame::place_inner() {
    // With offset 150, inner's top sits at y = -150, so content rows 150 to 150 plus the canvas
    // height show through the canvas.
    inner->setGeometry(0, -view.offset, canvas->width(), view.content);
}

void ScrollFrame::report() {
    // The cached pair is what yview() returns, without asking the view again.
    std::tie(scroll_first, scroll_last) = view.fractions();
    scrollbar->set(scroll_first, scroll_last);
}

// The scrollbar's drag callback also lands here, and report then sends the new fractions back to
// the scrollbar.
void ScrollFrame::yview_moveto(double fraction) {
    view.moveto(fraction);
    place_inner();
    report();
}

void ScrollFrame::yview_scroll(int units) {
    view.scroll_units(units);
    place_inner();
    report();
}

bool ScrollFrame::contains_pointer(QPointF global, const QWidget* receiver) const {
    if (!canvas->isVisible()) return false;
    // A pointer over another window that overlaps this canvas on screen does not belong to this
    // frame.
    if (receiver && receiver->window() != canvas->window()) return false;
    // The test includes all four edges: a canvas at global x 100 that is 50 wide accepts x from
    // 100 to 150, which is 51 pixels.
    const QPoint origin = canvas->mapToGlobal(QPoint(0, 0));
    const double x = global.x(), y = global.y();
    return origin.x() <= x && x <= origin.x() + canvas->width() && origin.y() <= y &&
           y <= origin.y() + canvas->height();
}

void ScrollFrame::wheel(QWheelEvent* event) {
    const int dy = event->angleDelta().y();
    // A change of direction starts a new step; a high-resolution wheel adds up.
    if ((dy > 0) != (wheel_remainder > 0)) wheel_remainder = 0;
    wheel_remainder += dy;
    const int steps = wheel_remainder / 120;
    wheel_remainder -= steps * 120;
    // A positive delta, the wheel turned away from the user, gives negative units and so scrolls
    // up.
    if (steps != 0) yview_scroll(-steps * WHEEL_STEP_UNITS);
}

bool ScrollFrame::dispatch_wheel(QWidget* receiver, QWheelEvent* event) {
    auto& list = instance_list();
    // Pruning runs on every wheel event, even one rejected just below.
    list.erase(std::remove_if(list.begin(), list.end(), [](const QPointer<ScrollFrame>& f) { return f.isNull(); }),
               list.end());
    // Events without vertical travel (a horizontal wheel, the phases of a touchpad
    // gesture) are no scroll step here.
    if (event->angleDelta().y() == 0) return false;
    const QPointF global = event->globalPosition();
    // The search stops at the first frame that has the pointer, so a frame created later takes the
    // wheel over an older one beneath the same point.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        ScrollFrame* frame = *it;
        if (!frame->contains_pointer(global, receiver)) continue;
        // A scroll area inside the content keeps the event: returning false lets Qt deliver it
        // normally, and no older frame is tried. A receiver outside inner, such as the scrollbar,
        // scrolls this frame.
        if (inside_inner(receiver, frame) && scrolls_itself(receiver, frame)) return false;
        frame->wheel(event);
        // The event is accepted and consumed, so neither the receiver nor its parents see it.
        event->accept();
        return true;
    }
    return false;
}

}  // namespace velmora::ui
