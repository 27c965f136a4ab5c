// How a script travels to an elevated PowerShell: encoded, packed, or through a
// payload file, and what the runners make of each way a run can end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "core/app/cancel.h"
#include "core/app/crypto.h"
#include "core/app/format.h"
#include "core/app/gzip.h"
#include "core/app/powershell.h"
#include "core/app/text_util.h"
#include "core/diagnostic/velmora_windows.h"
#include "testing/fake_elevation.h"
#include "testing/fake_environment.h"
#include "testing/fake_launcher.h"
#include "testing/ps_literal.h"

using namespace velmora;
using namespace velmora::testing;

namespace {

// Accented letters, typographic quotes, guillemets and a non-zero exit, to check that UTF-8 text
// survives each way of sending a script.
const std::string FRENCH = "Write-Error 'Accès refusé : l’élément « C:\\Jeux » est verrouillé' ; exit 3";

// Text that gzip cannot shrink much: the payload-file path needs long commands.
std::string incompressible_script(std::size_t bytes) {
    // A fixed seed makes the text identical on every run; random letters and digits compress
    // poorly, so a 40000-byte script stays long after packing.
    std::mt19937 random(7);
    std::string script = "# ";
    const char alphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    while (script.size() < bytes) script.push_back(alphabet[random() % (sizeof alphabet - 1)]);
    // The loop stops at the first size of at least bytes, then "\nexit 0\n" is added, so the
    // script always ends by exiting 0.
    return script + "\nexit 0\n";
}

struct Runners {
    FakeElevation elevation;
    ScriptedLauncher launcher;
    TempDir temp;
    // Payload files are written to a TempDir the test owns, so tests can inspect that folder, or
    // see that it stays empty.
    Runners() { elevation.temp_dir = temp.path(); }
    ElevatedRunners get() { return {elevation, launcher}; }
};

bool valid_utf8(const std::string& text) {
    // Decoding with replacement changes the text only where a sequence is invalid, so equality
    // means the text is valid UTF-8.
    return decode_utf8_replace(text) == text;
}

}  // namespace

// ----- Encodings ------------------------------------------------------------------------------

TEST(RuntimeInstallerPacking, EncodedCommandIsUtf16LittleEndianInBase64) {
    // "a’" is 61 00 19 20 in UTF-16LE.
    EXPECT_EQ(encode_command("a\u2019"), "YQAZIA==");
    // An empty script encodes to an empty string, not to padding.
    EXPECT_EQ(encode_command(""), "");
    for (const std::string& text : {FRENCH, std::string("\U0001F600 emoji"), std::string("é’\n\t$x")}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decode_command(encode_command(text)), text);
    }
    // Invalid UTF-8 is sent as U+FFFD rather than dropped.
    EXPECT_EQ(decode_command(encode_command("a\xff")), "a\uFFFD");
    // Not Base64, odd length, a lone surrogate: none.
    EXPECT_FALSE(decode_command("@@@@"));
    // This decodes to an odd number of bytes, which cannot be UTF-16, so no text is returned.
    EXPECT_FALSE(decode_command("YQ=="));
    EXPECT_FALSE(decode_command("ANg="));
}

TEST(RuntimeInstallerPacking, PackedScriptsRoundTripThroughTheUnpackingCommand) {
    // The random part makes the payload large enough that the round trip exercises real deflate
    // blocks.
    const std::string script = FRENCH + "\n" + incompressible_script(200);
    const std::string payload = pack_script(script);
    EXPECT_EQ(unpack_script(payload), script);
    // The payload is gzip: the magic bytes 1f 8b, then deflate.
    const auto compressed = base64_decode(payload);
    ASSERT_TRUE(compressed);
    ASSERT_GE(compressed->size(), 2u);
    EXPECT_EQ(static_cast<unsigned char>((*compressed)[0]), 0x1f);
    EXPECT_EQ(static_cast<unsigned char>((*compressed)[1]), 0x8b);

    const std::string command = unpack_command(payload);
    const auto literals = ps_literals(command);
    ASSERT_EQ(literals.size(), 1u);
    // The command's only literal is the payload itself, and unpacking it gives back the original
    // script.
    EXPECT_EQ(unpack_script(literals[0].value), script);
    // Output switched to UTF-8 first, so that French error text decodes on our side.
    EXPECT_EQ(command.find("try{[Console]::OutputEncoding=[Text.Encoding]::UTF8}catch{};"), 0u);
    EXPECT_NE(command.find("IO.Compression.GZipStream($m,[IO.Compression.CompressionMode]::Decompress)"),
              std::string::npos);
    // The decompressed text runs as a script block inside the same process.
    EXPECT_NE(command.find("& ([ScriptBlock]::Create($t))"), std::string::npos);

    EXPECT_FALSE(unpack_script("not base64!"));
    EXPECT_FALSE(unpack_script(base64_encode("plain text, not gzip")));
}

