/*
 * Runs the shared RegistryContract suite against MemoryRegistry, then tests the features it adds.
 * These are a JSON fixture loader, keys that are listed but denied, an own view that follows the
 * bitness given at construction, and handles that outlive their key's deletion. In the fixture, a
 * hive name, optionally with a :32 or :64 view, maps key paths to values. A value is either plain
 * JSON or a typed object.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/registry/memory_registry.h"
#include "testing/registry_contract.h"

using namespace velmora;
using velmora::testing::RegistryContract;
using velmora::testing::RegistryContractTarget;

// The factory builds a fresh MemoryRegistry for each contract test and returns it as a
// unique_ptr<Registry>.
INSTANTIATE_TEST_SUITE_P(Memory, RegistryContract,
                         ::testing::Values(RegistryContractTarget{
                             "memory", [] { return std::unique_ptr<Registry>(std::make_unique<MemoryRegistry>()); }}));

namespace {

// Turns a failed read into nullopt, so tests can compare missing values directly.
std::optional<RegistryValue> get(Registry& registry, RegistryHive hive, const std::string& path,
                                 const std::string& name, RegistryView view = RegistryView::own) {
    auto value = read_registry_value(registry, hive, path, name, view);
    if (!value) return std::nullopt;
    return *value;
}

}  // namespace

// A plain string becomes a string value, a number a dword (4294967295 still fits), and an array a
// multi-string. Typed objects and type/bytes pairs cover the other forms, and "" names the default
// value. The HKLM:32 key is read through view_32 or through WOW6432Node in the own view, but not
// at its plain path in the own view.
TEST(MemoryRegistryFixture, LoadsEveryValueFormAndBothViews) {
    MemoryRegistry registry;
    const auto problem = registry.load_json(R"({
      "HKLM": {
        "SOFTWARE\\Test": {
          "Sz": "text", "Dword": 4294967295, "Multi": ["a", "b"],
          "Sz2": {"sz": "t"}, "Expand": {"expand_sz": "%TEMP%"}, "Multi2": {"multi_sz": []},
          "D": {"dword": 1}, "Q": {"qword": 8589934592}, "Bin": {"binary": [0, 255]},
          "Raw": {"type": 5, "bytes": [1, 2, 3, 4]}, "": "default"
        },
        "SOFTWARE\\Empty\\Key": {}
      },
      "HKLM:32": {"SOFTWARE\\Test": {"Bits": 32}},
      "HKCU:64": {"Software\\User": {"Name": "me"}},
      "HKCR": {".txt": {"": "txtfile"}},
      "HKU": {".DEFAULT\\Control Panel": {}}
    })");
    ASSERT_FALSE(problem) << *problem;

    const RegistryHive hklm = RegistryHive::local_machine;
    const std::pair<const char*, RegistryValue> expected[] = {
        {"Sz", RegistryValue::string("text")},
        {"Dword", RegistryValue::dword(0xFFFFFFFFu)},
        {"Multi", RegistryValue::multi_string({"a", "b"})},
        {"Sz2", RegistryValue::string("t")},
        {"Expand", RegistryValue::expand_string("%TEMP%")},
        {"Multi2", RegistryValue::multi_string({})},
        {"D", RegistryValue::dword(1)},
        {"Q", RegistryValue::qword(8589934592ull)},
        {"Bin", RegistryValue::binary({0, 255})},
        {"Raw", RegistryValue::raw(5, {1, 2, 3, 4})},
        {"", RegistryValue::string("default")},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(get(registry, hklm, "SOFTWARE\\Test", name), value);
    }
    // Values enumerate in the order the fixture writes them.
    auto key = registry.open_key(hklm, "SOFTWARE\\Test", RegistryView::own);
    ASSERT_TRUE(key);
    EXPECT_EQ(registry_values(**key).front().name, "Sz");
    EXPECT_EQ(registry_values(**key).back().name, "");

    EXPECT_TRUE(registry.open_key(hklm, "SOFTWARE\\Empty\\Key", RegistryView::own));
    EXPECT_EQ(get(registry, hklm, "SOFTWARE\\Test", "Bits", RegistryView::view_32), RegistryValue::dword(32));
    EXPECT_EQ(get(registry, hklm, "SOFTWARE\\WOW6432Node\\Test", "Bits"), RegistryValue::dword(32));
    EXPECT_EQ(get(registry, hklm, "SOFTWARE\\Test", "Bits"), std::nullopt);
    EXPECT_EQ(get(registry, RegistryHive::current_user, "Software\\User", "Name", RegistryView::view_32),
              RegistryValue::string("me"));
    EXPECT_EQ(get(registry, RegistryHive::classes_root, ".txt", ""), RegistryValue::string("txtfile"));
    EXPECT_TRUE(registry.open_key(RegistryHive::users, ".DEFAULT\\Control Panel", RegistryView::own));
}

// Each malformed fixture gives a message that contains the listed phrase. Negative dwords, dwords
// of 2^32 or more, non-text list items and binary bytes above 255 are refused.
TEST(MemoryRegistryFixture, ReportsWhatIsWrong) {
    const std::pair<const char*, const char*> cases[] = {
        {"{", "not valid JSON"},
        {"[]", "must be a JSON object"},
        {R"({"HKXX": {}})", "unknown hive"},
        {R"({"HKLM:16": {}})", "unknown view"},
        {R"({"HKLM": []})", "object of keys"},
        {R"({"HKLM": {"A": 1}})", "object of values"},
        {R"({"HKLM": {"A": {"V": -1}}})", "value V of key A"},
        {R"({"HKLM": {"A": {"V": 4294967296}}})", "value V"},
        {R"({"HKLM": {"A": {"V": [1]}}})", "texts only"},
        {R"({"HKLM": {"A": {"V": {"binary": [256]}}}})", "value V"},
        {R"({"HKLM": {"A": {"V": {"colour": "red"}}}})", "unsupported value"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        MemoryRegistry registry;
        const auto problem = registry.load_json(text);
        ASSERT_TRUE(problem);
        EXPECT_NE(problem->find(expected), std::string::npos) << *problem;
    }
    MemoryRegistry registry;
    // A file that cannot be read also gives a problem.
    EXPECT_TRUE(registry.load_json_file("/nonexistent/fixture.json"));
}

// A denied key appears among its parent's subkeys, listed in sorted order, but opening, creating
// and deleting it all give access_denied.
TEST(MemoryRegistry, DeniedKeyIsListedButDoesNotOpen) {
    MemoryRegistry registry;
    registry.set(RegistryHive::local_machine, "SOFTWARE\\Parent\\Open", "V", RegistryValue::dword(1));
    registry.deny(RegistryHive::local_machine, "SOFTWARE\\Parent\\Locked");
    auto parent = registry.open_key(RegistryHive::local_machine, "SOFTWARE\\Parent", RegistryView::own);
    ASSERT_TRUE(parent);
    EXPECT_EQ(registry_subkey_names(**parent), (std::vector<std::string>{"Locked", "Open"}));
    EXPECT_EQ(registry.open_key(RegistryHive::local_machine, "SOFTWARE\\Parent\\Locked", RegistryView::own)
                  .error()
                  .code,
              RegistryErrc::access_denied);
    EXPECT_EQ(registry.create_key(RegistryHive::local_machine, "SOFTWARE\\Parent\\Locked", RegistryView::own)
                  .error()
                  .code,
              RegistryErrc::access_denied);
    EXPECT_EQ(registry.delete_key(RegistryHive::local_machine, "SOFTWARE\\Parent\\Locked", RegistryView::own)
                  .error()
                  .code,
              RegistryErrc::access_denied);
}

// With the process view set to view_32, a write in the own view lands under WOW6432Node as the
// 64-bit view sees it.
TEST(MemoryRegistry, OwnViewFollowsTheProcessBitness) {
    // A 32-bit program's own view is the 32-bit view.
    MemoryRegistry registry(RegistryView::view_32);
    registry.set(RegistryHive::local_machine, "SOFTWARE\\App", "V", RegistryValue::dword(1));
    EXPECT_TRUE(registry.open_key(RegistryHive::local_machine, "SOFTWARE\\WOW6432Node\\App", RegistryView::view_64));
    EXPECT_FALSE(registry.open_key(RegistryHive::local_machine, "SOFTWARE\\App", RegistryView::view_64));
    EXPECT_TRUE(registry.open_key(RegistryHive::local_machine, "SOFTWARE\\App", RegistryView::view_32));
}

// A handle taken before deletion stays tied to the removed key, so writing through it gives
// key_deleted even after the same path is created again. Deleting the empty path, the hive root
// itself, gives invalid_argument.
TEST(MemoryRegistry, KeyDeletedAndMadeAgainIsAnotherKey) {
    MemoryRegistry registry;
    auto first = registry.create_key(RegistryHive::current_user, "Software\\K", RegistryView::own);
    ASSERT_TRUE(first);
    ASSERT_TRUE(registry.delete_key(RegistryHive::current_user, "Software\\K", RegistryView::own));
    ASSERT_TRUE(registry.create_key(RegistryHive::current_user, "Software\\K", RegistryView::own));
    EXPECT_EQ((*first)->set_value("V", RegistryValue::dword(1)).error().code, RegistryErrc::key_deleted);
    EXPECT_EQ(registry.delete_key(RegistryHive::current_user, "", RegistryView::own).error().code,
              RegistryErrc::invalid_argument);
}
