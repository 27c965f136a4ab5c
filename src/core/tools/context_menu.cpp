/*
 * Switches the Windows 11 classic context menu through one current-user registry key and restarts
 * Explorer so the change shows. restart_explorer kills Explorer, polls the listing until it is
 * gone or the wait runs out, then starts it again through the shell. The taskkill and tasklist
 * argument lists may carry a session filter. Timing goes through a Waiting pair of clock and
 * sleep.
 */
#include "core/tools/context_menu.h"

#include <chrono>
#include <thread>

#include "core/app/launcher.h"
#include "core/app/shell_open.h"
#include "core/app/text_util.h"
#include "core/registry/registry.h"

namespace velmora::tools {

namespace {

// taskkill and tasklist answer within a second; the limits only guard against a hang.
constexpr double TASK_TOOL_TIMEOUT = 15;

// Appends a session filter when one is known: with session 2 the list gains "/fi", "SESSION eq 2".
// Without one the arguments pass through unchanged.
std::vector<std::string> with_session(std::vector<std::string> args, std::optional<std::uint32_t> session) {
    if (session) {
        args.push_back("/fi");
        args.push_back("SESSION eq " + std::to_string(*session));
    }
    return args;
}

}  // namespace

bool is_classic_context_menu_enabled(Registry& registry) {
    return registry
        .open_key(RegistryHive::current_user, CLASSIC_CONTEXT_MENU_INPROC_KEY, RegistryView::own, RegistryAccess::read)
        .has_value();
}

std::optional<std::string> write_classic_context_menu(Registry& registry, bool enabled) {
    if (enabled) {
        auto key = registry.create_key(RegistryHive::current_user, CLASSIC_CONTEXT_MENU_INPROC_KEY, RegistryView::own);
        if (!key) return registry_error_text(key.error());
        // An empty name addresses the key's default value, which is set to an empty string.
        if (auto set = (*key)->set_value("", RegistryValue::string("")); !set) return registry_error_text(set.error());
        return std::nullopt;
    }
    // The server subkey goes first because the class key is its parent. A key already absent
    // counts as done, so switching off twice reports no error.
    for (const char* path : {CLASSIC_CONTEXT_MENU_INPROC_KEY, CLASSIC_CONTEXT_MENU_KEY}) {
        auto deleted = registry.delete_key(RegistryHive::current_user, path, RegistryView::own);
        if (!deleted && deleted.error().code != RegistryErrc::not_found) return registry_error_text(deleted.error());
    }
    return std::nullopt;
}

std::vector<std::string> explorer_kill_command(std::optional<std::uint32_t> session) {
    return with_session({"taskkill", "/f", "/im", "explorer.exe"}, session);
}

std::vector<std::string> explorer_list_command(std::optional<std::uint32_t> session) {
    auto args = with_session({"tasklist", "/fi", "IMAGENAME eq explorer.exe"}, session);
    // The format and header switches follow any session filter, so the output is CSV rows with no
    // column line.
    for (const char* extra : {"/fo", "csv", "/nh"}) args.push_back(extra);
    return args;
}

bool explorer_listed(std::string_view tasklist_output) {
    // A CSV row starts with the quoted image name; the notice printed when nothing
    // matches is plain text in the system's language.
    return lower_ascii(std::string(tasklist_output)).find("\"explorer.exe\"") != std::string::npos;
}

Waiting real_waiting() {
    return {[] {
                using namespace std::chrono;
                // Only differences of this number matter; its zero point is the steady clock's
                // epoch.
                return duration<double>(steady_clock::now().time_since_epoch()).count();
            },
            [](double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }};
}

std::optional<std::string> restart_explorer(Launcher& launcher, ShellOpen& shell, const Waiting& waiting) {
    const std::optional<std::uint32_t> session = shell.session_id();
    LaunchOptions quiet;
    quiet.stdout_mode = StreamMode::discard;
    quiet.stderr_mode = StreamMode::discard;
    quiet.timeout = TASK_TOOL_TIMEOUT;
    try {
        launcher.run_hidden(explorer_kill_command(session), quiet);
    } catch (const std::exception& e) {
        return e.what();
    }

    LaunchOptions listing = quiet;
    listing.stdout_mode = StreamMode::capture;
    // With 3 s and 0.25 s between listings this allows about a dozen polls, plus each tasklist's
    // own time. Running out is not an error: Explorer is started again anyway.
    const double deadline = waiting.now() + EXPLORER_END_WAIT;
    for (;;) {
        try {
            if (!explorer_listed(launcher.run_hidden(explorer_list_command(session), listing).out)) break;
        } catch (const std::exception&) {
            break;  // without a listing there is nothing to wait on
        }
        if (waiting.now() >= deadline) break;
        waiting.sleep(EXPLORER_POLL);
    }

    // An error without text still gives a non-empty message, the program's name.
    if (auto error = shell.open("explorer.exe", {}))
        return error->text.empty() ? std::string("explorer.exe") : error->text;
    return std::nullopt;
}

}  // namespace velmora::tools