TEST(RuntimeInstallerPacking, GzipRefusesDamagedStreams) {
    const std::string data = incompressible_script(5000);
    const std::string stream = gzip_compress(data);
    EXPECT_EQ(gzip_decompress(stream), data);
    // A stream cut in half and a stream with one middle byte XORed with 0x55 must both be refused,
    // not partly decoded.
    EXPECT_FALSE(gzip_decompress(stream.substr(0, stream.size() / 2)));
    std::string damaged = stream;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    EXPECT_FALSE(gzip_decompress(damaged));
    // An empty input still makes a valid stream that decodes to "".
    EXPECT_EQ(gzip_decompress(gzip_compress("")), "");
}

TEST(RuntimeInstallerPacking, ErrorTextIsTrimmedToItsLast1800CodePoints) {
    std::string raw = "  \r\n";
    for (int i = 0; i < 1000; ++i) raw += "é";
    for (int i = 0; i < 1000; ++i) raw += "’";
    raw += "\r\n\n";
    // 4 leading whitespace characters, 1000 é, 1000 ’ and 3 line breaks. Trimming leaves 2000 code
    // points, and keeping the last 1800 drops 200 é.
    const std::string cut = job_error_text(raw);
    EXPECT_EQ(utf8_length(cut), 1800u);
    // The cut is made in code points, so é (2 bytes) and ’ (3 bytes) are never split mid-sequence.
    EXPECT_TRUE(valid_utf8(cut));
    // The end is kept: 800 é then the 1000 ’.
    EXPECT_EQ(cut.substr(cut.size() - 3), "’");
    EXPECT_EQ(cut.substr(0, 2), "é");
    // Short text is only trimmed at both ends.
    EXPECT_EQ(job_error_text(" short \n"), "short");
}

// ----- Runs -------------------------------------------------------------------------------------

TEST(RuntimeInstallerElevated, ShortScriptsGoInlinePackedThroughThePrompt) {
    Runners r;
    CancelToken cancel;
    // Every elevation call ends normally with 3010, which must pass through as the job code with
    // no error.
    r.elevation.respond = [](const FakeElevation::Call&) { return ElevatedExit{ElevatedExit::Kind::ended, 3010, {}}; };
    const JobResult result = elevated_result(FRENCH, false, r.get(), cancel);
    EXPECT_EQ(result, (JobResult{3010, "", false}));
    const auto calls = r.elevation.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].program, *r.elevation.powershell);
    ASSERT_TRUE(calls[0].decoded);
    // A short script goes packed on the command line: there is no payload file, the launcher is
    // not used, and nothing is left in the temp folder.
    EXPECT_TRUE(calls[0].decoded->packed);
    EXPECT_FALSE(calls[0].decoded->payload);
    EXPECT_EQ(calls[0].decoded->script, FRENCH);
    EXPECT_EQ(r.launcher.call_count(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(r.temp.path()));
}

TEST(RuntimeInstallerElevated, LongScriptsGoThroughAPayloadFileCheckedByDigest) {
    Runners r;
    CancelToken cancel;
    const std::string script = incompressible_script(40000);
    std::filesystem::path seen;
    bool existed = false;
    // Records the payload path and whether the file existed while the elevated run was in
    // progress.
    r.elevation.respond = [&](const FakeElevation::Call& call) {
        seen = call.decoded->payload_path;
        existed = std::filesystem::exists(seen);
        return ElevatedExit{ElevatedExit::Kind::ended, 0, {}};
    };
    EXPECT_EQ(elevated_result(script, false, r.get(), cancel).code, 0);
    const auto calls = r.elevation.calls();
    ASSERT_EQ(calls.size(), 1u);
    ASSERT_TRUE(calls[0].decoded);
    const DecodedCommand& decoded = *calls[0].decoded;
    EXPECT_TRUE(decoded.payload);
    EXPECT_EQ(decoded.script, script);
    // The digest the elevated side checks is the SHA-256 of the exact script text.
    EXPECT_EQ(decoded.payload_sha256, sha256_hex(script));
    EXPECT_EQ(seen.parent_path(), r.temp.path());
    EXPECT_TRUE(existed);
    // With the script in a file, the command line itself stays within the inline limit.
    EXPECT_LE(calls[0].parameters.size(), MAX_INLINE_PARAMETERS);
    // The program deletes the file after the run.
    EXPECT_FALSE(std::filesystem::exists(seen));
    // The elevated side reads the file once and runs those very bytes.
    EXPECT_NE(decoded.command.find("$b=[IO.File]::ReadAllBytes("), std::string::npos);
    // The expected digest is embedded as a literal; any difference makes the elevated side exit 5
    // before running anything.
    EXPECT_NE(decoded.command.find("if($h -ne '" + sha256_hex(script) + "'){exit 5};"), std::string::npos);
    EXPECT_NE(decoded.command.find("[ScriptBlock]::Create([Text.Encoding]::UTF8.GetString($b))"), std::string::npos);
}

