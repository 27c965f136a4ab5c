// Cost of one refresh of the processes table with 500 rows: 10 rows with a
// changed processor value (and, in the second case, also a new order), and
// nothing changed. The table is a shown view over the model, so the cost of the
// view's reaction to the model's change signals is in the figures. Counters
// give the cells, tags and moves touched per refresh.
#include "qt_bench_main.h"

#include <QApplication>
#include <QTreeView>

#include <cstdlib>

#include "core/app/palette.h"
#include "core/processes/process_view.h"
#include "ui/pages/process_table_model.h"

using namespace velmora;
using namespace velmora::ui;

namespace {

constexpr int ROWS = 500;
constexpr int CHANGED = 10;

std::vector<processes::ListedProcess> make_rows() {
    std::vector<processes::ListedProcess> rows;
    for (int i = 0; i < ROWS; ++i) {
        processes::SampleRow row;
        row.pid = 1000 + i;
        row.name = "process" + std::to_string(i) + ".exe";
        row.path = "C:\\Program Files\\App" + std::to_string(i) + "\\" + row.name;
        row.cpu = (i % 7) * 0.5;
        row.ram_bytes = static_cast<std::uint64_t>(ROWS - i) * 1024 * 1024;
        row.io_bps = (i % 5) * 2048.0;
        row.connections = i % 3;
        rows.push_back(processes::list_process(row));
    }
    return rows;
}

struct Table {
    Colors colors;
    ProcessTableModel model{colors, [](const std::string& c) { return QString::fromStdString(c); }};
    QTreeView view;
    Table() {
        view.setModel(&model);
        view.setUniformRowHeights(true);
        view.setRootIsDecorated(false);
        view.resize(900, 600);
        view.show();
    }
};

void report(benchmark::State& state, const ProcessTableModel& model) {
    const double runs = static_cast<double>(state.iterations());
    state.counters["cells_per_refresh"] = model.counters().cells / runs;
    state.counters["tags_per_refresh"] = model.counters().tags / runs;
    state.counters["moves_per_refresh"] = model.counters().moves / runs;
}

// Ten processor values change in place; the order stays.
void BM_refresh_10_changed_cells(benchmark::State& state) {
    Table t;
    auto a = make_rows();
    auto b = a;
    for (int i = 0; i < CHANGED; ++i) b[static_cast<std::size_t>(i * (ROWS / CHANGED))].cpu = 42.0 + i;
    t.model.render(a);
    t.model.reset_counters();
    bool flip = false;
    for (auto _ : state) {
        t.model.render(flip ? a : b);
        flip = !flip;
        QCoreApplication::processEvents();
    }
    report(state, t.model);
}

// Ten rows also change place, as a sort by processor would move them.
void BM_refresh_10_changed_and_moved(benchmark::State& state) {
    Table t;
    auto a = make_rows();
    auto b = a;
    for (int i = 0; i < CHANGED; ++i) {
        const std::size_t from = static_cast<std::size_t>(ROWS - 1 - i * (ROWS / CHANGED));
        b[from].cpu = 90.0 - i;
        auto row = b[from];
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(from));
        b.insert(b.begin() + i, row);
    }
    t.model.render(a);
    t.model.reset_counters();
    bool flip = false;
    for (auto _ : state) {
        t.model.render(flip ? a : b);
        flip = !flip;
        QCoreApplication::processEvents();
    }
    report(state, t.model);
}

void BM_refresh_unchanged(benchmark::State& state) {
    Table t;
    auto a = make_rows();
    t.model.render(a);
    t.model.reset_counters();
    for (auto _ : state) {
        t.model.render(a);
        QCoreApplication::processEvents();
    }
    report(state, t.model);
}

}  // namespace

BENCHMARK(BM_refresh_10_changed_cells)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_refresh_10_changed_and_moved)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_refresh_unchanged)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) { return run_qt_benchmarks(argc, argv); }
