#pragma once

#include <QObject>
#include <QPointer>

#include "core/app/cancel.h"
#include "ui/base/worker_threads.h"

class QLabel;
class QProgressBar;
class QWidget;

namespace velmora {
class Launcher;
class ShellOpen;
}  // namespace velmora

namespace velmora::ui {

class PageHost;
class ToolButton;
struct ToolWindow;

// The Windows Update window's content and behaviour: a search on a worker that
// counts the pending updates, and a button that opens the Windows Update
// settings. Owned by its window; closing the window during a search ends the
// search's PowerShell at once.
class WindowsUpdateTool : public QObject {
    Q_OBJECT
public:
    // `launcher` and `shell` may be null (the search then says why it cannot run).
    WindowsUpdateTool(const ToolWindow& frame, Launcher* launcher, ShellOpen* shell);
    ~WindowsUpdateTool() override;

    // "Vérifier les mises à jour": one search at a time.
    void start_search();
    // "Ouvrir Windows Update".
    void open_settings();

    QPointer<QWidget> window;
    QProgressBar* progress = nullptr;
    ToolButton* search_button = nullptr;
    ToolButton* open_button = nullptr;
    QLabel* status = nullptr;
    bool searching = false;

private:
    void finish(const QString& message);

    Launcher* launcher;
    ShellOpen* shell;
    CancelToken cancel = CancelToken::make();
    // Last: joined before the rest goes.
    WorkerThreads workers;
};

// Opens the window over the host's window; no search runs until asked.
WindowsUpdateTool* open_windows_update(PageHost& host);

}  // namespace velmora::ui