TEST(RuntimeInstallerElevated, AChangedPayloadFileDoesNotRun) {
    Runners r;
    CancelToken cancel;
    // Someone who can write the temp folder swaps the file between its writing and the run.
    r.elevation.hold();
    std::thread attacker([&] {
        while (r.elevation.held() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const auto calls = r.elevation.calls();
        const auto path = decode_elevated_parameters(calls[0].parameters)->payload_path;
        write_text(path, "Remove-Item C:\\ -Recurse");
        r.elevation.release();
    });
    bool ran = false;
    r.elevation.respond = [&](const FakeElevation::Call&) {
        ran = true;
        return ElevatedExit{ElevatedExit::Kind::ended, 0, {}};
    };
    const JobResult result = elevated_result(incompressible_script(40000), false, r.get(), cancel, 1000);
    attacker.join();
    // The overwritten file must give PAYLOAD_MISMATCH_EXIT_CODE, and respond must never be
    // reached.
    EXPECT_EQ(result.code, PAYLOAD_MISMATCH_EXIT_CODE);
    EXPECT_FALSE(ran);
}

TEST(RuntimeInstallerElevated, APayloadFileThatCannotBeWrittenStartsNothing) {
    Runners r;
    CancelToken cancel;
    // A temp folder where no file can be made.
    r.elevation.temp_dir = r.temp.path() / "missing" / "folder";
    const JobResult result = elevated_result(incompressible_script(40000), false, r.get(), cancel);
    // The failure is reported as -1 with an error text, and no elevation is attempted.
    EXPECT_EQ(result.code, -1);
    EXPECT_NE(result.error.find("cannot write the payload file"), std::string::npos);
    EXPECT_TRUE(r.elevation.calls().empty());
}

TEST(RuntimeInstallerElevated, EveryWayARunEnds) {
    const struct {
        const char* name;
        ElevatedExit exit;
        // JobResult is {code, error, cancelled}: a normal end passes the code through, a declined
        // start keeps its message, other start failures have their text trimmed, and cancellation
        // sets only the flag.
        JobResult expected;
    } cases[] = {
        {"script code", {ElevatedExit::Kind::ended, 2, {}}, {2, "", false}},
        {"declined",
         {ElevatedExit::Kind::declined, 1223, "The operation was canceled by the user."},
         {1223, "The operation was canceled by the user.", false}},
        {"other start failure", {ElevatedExit::Kind::failed, 1, "  Accès refusé.\r\n"}, {1, "Accès refusé.", false}},
        {"cancelled", {ElevatedExit::Kind::cancelled, -1, {}}, {-1, "", true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Runners r;
        CancelToken cancel;
        r.elevation.respond = [&](const FakeElevation::Call&) { return c.exit; };
        EXPECT_EQ(elevated_result("exit 0", false, r.get(), cancel), c.expected);
    }
    // No PowerShell in the system folder: not started at all.
    Runners r;
    CancelToken cancel;
    // With no PowerShell path, the run returns -1 with an error and no call is made.
    r.elevation.powershell.reset();
    const JobResult missing = elevated_result("exit 0", false, r.get(), cancel);
    EXPECT_EQ(missing.code, -1);
    EXPECT_FALSE(missing.error.empty());
    EXPECT_TRUE(r.elevation.calls().empty());
}

TEST(RuntimeInstallerElevated, AlreadyElevatedRunsThroughTheHiddenLauncherWithErrorsKept) {
    Runners r;
    CancelToken cancel;
    r.launcher.set_default({1, "", "  Set-ItemProperty : Accès au registre refusé.\r\n"});
    // Already elevated: no prompt, and the hidden launcher runs PowerShell directly.
    const JobResult result = elevated_result(FRENCH, true, r.get(), cancel);
    EXPECT_EQ(result, (JobResult{1, "Set-ItemProperty : Accès au registre refusé.", false}));
    EXPECT_TRUE(r.elevation.calls().empty());
    const auto calls = r.launcher.calls();
    ASSERT_EQ(calls.size(), 1u);
    const auto& args = calls[0].args;
    // The five arguments are the program, three fixed switches, and the encoded script as the last
    // argument.
    ASSERT_EQ(args.size(), 5u);
    EXPECT_EQ(args[0], *r.elevation.powershell);
    EXPECT_EQ(std::vector<std::string>(args.begin() + 1, args.begin() + 4),
              (std::vector<std::string>{"-NoProfile", "-NonInteractive", "-EncodedCommand"}));
    // The argument list is joined back into one parameter string so the same decoder can check it.
    const auto decoded = decode_elevated_parameters("-NoProfile -NonInteractive -EncodedCommand " + args[4]);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->script, FRENCH);
    // Stderr is captured and trimmed into the error text; stdout is discarded, and no timeout is
    // set.
    EXPECT_EQ(calls[0].options.stderr_mode, StreamMode::capture);
    EXPECT_EQ(calls[0].options.stdout_mode, StreamMode::discard);
    EXPECT_FALSE(calls[0].options.timeout);

    // A launcher that cannot start the process yields -1.
    r.launcher.when("", {}).launch_error = true;
    EXPECT_EQ(elevated_result("exit 0", true, r.get(), cancel).code, -1);
}

TEST(RuntimeInstallerElevated, CancelEndsTheWaitOfEitherRunner) {
    for (bool admin : {false, true}) {
        SCOPED_TRACE(admin ? "hidden launcher" : "elevation prompt");
        // The hidden launcher's run is left to its own thread, which may outlive this test.
        auto* launcher = new ScriptedLauncher;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        // Each launcher call blocks until release is set after the run, so only cancellation can
        // end the wait.
        launcher->when("").on_call = [released](const std::vector<std::string>&) { released.wait(); };
        FakeElevation elevation;
        // The elevation prompt is held the same way, so both runners stay busy until cancelled.
        elevation.hold();
        CancelToken cancel = CancelToken::make();
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            cancel.cancel();
        });
        const auto start = std::chrono::steady_clock::now();
        const JobResult result = elevated_result("exit 0", admin, {elevation, *launcher}, cancel);
        const auto waited = std::chrono::steady_clock::now() - start;
        canceller.join();
        // Unblocks the launcher's thread once the result is known, so it can finish later.
        release.set_value();
        EXPECT_TRUE(result.cancelled);
        // Cancellation after about 100 ms must return in under a second, with the cancelled flag
        // set.
        EXPECT_LT(waited, std::chrono::seconds(1));
        // The token is already cancelled, so the blocking runner reports false.
        EXPECT_FALSE(run_elevated_powershell_wait("exit 0", admin, {elevation, *launcher}, cancel));
    }
}

