/*
 * A value-parameterised gtest suite, RegistryContract, runs one set of behaviour tests against
 * whatever Registry each target's factory returns. SetUp builds a new registry and picks a unique
 * key path under Software in the current-user hive, and create opens or makes keys below it.
 * TearDown deletes that tree through delete_registry_tree and checks it is gone. The machine-hive
 * view test creates and removes its own key, since TearDown does not touch that hive.
 */
#pragma once

// What every Registry implementation must do, written once and run against the
// in-memory registry (tests/core) and the real Windows registry under Wine
// (tests/os). Each test works below a fresh throwaway key under HKCU\Software
// (and, for the view test, HKLM\SOFTWARE) that it removes at the end.
//
// Use: INSTANTIATE_TEST_SUITE_P(Name, RegistryContract, ::testing::Values(RegistryContractTarget{...}));

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/registry/registry.h"

namespace velmora::testing {

// name labels the instantiation in gtest output; make is called once per test, in SetUp, for a
// fresh Registry.
struct RegistryContractTarget {
    std::string name;
    std::function<std::unique_ptr<Registry>()> make;
};

// Lets gtest print a target by its name rather than as raw bytes.
inline void PrintTo(const RegistryContractTarget& target, std::ostream* out) { *out << target.name; }

// Deletes a key and everything below it through the facade; a missing key is fine.
inline void delete_registry_tree(Registry& registry, RegistryHive hive, const std::string& path, RegistryView view) {
    // Children go depth-first before their parent, because delete_key refuses a key that still has
    // subkeys. delete_key runs even when open_key fails, and its result is ignored, so a missing
    // key is no error.
    if (auto key = registry.open_key(hive, path, view)) {
        for (const std::string& child : registry_subkey_names(**key)) {
            delete_registry_tree(registry, hive, path + "\\" + child, view);
        }
    }
    registry.delete_key(hive, path, view);
}

// The counter keeps two names made within one clock tick apart, and the timestamp keeps separate
// runs apart.
inline std::string unique_registry_name() {
    static std::atomic<int> counter{0};
    return "VelmoraContract-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
           std::to_string(counter++);
}

class RegistryContract : public ::testing::TestWithParam<RegistryContractTarget> {
protected:
    void SetUp() override {
        registry = GetParam().make();
        ASSERT_TRUE(registry);
        root = "Software\\" + unique_registry_name();
    }

    void TearDown() override {
        delete_registry_tree(*registry, RegistryHive::current_user, root, RegistryView::own);
        EXPECT_EQ(registry->open_key(RegistryHive::current_user, root, RegistryView::own).error().code,
                  RegistryErrc::not_found)
            << "the throwaway key was not removed";
    }

    // An empty sub means the root key itself. On failure it records a non-fatal failure and
    // returns nullptr, so callers wrap it in ASSERT_TRUE to stop.
    std::unique_ptr<RegistryKey> create(const std::string& sub = {}) {
        auto key = registry->create_key(RegistryHive::current_user, sub.empty() ? root : root + "\\" + sub,
                                        RegistryView::own);
        EXPECT_TRUE(key) << registry_error_text(key.error());
        return key ? std::move(*key) : nullptr;
    }

