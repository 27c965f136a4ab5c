#pragma once

// A main window whose diagnostic reads an in-memory registry and whose elevated
// jobs go to a FakeElevation, with an admin-only folder and a temp folder of
// its own.
#include <QString>

#include <memory>

#include "app_fixture.h"
#include "core/diagnostic/checks.h"
#include "core/registry/memory_registry.h"
#include "testing/fake_elevation.h"
#include "testing/ps_literal.h"
#include "ui/pages/diagnostic_page.h"

namespace velmora::testing {

struct DiagnosticFixture : AppFixture {
    MemoryRegistry registry;
    SystemChecks checks{registry};
    FakeElevation elevation;
    TempDir program_files, temp;

    DiagnosticFixture() {
        elevation.program_files = program_files.path();
        elevation.temp_dir = temp.path();
    }

    std::unique_ptr<ui::HalvexApp> make_diagnostic() {
        ui::AppServices s = services();
        s.registry = &registry;
        s.system_checks = &checks;
        s.elevation = &elevation;
        return std::make_unique<ui::HalvexApp>(std::move(s));
    }

    // The boxes shown so far of one kind ("info", "error", "yes_no").
    std::vector<ScriptedDialogs::Shown> boxes(const QString& kind) const {
        std::vector<ScriptedDialogs::Shown> found;
        for (const auto& box : dialogs.shown) {
            if (box.kind == kind) found.push_back(box);
        }
        return found;
    }
};

// The value of the literal assigned by "$<name> = '...'" in a script.
inline std::string assigned_literal(const std::string& script, const std::string& name) {
    const std::string marker = "$" + name + " = ";
    const auto at = script.find(marker);
    if (at == std::string::npos) return {};
    const auto literal = read_ps_literal(script, at + marker.size());
    return literal ? literal->value : std::string();
}

inline ui::DiagnosticPage& diagnostic_of(ui::HalvexApp& app) {
    return page_of<ui::DiagnosticPage>(app, "sante");
}

}  // namespace velmora::testing