TEST(RuntimeInstallerElevated, BlockingRunnerIsTrueOnlyForZeroAndSendsTheScriptUnpacked) {
    for (int code : {0, 1, 3010, 1223}) {
        SCOPED_TRACE(code);
        Runners r;
        CancelToken cancel;
        r.elevation.respond = [code](const FakeElevation::Call&) {
            // 1223 is delivered as a declined start and the others as normal ends; only 0 may give
            // true.
            return ElevatedExit{code == 1223 ? ElevatedExit::Kind::declined : ElevatedExit::Kind::ended, code, {}};
        };
        EXPECT_EQ(run_elevated_powershell_wait(FRENCH, false, r.get(), cancel), code == 0);
        const auto calls = r.elevation.calls();
        ASSERT_EQ(calls.size(), 1u);
        ASSERT_TRUE(calls[0].decoded);
        EXPECT_FALSE(calls[0].decoded->packed);
        // The blocking runner sends short scripts unpacked: the decoded command is the script text
        // itself.
        EXPECT_EQ(calls[0].decoded->command, FRENCH);
    }
    Runners r;
    CancelToken cancel;
    r.launcher.set_default({0, "ignored", "ignored"});
    EXPECT_TRUE(run_elevated_powershell_wait("exit 0", true, r.get(), cancel));
    ASSERT_EQ(r.launcher.calls().size(), 1u);
    // This runner discards stderr as well, since its result is only a boolean.
    EXPECT_EQ(r.launcher.calls()[0].options.stderr_mode, StreamMode::discard);
    // A long command goes through a payload file here too.
    Runners big;
    // A 40000-byte script takes the payload-file route here too.
    EXPECT_TRUE(run_elevated_powershell_wait(incompressible_script(40000), false, big.get(), cancel));
    ASSERT_EQ(big.elevation.calls().size(), 1u);
    EXPECT_TRUE(big.elevation.calls()[0].decoded->payload);
}
