// Cost of redrawing a dashboard-like card of 40 items through a retained pass: with
// nothing changed (no toolkit change at all), with one changed text (one
// reconfiguration), and the plain clear-and-redraw it replaces.
#include "qt_bench_main.h"

#include <QApplication>

#include <cstdlib>

#include "core/app/palette.h"
#include "ui/draw/kit.h"
#include "ui/widgets/canvas.h"

using namespace velmora;
using namespace velmora::ui;

namespace {

// Each benchmark runs exactly this many iterations, so the per-redraw counters in report() divide
// totals gathered over this many redraws.
constexpr int REDRAWS = 10000;

// 40 items: card body, title, value, a 10-step bar chart with labels, a pill and a button.
void draw_card(Canvas& c, const Colors& colors, const QString& value) {
    // Looks up a palette colour by key and converts it to a QString on every call, so that
    // conversion is part of each timed redraw.
    auto col = [&](const char* key) { return QString::fromStdString(colors[key]); };
    // Deleting every item first makes each call a complete redraw from scratch; in the plain
    // benchmark this is the "clear" of clear-and-redraw.
    c.delete_items("all");
    _rounded_rect(c, 2, 2, 318, 178, 14, {{"fill", col("card")}, {"outline", col("soft_outline")}});
    c.create_text(16, 18, {{"text", "Processeur"}, {"fill", col("text")}, {"anchor", "w"},
                           {"font", FontDesc{"Segoe UI", 10, "bold"}}});
    c.create_text(300, 18, {{"text", value}, {"fill", col("accent")}, {"anchor", "e"},
                            {"font", FontDesc{"Segoe UI", 13, "bold"}}});
    for (int i = 0; i < 10; ++i) {
        // Bars sit 29 apart: i = 9 gives x = 277 and a right edge of 297, still left of the line's
        // end at 304.
        const double x = 16 + i * 29;
        c.create_rectangle(x, 60, x + 20, 140, {{"fill", col("card_soft")}, {"outline", ""}});
        // The height i * 7 % 80 runs 0, 7, ... 63 for i = 0..9, so the top lies between 140 and
        // 77, inside the 60..140 track.
        c.create_rectangle(x, 140 - (i * 7 % 80), x + 20, 140, {{"fill", col("accent")}, {"outline", ""}});
        c.create_text(x + 10, 150, {{"text", QString::number(i)}, {"fill", col("muted")},
                                    {"font", FontDesc{"Segoe UI", 7, ""}}});
    }
    c.create_line({16, 146, 304, 146}, {{"fill", col("line")}, {"width", 1}});
    _pill_rect(c, 16, 160, 120, 172, col("card_soft"));
    draw_canvas_button(c, {220, 156, 304, 176}, "Détails", colors["accent"]);
}

struct Bench {
    Colors colors;
    Canvas canvas{nullptr, 320, 180};
};

// Turns the counters collected since reset_counters() into per-redraw averages; "items" is the
// canvas's item count after the last redraw.
void report(benchmark::State& state, const Canvas& canvas) {
    const auto& n = canvas.counters();
    const double runs = static_cast<double>(state.iterations());
    state.counters["items"] = static_cast<double>(canvas.items().size());
    state.counters["creations_per_redraw"] = n.creations / runs;
    state.counters["deletions_per_redraw"] = n.deletions / runs;
    state.counters["moves_per_redraw"] = n.moves / runs;
    state.counters["reconfigurations_per_redraw"] = n.reconfigurations / runs;
}

void BM_retained_unchanged(benchmark::State& state) {
    Bench b;
    // The first draw builds the items outside the timed loop, and resetting the counters
    // afterwards leaves only the repeated redraws counted.
    retained_draw(&b.canvas, [&] { draw_card(b.canvas, b.colors, "42 %"); });
    b.canvas.reset_counters();
    for (auto _ : state) retained_draw(&b.canvas, [&] { draw_card(b.canvas, b.colors, "42 %"); });
    report(state, b.canvas);
}

void BM_retained_one_changed_text(benchmark::State& state) {
    Bench b;
    retained_draw(&b.canvas, [&] { draw_card(b.canvas, b.colors, "42 %"); });
    b.canvas.reset_counters();
    bool odd = false;
    for (auto _ : state) {
        odd = !odd;
        // The value flips between "43 %" and "42 %", so every iteration differs from the previous
        // one in exactly one text.
        retained_draw(&b.canvas, [&] { draw_card(b.canvas, b.colors, odd ? "43 %" : "42 %"); });
    }
    report(state, b.canvas);
}

void BM_plain_clear_and_redraw(benchmark::State& state) {
    Bench b;
    // Drawn without retained_draw, so every iteration deletes and recreates all items.
    draw_card(b.canvas, b.colors, "42 %");
    b.canvas.reset_counters();
    for (auto _ : state) draw_card(b.canvas, b.colors, "42 %");
    report(state, b.canvas);
}

}  // namespace

BENCHMARK(BM_retained_unchanged)->Iterations(REDRAWS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_retained_one_changed_text)->Iterations(REDRAWS)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_plain_clear_and_redraw)->Iterations(REDRAWS)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return run_qt_benchmarks(argc, argv); }