    std::unique_ptr<Registry> registry;
    std::string root;
};

TEST_P(RegistryContract, ValuesRoundTripWithTheirTypes) {
    auto key = create();
    ASSERT_TRUE(key);
    // Covers each type with its edge cases: an all-ones DWORD, non-ASCII UTF-8 text, an empty
    // string, an empty multi-string, empty binary, and the empty name for the key's default value.
    const std::vector<NamedRegistryValue> values = {
        {"Dword", RegistryValue::dword(0xFFFFFFFFu)},
        {"Qword", RegistryValue::qword(0x123456789ABCDEF0ull)},
        {"Text", RegistryValue::string("Réglage — 設定")},
        {"Empty", RegistryValue::string("")},
        {"Expand", RegistryValue::expand_string("%SystemRoot%\\system32")},
        {"Multi", RegistryValue::multi_string({"un", "deux é", "trois"})},
        {"NoItems", RegistryValue::multi_string({})},
        {"Bytes", RegistryValue::binary({0, 1, 127, 128, 255})},
        {"NoBytes", RegistryValue::binary({})},
        {"BigEndian", RegistryValue::raw(5, {0, 0, 1, 2})},
        {"", RegistryValue::string("the default value")},
    };
    for (const auto& [name, value] : values) ASSERT_TRUE(key->set_value(name, value)) << name;

    for (const auto& [name, value] : values) {
        SCOPED_TRACE(name);
        auto read = key->value(name);
        ASSERT_TRUE(read) << registry_error_text(read.error());
        EXPECT_EQ(*read, value);
    }
    // Read back through a key opened anew, for reading only.
    auto reopened = registry->open_key(RegistryHive::current_user, root, RegistryView::own);
    ASSERT_TRUE(reopened);
    // One value is rechecked through the read-only handle to show the data reached the registry
    // and not only the writing key.
    EXPECT_EQ(*(*reopened)->value("Multi"), RegistryValue::multi_string({"un", "deux é", "trois"}));
}

TEST_P(RegistryContract, NamesIgnoreCaseAndKeepTheirOwn) {
    auto key = create("MixedCase");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->set_value("DisplayVersion", RegistryValue::string("1.0")));
    ASSERT_TRUE(key->set_value("DISPLAYVERSION", RegistryValue::string("2.0")));  // the same value

    auto upper = registry->open_key(RegistryHive::current_user, root + "\\MIXEDCASE", RegistryView::own);
    ASSERT_TRUE(upper);
    auto info = (*upper)->info();
    ASSERT_TRUE(info);
    // One value after two writes proves the name matched ignoring case. The later data, 2.0, is
    // what a lower-case lookup returns.
    EXPECT_EQ(info->value_count, 1u);
    auto value = (*upper)->value("displayversion");
    ASSERT_TRUE(value);
    EXPECT_EQ(value->text, "2.0");

    auto parent = registry->open_key(RegistryHive::current_user, root, RegistryView::own);
    ASSERT_TRUE(parent);
    // The key keeps the case it was created with, MixedCase, though it was just opened as
    // MIXEDCASE.
    EXPECT_EQ(registry_subkey_names(**parent), std::vector<std::string>{"MixedCase"});
}

TEST_P(RegistryContract, EnumeratesSubkeysInNameOrderAndEveryValue) {
    // Created as beta, Alpha, gamma, so the sorted listing below shows the implementation orders
    // subkeys itself.
    for (const char* name : {"beta", "Alpha", "gamma"}) ASSERT_TRUE(create(name));
    auto key = create();
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->set_value("One", RegistryValue::dword(1)));
    ASSERT_TRUE(key->set_value("Two", RegistryValue::string("2")));
    // A value longer than the first buffer an implementation may try.
    const std::string long_text(5000, 'x');
    ASSERT_TRUE(key->set_value("Long", RegistryValue::string(long_text)));

    auto info = key->info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->subkey_count, 3u);
    EXPECT_EQ(info->value_count, 3u);
    EXPECT_EQ(registry_subkey_names(*key), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    // Index 3 is one past the last of three subkeys, the end marker that enumeration relies on.
    EXPECT_EQ(key->subkey_name(3).error().code, RegistryErrc::no_more_items);

    // Value order is the implementation's own (Windows keeps insertion order, Wine sorts).
    std::vector<std::string> names;
    for (const auto& value : registry_values(*key)) {
        names.push_back(value.name);
        if (value.name == "Long") {
            EXPECT_EQ(value.value.text, long_text);
        } else if (value.name == "One") {
            EXPECT_EQ(value.value, RegistryValue::dword(1));
        }
    }
    // Sorted before comparing so either order passes.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Long", "One", "Two"}));
    EXPECT_EQ(key->value_at(3).error().code, RegistryErrc::no_more_items);
}

