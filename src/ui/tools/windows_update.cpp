/*
 * Builds the Windows Update tool inside a tool window's card: a summary box, a progress bar, the
 * search and open buttons, and a status line. A search runs on a worker thread with the tool's
 * cancel token, and its outcome comes back through safe_after to finish(), which puts the bar and
 * the button back to idle. Opening the settings also runs on a worker and only rewrites the status
 * line. The tool is parented to its window, and its destructor cancels and then joins every
 * worker.
 */
#include "ui/tools/windows_update.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

#include "core/app/launcher.h"
#include "core/app/shell_open.h"
#include "core/app/texts.h"
#include "core/tools/windows_update.h"
#include "ui/base/app_services.h"
#include "ui/base/post.h"
#include "ui/pages/page.h"
#include "ui/tools/tool_kit.h"

namespace velmora::ui {

using namespace velmora::tools;

namespace {

// Converts UTF-8 text from the core layer for the widgets.
QString q(const std::string& text) {
    return QString::fromStdString(text);
}

// The tool windows speak French in both languages.
std::string windows_only_reason() {
    return t("fr", "windows_only");
}

// A transparent background lets the card or summary colour show behind the text.
QLabel* label(QWidget* parent, const QString& text, const char* color, int points, bool bold) {
    auto* l = new QLabel(text, parent);
    l->setStyleSheet(QString("color: %1; font-size: %2pt; font-weight: %3; background: transparent;")
                         .arg(color)
                         .arg(points)
                         .arg(bold ? "bold" : "normal"));
    return l;
}

}  // namespace

WindowsUpdateTool::WindowsUpdateTool(const ToolWindow& frame, Launcher* launcher_in, ShellOpen* shell_in)
    : QObject(frame.window), window(frame.window), launcher(launcher_in), shell(shell_in) {
    setObjectName("windows_update_tool");
    QFrame* content = frame.content;
    QVBoxLayout* layout = frame.layout;
    // Spacing is zero so each gap below is set explicitly with addSpacing.
    layout->setSpacing(0);

    auto* summary = new QFrame(content);
    summary->setObjectName("windows_update_summary");
    summary->setAttribute(Qt::WA_StyledBackground, true);
    summary->setStyleSheet(
        QString("QFrame#windows_update_summary { background-color: #1b2029; border: 1px solid %1; }").arg(LINE));
    auto* inside = new QVBoxLayout(summary);
    inside->setContentsMargins(S3, S3, S3, S3);
    inside->setSpacing(4);
    inside->addWidget(label(summary, "ÉTAT DE WINDOWS UPDATE", TEXT, 11, true));
    QLabel* explain =
        label(summary, "Velmora vérifie uniquement la disponibilité. L’installation reste gérée par Windows.", MUTED, 9,
              false);
    explain->setWordWrap(true);
    explain->setMaximumWidth(700);
    inside->addWidget(explain);
    layout->addWidget(summary);

    layout->addSpacing(S3);
    progress = new QProgressBar(content);
    progress->setObjectName("windows_update_progress");
    progress->setTextVisible(false);
    progress->setFixedHeight(8);
    // Range 0..1 at value 0 is the idle, empty bar; start_search() switches to the busy range and
    // finish() restores this one.
    progress->setRange(0, 1);
    progress->setValue(0);
    progress->setStyleSheet(QString("QProgressBar { background-color: %1; border: none; border-radius: 4px; }"
                                    "QProgressBar::chunk { background-color: %2; border-radius: 4px; }")
                                .arg(FIELD_BG, BLUE));
    layout->addWidget(progress);
    layout->addSpacing(S2 + S3);

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(S2);
    row->addStretch(1);
    // Both buttons are 24 characters wide, so the row stays symmetric between its two stretches.
    search_button = _button(
        content, "Vérifier les mises à jour", [this] { start_search(); }, BLUE, 24);
    open_button = _button(
        content, "Ouvrir Windows Update", [this] { open_settings(); }, GREEN, 24);
    row->addWidget(search_button);
    row->addWidget(open_button);
    row->addStretch(1);
    layout->addLayout(row);
    layout->addSpacing(S3);

    status = label(content, WINDOWS_UPDATE_IDLE, MUTED, 9, false);
    status->setObjectName("windows_update_status");
    status->setAlignment(Qt::AlignCenter);
    status->setWordWrap(true);
    layout->addWidget(status);
    layout->addStretch(1);
}

WindowsUpdateTool::~WindowsUpdateTool() {
    // A running search ends its PowerShell rather than keeping the program up to 35 s.
    cancel.cancel();
    workers.join_all();
}

void WindowsUpdateTool::start_search() {
    // Every early return here leaves `searching` false and the button enabled, so the user can try
    // again.
    if (searching) return;
    if (!shell || !shell->is_windows()) {
        status->setText(q(windows_update_unavailable(windows_only_reason())));
        return;
    }
    if (!launcher) {
        status->setText(q(windows_update_unavailable("aucun lanceur de programmes.")));
        return;
    }
    // Set before the worker starts, so a second click is refused until finish() clears it.
    searching = true;
    search_button->set_enabled(false);
    progress->setRange(0, 0);  // the moving bar
    status->setText(WINDOWS_UPDATE_SEARCHING);
    // The worker receives its own copies of the launcher pointer and the token instead of reading
    // the tool's members.
    Launcher* run_with = launcher;
    const CancelToken token = cancel;
    // A QPointer to this tool, which becomes null once the tool is destroyed, is handed to
    // safe_after together with the callback that uses `this`.
    const QPointer<QObject> guard(this);
    const bool started = workers.start([this, run_with, token, guard] {
        std::string message;
        try {
            message = windows_update_message(search_windows_update(*run_with, token));
        } catch (const LaunchCancelled&) {
            return;  // the window is closing: nobody to tell
        }
        // finish() touches widgets, so it is posted through safe_after with no delay rather than
        // called from the worker.
        safe_after(0, guard, [this, message] { finish(q(message)); });
    });
    // A worker that never starts would otherwise leave `searching` true and the button disabled
    // for good.
    if (!started) finish(q(windows_update_unavailable("recherche impossible à démarrer.")));
}

void WindowsUpdateTool::finish(const QString& message) {
    // Resets every piece of state start_search() changed, whatever the message says.
    searching = false;
    progress->setRange(0, 1);
    progress->setValue(0);
    status->setText(message);
    search_button->set_enabled(true);
}

void WindowsUpdateTool::open_settings() {
    // Unlike the search, opening has no in-progress flag, so repeated clicks can each start an
    // open.
    if (!shell || !shell->is_windows()) {
        status->setText(q("Impossible d’ouvrir Windows Update : " + windows_only_reason()));
        return;
    }
    ShellOpen* open_with = shell;
    const QPointer<QObject> guard(this);
    // The shell may take a moment (or run a handler); the window stays responsive.
    workers.start([this, open_with, guard] {
        // Either the error's text or the fixed "opened" message ends up in the status line.
        const std::optional<ShellOpenError> error = open_with->open(WINDOWS_UPDATE_URI, {});
        const std::string message =
            error ? "Impossible d’ouvrir Windows Update : " + error->text : std::string(WINDOWS_UPDATE_OPENED);
        safe_after(0, guard, [this, message] { status->setText(q(message)); });
    });
}

// The window is 820 px wide. The returned tool belongs to the window, and the launcher or shell
// taken from the services may be null.
WindowsUpdateTool* open_windows_update(PageHost& host) {
    const AppServices& services = host.app_services();
    const ToolWindow frame =
        _window(host.dialog_parent(), "Windows Update", "Contrôle non bloquant des mises à jour disponibles.", 820);
    return new WindowsUpdateTool(frame, services.launcher, services.shell_open);
}

}  // namespace velmora::ui
