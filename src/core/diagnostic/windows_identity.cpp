/*
 * Builds the shown Windows name and build text from the CurrentVersion registry values and an
 * optional native version record. read_windows_identity_values collects the values.
 * windows_identity takes the build from the native record first, then from CurrentBuildNumber,
 * then from CurrentBuild. On a non-server system with build 22000 or later it renames the product
 * as Windows 11. It then adds the display version and an architecture label, and appends UBR to
 * the build.
 */
#include "core/diagnostic/windows_identity.h"

#include "core/app/text_util.h"

#include "core/diagnostic/checks.h"

namespace velmora {

namespace {

std::string upper_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// The text of a value, or empty when it is missing.
std::string text_of(const WindowsValues& values, std::string_view name) {
    auto found = values.find(name);
    return found == values.end() ? std::string() : registry_value_text(found->second);
}

// A whole decimal number (surrounding white space allowed), else 0.
std::uint64_t build_number_of(std::string_view text) {
    const std::string digits = trimmed(text);
    // The 18-digit limit keeps number * 10 + digit within 64 bits. A sign, an inner space or any
    // other non-digit gives 0.
    if (digits.empty() || digits.size() > 18) return 0;
    std::uint64_t number = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number;
}

// A letter, digit or underscore, or a byte of a non-ASCII character: what a
// regular-expression word boundary does not fall inside.
bool word_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || c == '_' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Builds from 22000 on are Windows 11, whatever name the registry kept.
std::string as_windows_11(const std::string& name) {
    if (name == "Windows") return "Windows 11";
    constexpr std::string_view prefixes[] = {"Windows 10", "Windows 11"};
    for (std::string_view prefix : prefixes) {
        // The prefix counts only when the name ends there or a non-word character follows. So
        // "Windows 10 Pro" becomes "Windows 11 Pro", while "Windows 100" is left unchanged.
        if (name.compare(0, prefix.size(), prefix) == 0 && (name.size() == prefix.size() || !word_char(name[prefix.size()]))) {
            return "Windows 11" + name.substr(prefix.size());
        }
    }
    return name;
}

}  // namespace

std::optional<NativeVersion> native_version_from_record(long status, const NativeVersionRecord& record) {
    // Any non-zero status drops the whole record, so the identity falls back to the registry
    // values.
    if (status != 0) return std::nullopt;
    return NativeVersion{record.build_number, record.product_type};
}

WindowsValues read_windows_identity_values(Registry& registry) {
    WindowsValues values;
    for (const char* name : WINDOWS_IDENTITY_VALUE_NAMES) {
        // A value that cannot be read gets no entry, and text_of later reads it as empty.
        if (auto value = read_registry(registry, RegistryHive::local_machine, WINDOWS_CURRENT_VERSION_KEY, name)) {
            values.emplace(name, std::move(*value));
        }
    }
    return values;
}

WindowsIdentity windows_identity(const WindowsValues& values, const std::optional<NativeVersion>& native,
                                 const std::optional<std::string>& architecture, const Environment& env) {
    // A native build of 0 is a record that says nothing.
    std::string build_text = native && native->build != 0 ? std::to_string(native->build) : std::string();
    if (build_text.empty()) build_text = text_of(values, "CurrentBuildNumber");
    if (build_text.empty()) build_text = text_of(values, "CurrentBuild");
    // Text that is not a plain number gives 0. That skips the Windows 11 renaming and the UBR
    // suffix.
    const std::uint64_t build = build_number_of(build_text);

    std::string name = text_of(values, "ProductName");
    if (name.empty()) name = "Windows";

    // Product types 2 and 3, or "server" in the product name or installation type, all mark a
    // server. Servers keep their registry name.
    const bool server = (native && (native->product_type == 2 || native->product_type == 3)) ||
                        lower_ascii(name).find("server") != std::string::npos ||
                        lower_ascii(text_of(values, "InstallationType")).find("server") != std::string::npos;
    if (!server && build >= 22000) name = as_windows_11(name);

    std::string arch = architecture.value_or("");
    // The environment is read only while arch is still empty, so an explicit but empty
    // architecture also falls back to it.
    for (const char* variable : {"PROCESSOR_ARCHITEW6432", "PROCESSOR_ARCHITECTURE"}) {
        if (!arch.empty()) break;
        arch = env.get(variable).value_or("");
    }
    arch = upper_ascii(arch);
    // An unrecognised architecture gives an empty label, which the join below skips.
    const std::string arch_label = arch == "AMD64" ? "64 bits" : arch == "X86" ? "32 bits" : arch == "ARM64" ? "ARM64" : "";

    WindowsIdentity identity;
    // Non-empty parts are joined with single spaces: "Windows 11 Pro", "23H2" and "64 bits" give
    // "Windows 11 Pro 23H2 64 bits".
    for (const std::string& part : {name, text_of(values, "DisplayVersion"), arch_label}) {
        if (part.empty()) continue;
        if (!identity.windows.empty()) identity.windows += ' ';
        identity.windows += part;
    }

    if (build != 0) {
        identity.build = std::to_string(build);
        // UBR is added only when it is stored as a number: build 22631 with UBR 2861 gives
        // "22631.2861".
        if (auto ubr = values.find("UBR"); ubr != values.end() && ubr->second.is_number()) {
            identity.build += "." + std::to_string(ubr->second.number);
        }
    } else {
        // Build text that is not a number is shown as it is, and "-" stands for no build text at
        // all.
        identity.build = build_text.empty() ? "-" : build_text;
    }
    return identity;
}

}  // namespace velmora