TEST_P(RegistryContract, MissingThingsAreNotFound) {
    auto key = create();
    ASSERT_TRUE(key);
    EXPECT_EQ(registry->open_key(RegistryHive::current_user, root + "\\Nope", RegistryView::own).error().code,
              RegistryErrc::not_found);
    EXPECT_EQ(registry->open_key(RegistryHive::current_user, root + "\\Nope\\Deeper", RegistryView::own).error().code,
              RegistryErrc::not_found);
    EXPECT_EQ(key->value("Nope").error().code, RegistryErrc::not_found);
    // The empty name, the default value, reads as not_found while it was never set.
    EXPECT_EQ(key->value("").error().code, RegistryErrc::not_found);
    EXPECT_EQ(key->delete_value("Nope").error().code, RegistryErrc::not_found);
    EXPECT_EQ(registry->delete_key(RegistryHive::current_user, root + "\\Nope", RegistryView::own).error().code,
              RegistryErrc::not_found);
    EXPECT_EQ(read_registry_value(*registry, RegistryHive::current_user, root, "Nope", RegistryView::own).error().code,
              RegistryErrc::not_found);
}

TEST_P(RegistryContract, WritesAndDeletesChangeWhatIsRead) {
    auto key = create();
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->set_value("Kept", RegistryValue::string("k")));
    ASSERT_TRUE(key->set_value("Changed", RegistryValue::string("text")));
    ASSERT_TRUE(key->set_value("Changed", RegistryValue::dword(7)));  // a new type replaces the old one
    ASSERT_TRUE(key->set_value("Gone", RegistryValue::dword(1)));
    // Lower-case gone deletes Gone, so deletion matches names ignoring case too.
    ASSERT_TRUE(key->delete_value("gone"));

    // Creating an existing key opens it and keeps what it holds.
    auto again = create();
    ASSERT_TRUE(again);
    EXPECT_EQ(*again->value("Changed"), RegistryValue::dword(7));
    EXPECT_EQ(again->value("Gone").error().code, RegistryErrc::not_found);
    // Kept and Changed remain, and Changed holds a single value of the new type.
    EXPECT_EQ(again->info()->value_count, 2u);
}

TEST_P(RegistryContract, KeyOpenedForReadingRefusesWrites) {
    ASSERT_TRUE(create());
    auto reader = registry->open_key(RegistryHive::current_user, root, RegistryView::own);
    ASSERT_TRUE(reader);
    // open_key without an access argument gives a read-only key, so writing through it must fail
    // with access_denied.
    EXPECT_EQ((*reader)->set_value("X", RegistryValue::dword(1)).error().code, RegistryErrc::access_denied);
    auto writer = registry->open_key(RegistryHive::current_user, root, RegistryView::own, RegistryAccess::read_write);
    ASSERT_TRUE(writer);
    EXPECT_TRUE((*writer)->set_value("X", RegistryValue::dword(1)));
    EXPECT_TRUE((*writer)->delete_value("X"));
}

TEST_P(RegistryContract, DeletesOnlyKeysWithoutSubkeys) {
    auto child = create("Parent\\Child");
    ASSERT_TRUE(child);
    ASSERT_TRUE(child->set_value("V", RegistryValue::dword(1)));

    const std::string parent = root + "\\Parent";
    // A key with a subkey cannot be deleted; the refusal is access_denied, and the child must
    // survive it.
    EXPECT_EQ(registry->delete_key(RegistryHive::current_user, parent, RegistryView::own).error().code,
              RegistryErrc::access_denied);
    EXPECT_TRUE(registry->open_key(RegistryHive::current_user, parent + "\\Child", RegistryView::own));

    // A key with values but no subkeys goes; an open key on it then fails.
    EXPECT_TRUE(registry->delete_key(RegistryHive::current_user, parent + "\\child", RegistryView::own));
    // The handle still held on the deleted key reports key_deleted, not not_found.
    EXPECT_EQ(child->value("V").error().code, RegistryErrc::key_deleted);
    EXPECT_EQ(registry->open_key(RegistryHive::current_user, parent + "\\Child", RegistryView::own).error().code,
              RegistryErrc::not_found);
    EXPECT_TRUE(registry->delete_key(RegistryHive::current_user, parent, RegistryView::own));
    EXPECT_EQ(registry->open_key(RegistryHive::current_user, parent, RegistryView::own).error().code,
              RegistryErrc::not_found);
}

