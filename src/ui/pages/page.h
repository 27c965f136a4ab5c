#pragma once

// The contract between the main window and its pages. The window implements
// PageHost; every page implements Page and sees the window only through it.

#include <QString>

#include <functional>
#include <string>

class QFrame;
class QWidget;

namespace velmora {
class Colors;
class ConfigStore;
struct JobResult;
}  // namespace velmora

namespace velmora::ui {

struct AppServices;
class DrawKit;

// What a page may use of the main window.
class PageHost {
public:
    virtual ~PageHost() = default;

    // The outside services wired by main() or a test.
    virtual const AppServices& app_services() const = 0;
    // The settings file; saves are serialised and atomic.
    virtual ConfigStore& settings() = 0;
    // The live palette (refilled in place by a theme switch) and the drawing kit.
    virtual const Colors& colors() const = 0;
    virtual DrawKit& draw_kit() = 0;
    // "fr" or "en"; "dark" or "light"; the key of the page shown.
    virtual const std::string& language() const = 0;
    virtual const std::string& theme_name() const = 0;
    virtual const std::string& current_page() const = 0;

    // Shows a page by key or alias; `resource_view` when a resource view opens it.
    virtual void show_page(const std::string& key, bool resource_view = false) = 0;
    // The processes page narrowed to one resource (empty or unknown: every process).
    virtual void open_resource_processes(const std::string& resource) = 0;
    // Runs `callback` on the UI thread `delay` ms from now; callable from any
    // thread; dropped once the window is gone.
    virtual void safe_after(int delay, std::function<void()> callback) = 0;
    // The window that parents dialogs and tool windows (a rebuild closes them).
    virtual QWidget* dialog_parent() = 0;
    // Runs `job` on a thread of the main window's own, joined when the main
    // window ends (after its tool windows have closed); false, running nothing,
    // once it is ending. For tool windows whose job may outlive them by a step.
    virtual bool start_worker(std::function<void()> job) = 0;

    // The elevated job runner, one job at a time for the whole program (see
    // core/diagnostic/velmora_windows.h for the scripts and the blocking runner).
    // Runs `script` with administrator rights on a worker and later calls
    // `finish` with its result on the UI thread; the busy flag is cleared just
    // before, so `finish` may start the next job. While a job runs, it shows
    // "Une opération est déjà en cours." / "An operation is already running.",
    // starts nothing, queues nothing and returns false. Once the window closes the
    // wait ends within a second and `finish` never runs. Call it on the UI thread.
    virtual bool start_maintenance_job(std::string script, std::function<void(const JobResult&)> finish) = 0;
    // True while a job runs (UI thread only): check it before asking the user anything.
    virtual bool _maintenance_busy() const = 0;
    // Opens the IP configuration window (one at a time), or brings it forward and reads again.
    virtual void open_ip_config_window() = 0;

    // Conveniences over the above.
    std::string t(const std::string& key) const;
    QString tq(const std::string& key) const;
    const char* fr_en(const char* fr, const char* en) const;
    QString color(const char* key) const;
};

// One page of the sidebar. The object lives as long as the window; its widgets
// are made again by every build.
class Page {
public:
    virtual ~Page() = default;
    // Fills the page frame: at start-up and again after every rebuild.
    virtual void build(QFrame* frame) = 0;
    // The page became the shown one (`resource_view` when a resource view opened it).
    virtual void on_show(bool resource_view) { (void)resource_view; }
    // Every half-second tick; `shown` when this page is the one on screen.
    virtual void on_tick(int phase, bool shown) {
        (void)phase;
        (void)shown;
    }
    // Before a theme or language switch destroys the widgets: save what the user
    // typed and drop pointers to widgets.
    virtual void before_rebuild() {}
    // The first load of the start-up timetable (its delay is in the page's entry).
    virtual void first_load() {}
    // Whether what the page shows is final, with no result on its way (the
    // screenshot mode waits for it).
    virtual bool settled() const { return true; }
    // Asked to show the processes of one resource; true when this page does.
    virtual bool open_resource_view(const std::string& resource) {
        (void)resource;
        return false;
    }
};

}  // namespace velmora::ui