TEST_P(RegistryContract, CurrentUserSoftwareIsSharedByBothViews) {
    // Under the current user's Software key, a value written in view_32 must read the same through
    // view_64 and own.
    auto key = registry->create_key(RegistryHive::current_user, root + "\\Shared", RegistryView::view_32);
    ASSERT_TRUE(key);
    ASSERT_TRUE((*key)->set_value("From32", RegistryValue::dword(32)));
    for (RegistryView view : {RegistryView::view_64, RegistryView::own}) {
        auto seen = read_registry_value(*registry, RegistryHive::current_user, root + "\\Shared", "From32", view);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->number, 32u);
    }
}

TEST_P(RegistryContract, MachineSoftwareHasSeparate32BitView) {
    const std::string name = unique_registry_name();
    const std::string path = "SOFTWARE\\" + name;
    const std::string redirected = "SOFTWARE\\WOW6432Node\\" + name;
    auto key = registry->create_key(RegistryHive::local_machine, path, RegistryView::view_32);
    // Only access_denied skips the test; any other failure to create fails it.
    if (!key && key.error().code == RegistryErrc::access_denied) {
        GTEST_SKIP() << "HKLM\\SOFTWARE is not writable for this user";
    }
    ASSERT_TRUE(key) << registry_error_text(key.error());
    EXPECT_TRUE((*key)->set_value("Bits", RegistryValue::dword(32)));
    // Closes the 32-bit handle before the key is looked up and deleted through other views.
    key->reset();

    // All lookups and both deletes happen before any ASSERT, because an ASSERT returns at once and
    // would leave the machine-hive key behind.
    auto in32 = read_registry_value(*registry, RegistryHive::local_machine, path, "Bits", RegistryView::view_32);
    auto through_node =
        read_registry_value(*registry, RegistryHive::local_machine, redirected, "Bits", RegistryView::view_64);
    auto in64 = registry->open_key(RegistryHive::local_machine, path, RegistryView::view_64);
    auto own = registry->open_key(RegistryHive::local_machine, path, RegistryView::own);
    // The 64-bit view gets a key of its own under the same name.
    auto key64 = registry->create_key(RegistryHive::local_machine, path, RegistryView::view_64);
    const bool made64 = key64.has_value();
    if (key64) (*key64)->set_value("Bits", RegistryValue::dword(64));
    // Writing 64 into the 64-bit key must leave the 32-bit value at 32.
    auto still32 = read_registry_value(*registry, RegistryHive::local_machine, path, "Bits", RegistryView::view_32);

    EXPECT_TRUE(registry->delete_key(RegistryHive::local_machine, path, RegistryView::view_32));
    // Once the 32-bit key is deleted, its WOW6432Node path must be gone, while the 64-bit key read
    // next still holds 64.
    auto after32 = registry->open_key(RegistryHive::local_machine, redirected, RegistryView::view_64);
    auto kept64 = read_registry_value(*registry, RegistryHive::local_machine, path, "Bits", RegistryView::view_64);
    EXPECT_TRUE(registry->delete_key(RegistryHive::local_machine, path, RegistryView::view_64));

    ASSERT_TRUE(in32);
    EXPECT_EQ(in32->number, 32u);
    ASSERT_TRUE(through_node) << "the 32-bit view is stored under WOW6432Node";
    EXPECT_EQ(through_node->number, 32u);
    // in64 was opened before the 64-bit key existed, so not_found shows the 32-bit write did not
    // land in the 64-bit view.
    EXPECT_EQ(in64.error().code, RegistryErrc::not_found);
    EXPECT_EQ(own.error().code, RegistryErrc::not_found) << "the 64-bit program's own view is the 64-bit view";
    EXPECT_TRUE(made64);
    ASSERT_TRUE(still32);
    EXPECT_EQ(still32->number, 32u);
    EXPECT_EQ(after32.error().code, RegistryErrc::not_found);
    ASSERT_TRUE(kept64);
    EXPECT_EQ(kept64->number, 64u);
}

}  // namespace velmora::testing
