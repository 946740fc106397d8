// What every ccsd command shares: the command line's conventions, the bounded reading of
// --from, every error with its cause and exit status, the causes' texts, --help and --version.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "failure_causes.h"
#include "huereg.h"
#include "store/store_paths.h"
#include "support/ccsd_run.h"
#include "support/flat_json.h"

namespace {

using huereg_test::BoundedRun;
using huereg_test::Ccsd;
using huereg_test::expectBoundedRuns;
using huereg_test::FlatJson;
using huereg_test::kSrgbBody;
using huereg_test::ProgramRun;
using huereg_test::runCcsd;
using huereg_test::storeFileText;

// The current store file as ccsd names it: the library's path, with the host's separators.
std::string shownStoreFile() { return huereg_test::nativePath(huereg_test::storePath("\\CColorSD")); }

// `text` followed by line feeds up to `size` bytes: the reader skips blank lines at the end.
std::string paddedTo(const std::string &text, size_t size) { return text + std::string(size - text.size(), '\n'); }

// Standard input of the programs run while it lives: the file at `path`.
class StandardInputFrom {
public:
    // Changes the standard input of the test process itself, which the programs it starts then
    // inherit. The file is opened anew for each object, so every run reads it from its first byte.
    explicit StandardInputFrom(const std::string &path) {
#ifdef _WIN32
        // TRUE makes the file's handle inheritable; without it a child process could not use the
        // handle as its input.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        file_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        saved_ = GetStdHandle(STD_INPUT_HANDLE);
        SetStdHandle(STD_INPUT_HANDLE, file_);
#else
        // A duplicate keeps the earlier input open while descriptor 0 refers to the file.
        saved_ = dup(0);
        const int file = open(path.c_str(), O_RDONLY);
        // After dup2 descriptor 0 refers to the file by itself, so the descriptor that open gave
        // can be closed at once.
        dup2(file, 0);
        close(file);
#endif
    }
    // Puts the earlier standard input back before letting go of what the object holds. On the
    // POSIX side dup2 also closes descriptor 0 as it was, which ends the use of the file; the
    // duplicate in saved_ is then no longer needed.
    ~StandardInputFrom() {
#ifdef _WIN32
        SetStdHandle(STD_INPUT_HANDLE, saved_);
        CloseHandle(file_);
#else
        dup2(saved_, 0);
        close(saved_);
#endif
    }
    // A copy would restore and close the same saved input a second time, so copying is ruled out.
    StandardInputFrom(const StandardInputFrom &) = delete;
    StandardInputFrom &operator=(const StandardInputFrom &) = delete;

private:
#ifdef _WIN32
    // file_ is owned and stays open until the destructor, as the programs read from it; saved_ is
    // only the handle to put back and is not closed.
    HANDLE file_, saved_;
#else
    // The duplicate of the earlier descriptor 0, owned by this object.
    int saved_;
#endif
};

// ccsd run with its standard input read from `input`.
ProgramRun runCcsdReading(const std::string &input, const std::vector<std::string> &arguments) {
    // The object lives until runCcsd has returned its result, so the program has ended before the
    // earlier input comes back.
    StandardInputFrom in(input);
    return runCcsd(arguments);
}

#ifdef HUEREG_HAVE_LCMS
// An ICC profile without what changes from one second to the next: its creation date and
// time (header bytes 24 to 35) and the profile ID, a digest that covers them (bytes 84 to 99).
std::string withoutStamps(std::string profile) {
    // The ranges are overwritten with zeros rather than removed, so the second offset still holds
    // after the first step. A profile too short for a range keeps those bytes: one of 50 bytes
    // loses its date but nothing at 84.
    for (const auto &[from, count] : {std::pair<size_t, size_t>{24, 12}, {84, 16}}) {
        if (profile.size() >= from + count) profile.replace(from, count, count, '\0');
    }
    return profile;
}
#endif

// GNU conventions: "--" ends the options, a value is taken whatever it looks like, -V tells
// the version, and "-" is standard input for every file read and standard output for every
// file written.
TEST_F(Ccsd, FollowsTheCommandLineConventions) {
    // "--help" stands where the description's value is expected, so it must be stored as the text
    // and not print the help. The "--" at the end has nothing after it, which is allowed.
    ASSERT_EQ(runCcsd({"set", "--preset", "srgb", "--description", "--help", "--"}).status, 0);
    const ProgramRun show = runCcsd({"show", "--json", "--"});
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(FlatJson(show.out).text("description"), "--help");
    const ProgramRun version = runCcsd({"-V"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, runCcsd({"--version"}).out);

    huereg_test::ScratchDir dir;
    const std::string body = dir.nativeFile("body.txt"), store = dir.nativeFile("store");
    huereg_test::writeFile(body, kSrgbBody);
    huereg_test::writeFile(store, storeFileText("Piped", "From standard input", kSrgbBody));
    // The input is a bare body without header lines, and the exported text must equal it byte for
    // byte, so kSrgbBody has to be written just as the store's body writer formats it.
    const ProgramRun text = runCcsdReading(body, {"export", "--text", "--from", "-"});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, kSrgbBody);
    // This input is a whole store file with its header. The creator "Piped" can only come from
    // that header, which proves that the descriptor came through standard input.
    ASSERT_EQ(runCcsdReading(store, {"set", "--from", "-"}).status, 0);
    EXPECT_EQ(FlatJson(runCcsd({"show", "--json"}).out).text("creator"), "Piped");

    const std::string picture = dir.nativeFile("plot.svg");
    // The same body is drawn once from a file into a file and once from standard input to standard
    // output; the two pictures must not differ in a byte, so nothing else may be written to
    // standard output.
    ASSERT_EQ(runCcsd({"plot", "--output", picture, "--from", body}).status, 0);
    const ProgramRun plotted = runCcsdReading(body, {"plot", "--from", "-", "--output", "-"});
    EXPECT_EQ(plotted.status, 0) << plotted.err;
    // EXPECT_TRUE on the comparison keeps two whole pictures out of the failure message, which
    // EXPECT_EQ would print.
    EXPECT_TRUE(plotted.out == huereg_test::fileContents(picture)) << "the same picture on standard output";
#ifdef HUEREG_HAVE_LCMS
    const std::string profile = dir.nativeFile("display.icc");
    ASSERT_EQ(runCcsd({"export", "--icc", profile}).status, 0);
    const ProgramRun exported = runCcsd({"export", "--icc", "-"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    // The two exports may fall into different seconds, so they are compared without their date and
    // the ID that depends on it.
    EXPECT_TRUE(withoutStamps(exported.out) == withoutStamps(huereg_test::fileContents(profile)))
        << "the same profile on standard output";
    // Another preset is stored first, so that a red x of 0.64 can only come from the profile read
    // next: Rec. 2020's red lies at x = 0.708. The tolerance of 1e-4 allows for the rounding of
    // the values in the profile and in the store.
    ASSERT_EQ(runCcsd({"set", "--preset", "rec2020"}).status, 0);
    const ProgramRun read = runCcsdReading(profile, {"set", "--from-icc", "-"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_NEAR(FlatJson(runCcsd({"show", "--json"}).out).number("primaries.red.x"), 0.64, 1e-4);
#endif
#ifndef _WIN32
    // What cannot be written to standard output is a failure, not a success.
    if (std::filesystem::exists("/dev/full")) {
        // The shell opens /dev/full as the program's standard output, and every write to that
        // device fails for want of space. The program's path is passed as $0, so it needs no
        // quoting inside the script.
        const ProgramRun full = huereg_test::runProgram(
            "/bin/sh", {"-c", "\"$0\" export --text > /dev/full", huereg_test::programBeside("ccsd")});
        EXPECT_EQ(full.status, 1);
        // rfind with position 0 can match only at the start, so this tests a prefix; the system's
        // own reason after it is left open.
        EXPECT_EQ(full.err.rfind("ccsd: cannot write standard output: ", 0), 0u) << full.err;
    }
#endif
}

// --from reads no more than a store file may hold (under 65536 bytes), whatever it names.
TEST_F(Ccsd, ReadsAFileOnlyUpToTheSizeOfAStoreFile) {
    huereg_test::ScratchDir dir;
    const std::string body = dir.nativeFile("body.txt"), under = dir.nativeFile("65535"), at = dir.nativeFile("65536");
    const std::string sparse = dir.nativeFile("sparse"), folder = dir.nativeFile("folder");
    const std::string missing = dir.nativeFile("missing");
    huereg_test::writeFile(body, kSrgbBody);
    // The two padded files stand on either side of the limit: 65535 bytes is the most that is
    // taken, 65536 the least that is refused. Their descriptor is the same, so only the size can
    // decide.
    huereg_test::writeFile(under, paddedTo(kSrgbBody, 65535));
    huereg_test::writeFile(at, paddedTo(kSrgbBody, 65536));
    huereg_test::writeFile(sparse, kSrgbBody);
    // Extends the file to 200 * 1048576 = 209715200 bytes, zeros after the body. The descriptor at
    // its start is complete, so the refusal must come from the size and not from the text.
    std::filesystem::resize_file(sparse, 200u << 20);
    std::filesystem::create_directory(folder);
    // The whole error line for a refused path, so that each case states only the path and the
    // reason.
    const auto refused = [](const std::string &path, const std::string &why) {
        return "ccsd: '" + path + "' " + why + " (CSD_ERR_IO, -10)\n";
    };
    const std::string tooLarge = "is too large for a descriptor (65536 bytes or more)";
    const std::string program = huereg_test::programBeside("ccsd");
    // Each case is a program, its arguments and the error expected. /dev/zero and the output of
    // yes never end, so a reader that waited for the end, or asked for a size first, would fail on
    // them. The pipe that carries the body shows the other side: an input without a known size is
    // still read when it is short enough.
    std::vector<BoundedRun> cases = {
        {program, {"export", "--text", "--from", under}, ""},
        {program, {"export", "--text", "--from", at}, refused(at, tooLarge)},
        {program, {"export", "--text", "--from", sparse}, refused(sparse, tooLarge)},
        {program, {"export", "--text", "--from", folder}, refused(folder, "is a directory")},
        {program, {"export", "--text", "--from", missing}, refused(missing, "does not exist")},
#ifndef _WIN32
        {program, {"export", "--text", "--from", "/dev/zero"}, refused("/dev/zero", tooLarge)},
        {"/bin/sh", {"-c", "cat \"$1\" | \"$0\" export --text --from /dev/stdin", program, body}, ""},
        {"/bin/sh", {"-c", "yes | \"$0\" export --text --from /dev/stdin", program}, refused("/dev/stdin", tooLarge)},
#endif
    };
#ifndef _WIN32
    // The <( ) form is a feature of bash and not of every sh, so the case is added only where bash
    // is installed.
    if (std::filesystem::exists("/bin/bash"))
        cases.push_back({"/bin/bash", {"-c", "\"$0\" export --text --from <(cat \"$1\")", program, body}, ""});
    const std::string unreadable = dir.nativeFile("unreadable");
    huereg_test::writeFile(unreadable, kSrgbBody);
    std::filesystem::permissions(unreadable, std::filesystem::perms::none);
    if (geteuid() != 0)  // root reads it all the same
        cases.push_back({program, {"export", "--text", "--from", unreadable},
                         "ccsd: no permission to read '" + unreadable + "' (CSD_ERR_IO, -10)\n"});
#endif
    expectBoundedRuns(cases, kSrgbBody);
}

// The cause the library leaves reaches the message; where it leaves none, the result code's
// text stands.
TEST_F(Ccsd, NamesTheCauseOfAFailure) {
    // Nothing has been stored yet in this test, so the missing store file is the cause to be
    // named.
    const ProgramRun show = runCcsd({"show"});
    EXPECT_EQ(show.status, 1);
    EXPECT_EQ(show.err, "ccsd: no current descriptor: the store file " + shownStoreFile() +
                            " does not exist (CSD_ERR_IO, -10)\n");

    // Tables of short numbers that the store writes out at full length: over 65535 bytes.
    huereg_test::ScratchDir dir;
    // The body has to be small enough to read and too large to store. Each ".5" with its separator
    // takes 3 characters, so the three tables of 3500 samples take 31500 in the file. Written with
    // four decimals, as "0.5000" and a separator, each takes 7, which makes 73500 and passes the
    // limit of 65536.
    std::string wide = "OneStage RGB\n3500 3500 3500\n0.950456 1.000000 1.089058\n0.0 0.0 0.0\n"
                       "0.412391 0.212639 0.019331\n0.357584 0.715169 0.119195\n0.180481 0.072192 0.950532\n";
    for (int channel = 0; channel < 3; ++channel) {
        for (int i = 0; i < 3500; ++i) wide += i == 0 ? ".5" : " .5";
        wide += "\n";
    }
    const std::string wideFile = dir.nativeFile("wide.txt"), junk = dir.nativeFile("junk.txt");
    huereg_test::writeFile(wideFile, wide);
    // The first line is a correct signature, but the second has "% author: " where the store's
    // creator line begins with "% creator: ".
    huereg_test::writeFile(junk, std::string("% Velmo-Current-Color-Space-Descriptor 0.006\n% author: Someone\n") + kSrgbBody);
    const ProgramRun tooLarge = runCcsd({"set", "--from", wideFile});
    EXPECT_EQ(tooLarge.status, 1);
    EXPECT_EQ(tooLarge.err, "ccsd: the descriptor of '" + wideFile + "' would make the store file " + shownStoreFile() +
                                " too large (65536 bytes or more, which no reader takes) (CSD_ERR_FAIL, -1)\n");
    // A status of 1 from show means that there is still no current descriptor, so the refused
    // update left no file behind.
    EXPECT_EQ(runCcsd({"show"}).status, 1) << "nothing was stored";

    const ProgramRun notADescriptor = runCcsd({"export", "--text", "--from", junk});
    EXPECT_EQ(notADescriptor.status, 1);
    EXPECT_EQ(notADescriptor.err.rfind("ccsd: '" + junk + "' is not a descriptor file", 0), 0u) << notADescriptor.err;

    // The causes the store leaves reach the user: a lock another update holds, and on the
    // host a store folder that others can write.
    const HANDLE held = CreateFileA(huereg_test::storePath(kUpdateLockName).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const ProgramRun locked = runCcsd({"set", "--preset", "srgb"});
    // Released as soon as the run is over, since the next set command would otherwise fail on the
    // lock and not on the folder's permissions.
    CloseHandle(held);
    const std::string lock = huereg_test::nativePath(huereg_test::storePath(kUpdateLockName));
    EXPECT_EQ(locked.status, 1);
    EXPECT_EQ(locked.err, "ccsd: another update held the update lock " + lock +
                              " for more than 2 seconds, so this one gave up (CSD_ERR_FAIL, -1)\n");
#ifndef _WIN32
    // Mode 0777 lets every user write the folder. The mode goes back to 0700 right after the run
    // and before the results are checked, so the steps below meet an ordinary folder again.
    ASSERT_EQ(chmod(windows.path().c_str(), 0777), 0);
    const ProgramRun untrusted = runCcsd({"set", "--preset", "srgb"});
    ASSERT_EQ(chmod(windows.path().c_str(), 0700), 0);
    EXPECT_EQ(untrusted.status, 1);
    EXPECT_NE(untrusted.err.find("can be written by users other than its owner"), std::string::npos)
        << untrusted.err;
    // A store folder set by a relative path is named by its setting.
    setenv("WINDIR", "relative/store", 1);
    const ProgramRun relative = runCcsd({"show"});
    // WINDIR goes back to the test's own folder, because the show command at the end inherits this
    // environment too.
    setenv("WINDIR", windows.path().c_str(), 1);
    EXPECT_EQ(relative.err, "ccsd: the store folder setting WINDIR=relative/store is not an absolute path (CSD_ERR_FAIL, -1)\n");
#endif
    EXPECT_EQ(runCcsd({"show"}).status, 1) << "nothing was stored";
}

#ifndef _WIN32
// Where the host layer finds no store folder, every command names the setting it refused, or
// says that none is set: the host layer tells which, and no command reads the settings itself.
TEST_F(Ccsd, NamesTheSettingThatGivesNoStoreFolder) {
    // The name has 309 characters, and the error must show all of them.
    const std::string longHome = "relative/" + std::string(300, 'h');  // longer than the first guess of room
    const auto notAbsolute = [](const std::string &setting) {
        return "ccsd: the store folder setting " + setting + " is not an absolute path (CSD_ERR_FAIL, -1)\n";
    };
    // The message lists the four settings that can give the folder; it is expected only when each
    // of them is unset, empty or absent.
    const std::string noneSet =
        "ccsd: the store folder cannot be found: none of HUEREG_STORE_DIR, WINDIR, XDG_DATA_HOME and HOME is set "
        "(CSD_ERR_FAIL, -1)\n";
    struct Case {
        std::vector<std::string> environment;  // what env(1) is given: unsettings first
        std::string err;
    };
    // The cases follow the order in which the settings are asked. A relative HUEREG_STORE_DIR is
    // refused even though WINDIR beside it is absolute, so a bad first choice does not fall
    // through to the next. XDG_DATA_HOME differs: a relative one is passed over. Cases that do not
    // mention HUEREG_STORE_DIR count on it not being set in the environment the tests run in.
    const Case cases[] = {
        {{"WINDIR=relative/store"}, notAbsolute("WINDIR=relative/store")},
        {{"HUEREG_STORE_DIR=relative/store", "WINDIR=/srv/store"}, notAbsolute("HUEREG_STORE_DIR=relative/store")},
        // A WINDIR in Windows form, as Wine sets it, is passed over for the default folder.
        {{"-u", "XDG_DATA_HOME", "WINDIR=C:\\windows", "HOME=relative/home"}, notAbsolute("HOME=relative/home")},
        // A relative XDG_DATA_HOME is passed over for HOME.
        {{"-u", "WINDIR", "XDG_DATA_HOME=relative/data", "HOME=relative/home"}, notAbsolute("HOME=relative/home")},
        {{"-u", "WINDIR", "-u", "XDG_DATA_HOME", "HOME=" + longHome}, notAbsolute("HOME=" + longHome)},
        {{"-u", "WINDIR", "-u", "XDG_DATA_HOME", "-u", "HOME"}, noneSet},
        {{"-u", "XDG_DATA_HOME", "WINDIR=", "HOME="}, noneSet},  // empty is not set
        {{"-u", "XDG_DATA_HOME", "HUEREG_STORE_DIR=", "WINDIR=", "HOME="}, noneSet},
    };
    // One command for each way of using the store: reading, updating, exporting and watching. The
    // watch has a timeout of one second, so that it ends even if it does not fail at once.
    const std::vector<std::vector<std::string>> commands = {
        {"show"}, {"set", "--preset", "srgb"}, {"export", "--text"}, {"watch", "--timeout", "1"}};
    for (const Case &c : cases) {
        for (const auto &command : commands) {
            // env takes its own options and settings first, then the program, then that program's
            // arguments, so the order of these three steps matters. The environment of the test
            // process stays as it is.
            std::vector<std::string> arguments = c.environment;
            arguments.push_back(huereg_test::programBeside("ccsd"));
            arguments.insert(arguments.end(), command.begin(), command.end());
            const ProgramRun run = huereg_test::runProgram("/usr/bin/env", arguments);
            SCOPED_TRACE(c.environment.back() + " " + command[0]);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, c.err);
        }
    }
}
#endif

// An option given twice is bad usage for every command, refused before anything runs,
// rather than one of them silently winning.
TEST_F(Ccsd, RefusesAnyOptionGivenTwice) {
    struct Case {
        std::vector<std::string> arguments;
        const char *err;
    };
    // Each case gives the full error text. "--count 1" and "--count=2" are two spellings of one
    // option and must count as a repetition, and for watch --json the two stand apart with another
    // option between them. Repeating --from under set adds "give one source", because there it
    // names the source of the descriptor.
    const Case cases[] = {
        {{"show", "--json", "--json"}, "ccsd: --json is given twice\nTry 'ccsd show --help'.\n"},
        // Bounded, so that a watch that is not refused ends on its own.
        {{"watch", "--count", "1", "--count=2", "--timeout", "0"}, "ccsd: --count is given twice\nTry 'ccsd watch --help'.\n"},
        {{"watch", "--json", "--timeout", "0", "--json"}, "ccsd: --json is given twice\nTry 'ccsd watch --help'.\n"},
        {{"watch", "--exec", "true", "--timeout", "0", "--exec", "false"}, "ccsd: --exec is given twice\nTry 'ccsd watch --help'.\n"},
        {{"export", "--text", "--text"}, "ccsd: --text is given twice\nTry 'ccsd export --help'.\n"},
        {{"plot", "--output", "-", "--output", "-"}, "ccsd: --output is given twice\nTry 'ccsd plot --help'.\n"},
        {{"set", "--preset", "srgb", "--creator", "a", "--creator", "b"}, "ccsd: --creator is given twice\nTry 'ccsd set --help'.\n"},
        {{"set", "--from", "a", "--from", "b"}, "ccsd: --from is given twice: give one source\nTry 'ccsd set --help'.\n"},
        // A word that is no option is told first, wherever it stands.
        {{"show", "--json", "--json", "--colour"}, "ccsd: unknown option '--colour'\nTry 'ccsd show --help'.\n"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = runCcsd(c.arguments);
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
        // Status 2 stands for a command line that is refused; 1 is what a command gives that was
        // understood and then failed.
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.out, "");
    }
    EXPECT_EQ(runCcsd({"show"}).status, 1) << "nothing was stored";
}

// A text that is no descriptor is refused with the file named and the one part that is
// wrong, whether it is the user's file, standard input or the current store file.
TEST_F(Ccsd, NamesTheFileAndThePartThatIsNoDescriptor) {
    // One bad body with the cause and the result code its message must name.
    struct Fault {
        const char *body;
        const char *cause;
        const char *code;
    };
    // The bodies fail at successive parts of the text: the first has no known kind, the second has
    // a known kind with a space that does not exist, and the third has both right but stops after
    // two numbers. Each part has its own result code.
    const Fault faults[] = {
        {"root:x:0:0:root:/root:/bin/sh\n", "it names no known kind (Cryptic, OneStage or TwoStage)", "CSD_ERR_FAIL, -1"},
        {"Cryptic Foo\n1 2\n", "its kind and space make no descriptor", "CSD_ERR_KIND, -4"},
        {"Cryptic RGBExp\n0.95 1.0\n", "a number of its body is malformed or missing", "CSD_ERR_IO, -10"},
    };
    huereg_test::ScratchDir dir;
    const std::string file = dir.nativeFile("body.txt");
    for (const Fault &f : faults) {
        SCOPED_TRACE(f.body);
        // The end of the message is the same for all three places the body can come from; only the
        // name in front of it changes.
        const std::string tail = std::string(" is not a descriptor file: ") + f.cause + " (" + f.code + ")\n";
        huereg_test::writeFile(file, f.body);
        EXPECT_EQ(runCcsd({"export", "--text", "--from", file}).err, "ccsd: '" + file + "'" + tail);
        EXPECT_EQ(runCcsdReading(file, {"set", "--from", "-"}).err, "ccsd: standard input" + tail);
        // The store file is written directly, past the checks of an update, and with a good
        // header, so that the body is the only thing wrong in it.
        huereg_test::writeFile(huereg_test::storePath("\\CColorSD"), storeFileText("c", "d", f.body));
        EXPECT_EQ(runCcsd({"show"}).err, "ccsd: the store file " + shownStoreFile() + tail);
    }
    const std::string header = " is not a descriptor file: it does not begin with the store's three header lines "
                               "(CSD_ERR_IO, -10)\n";
    // A text that begins with the store's signature must have the whole header: it is not taken as
    // a bare body, and the wrong second line is reported as a header fault.
    huereg_test::writeFile(file, std::string("% Velmo-Current-Color-Space-Descriptor 0.006\n% author: x\n") + kSrgbBody);
    EXPECT_EQ(runCcsd({"plot", "--output", dir.nativeFile("a.svg"), "--from", file}).err, "ccsd: '" + file + "'" + header);
    // A bare body is good input for --from but not for the current store file, which must begin
    // with the header lines.
    huereg_test::writeFile(huereg_test::storePath("\\CColorSD"), kSrgbBody);
    EXPECT_EQ(runCcsd({"export", "--dictionary"}).err, "ccsd: the store file " + shownStoreFile() + header);
    // An empty file has a cause of its own and gives CSD_ERR_FAIL, where a faulty header gives
    // CSD_ERR_IO.
    huereg_test::writeFile(file, "");
    EXPECT_EQ(runCcsd({"set", "--from", file}).err,
              "ccsd: '" + file + "' is not a descriptor file: it is empty (CSD_ERR_FAIL, -1)\n");
}

// The text of each cause the library leaves in the last error, with the places named.
TEST(CcsdFailureCauses, NameTheCauseAndThePlace) {
    using ccsd::FormatFault;
    using ccsd::LibraryCall;
    // By position, as the cases use them: the store folder, the descriptor file, the update lock,
    // the setting that was refused, the file whose descriptor is being stored, and the folder on
    // the way to the store that is at fault. A place that does not apply is empty. A descriptor
    // file of "-" is spoken of as standard input.
    const ccsd::CallPlaces store{"/srv/store", "/srv/store/CColorSD", "/srv/store/CCSDlock", "", "", ""};
    const ccsd::CallPlaces mine{"/srv/store", "mine.txt", "/srv/store/CCSDlock", "", "", ""};
    const ccsd::CallPlaces piped{"/srv/store", "-", "/srv/store/CCSDlock", "", "", ""};
    const ccsd::CallPlaces storingMine{"/srv/store", "/srv/store/CColorSD", "/srv/store/CCSDlock", "", "mine.txt", ""};
    const ccsd::CallPlaces unset{"", "", "", "", "", ""};
    const ccsd::CallPlaces relative{"", "", "", "WINDIR=store", "", ""};
    const ccsd::CallPlaces sharedOnTheWay{"/srv/shared/store", "/srv/shared/store/CColorSD",
                                          "/srv/shared/store/CCSDlock", "", "", "/srv/shared"};
    const char *const updateFallback = "the descriptor cannot be stored in the store folder /srv/store";
    // What the library left behind after a call, and the exact text that must be made of it.
    struct Case {
        LibraryCall call;
        int32_t code;
        DWORD lastError;
        ccsd::CallPlaces places;
        FormatFault fault;
        const char *text;
    };
    // Used where the fault plays no part, and also to show the plain text given when the faulty
    // part of a descriptor is not known.
    const FormatFault none = FormatFault::NotFound;
    // The same last error can need different words. With 448 the text names the folder on the way
    // when that place is filled, and the store folder otherwise; with 3 it says that the folder
    // does not exist when its path is known, and that none can be found when the places are empty.
    // With 11 the fault adds the part that is wrong. The last cases show that an error without a
    // text, or an unknown result code such as -99, still gives a general sentence.
    const Case cases[] = {
        {LibraryCall::Update, CSD_ERR_FAIL, 448, store, none,
         "the store folder /srv/store can be written by users other than its owner, or belongs to another user, "
         "so it is not used for updates"},
        {LibraryCall::Update, CSD_ERR_FAIL, 448, sharedOnTheWay, none,
         "/srv/shared, on the way to the store folder /srv/shared/store, belongs to another user or can be written "
         "by users other than its owner, so the store folder is not used for updates"},
        {LibraryCall::Update, CSD_ERR_FAIL, 33, store, none,
         "another update held the update lock /srv/store/CCSDlock for more than 2 seconds, so this one gave up"},
        {LibraryCall::Update, CSD_ERR_FAIL, 5, store, none, "no permission to write the store folder /srv/store or a file in it"},
        {LibraryCall::Update, CSD_ERR_FAIL, 223, storingMine, none,
         "the descriptor of 'mine.txt' would make the store file /srv/store/CColorSD too large (65536 bytes or more, "
         "which no reader takes)"},
        {LibraryCall::Update, CSD_ERR_FAIL, 3, store, none, "the store folder /srv/store does not exist"},
#ifdef _WIN32
        {LibraryCall::Update, CSD_ERR_FAIL, 3, unset, none, "the Windows directory cannot be had"},
#else
        {LibraryCall::Update, CSD_ERR_FAIL, 3, unset, none,
         "the store folder cannot be found: none of HUEREG_STORE_DIR, WINDIR, XDG_DATA_HOME and HOME is set"},
#endif
        {LibraryCall::ReadCurrent, CSD_ERR_FAIL, 161, relative, none,
         "the store folder setting WINDIR=store is not an absolute path"},
        {LibraryCall::ReadCurrent, CSD_ERR_IO, 2, store, none, "no current descriptor: the store file /srv/store/CColorSD does not exist"},
        {LibraryCall::ReadCurrent, CSD_ERR_IO, 11, store, FormatFault::Numbers,
         "the store file /srv/store/CColorSD is not a descriptor file: a number of its body is malformed or missing"},
        {LibraryCall::ReadCurrent, CSD_ERR_IO, 11, store, none, "the store file /srv/store/CColorSD is not a descriptor file"},
        {LibraryCall::ReadFile, CSD_ERR_FAIL, 11, mine, FormatFault::Kind,
         "'mine.txt' is not a descriptor file: it names no known kind (Cryptic, OneStage or TwoStage)"},
        {LibraryCall::ReadFile, CSD_ERR_IO, 11, piped, FormatFault::Header,
         "standard input is not a descriptor file: it does not begin with the store's three header lines"},
        // No cause, or none that the library leaves: what the result code says.
        {LibraryCall::Update, CSD_ERR_FAIL, 0, store, none, updateFallback},
        {LibraryCall::Update, CSD_ERR_FAIL, 183, store, none, updateFallback},
        {LibraryCall::ReadCurrent, CSD_ERR_IO, 0, store, none, "the store file /srv/store/CColorSD cannot be read as a descriptor"},
        {LibraryCall::ReadFile, CSD_ERR_IO, 0, mine, none, "'mine.txt' cannot be read as a descriptor"},
        {LibraryCall::ReadCurrent, -99, 0, store, none, "the descriptor in the store file /srv/store/CColorSD cannot be read"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ccsd::failureCause(c.call, c.code, c.lastError, c.places, c.fault), c.text) << c.lastError;

    // Every cause has a text of its own for each call, its places filled in.
    const DWORD libraryCauses[] = {2, 3, 4, 5, 6, 8, 11, 19, 29, 30, 32, 33, 87, 112, 158, 161, 206, 222, 223, 448, 1816};
    for (const LibraryCall call : {LibraryCall::ReadCurrent, LibraryCall::ReadFile, LibraryCall::Update}) {
        // A last error of 0 means that no cause was left, so this is the general text that every
        // listed cause has to differ from.
        const std::string fallback = ccsd::failureCause(call, CSD_ERR_FAIL, 0, store);
        std::set<std::string> texts;
        for (const DWORD cause : libraryCauses) {
            const std::string text = ccsd::failureCause(call, CSD_ERR_FAIL, cause, store);
            EXPECT_NE(text, fallback) << cause;
            // A brace in the finished text would be a placeholder that no place has filled.
            EXPECT_EQ(text.find_first_of("{}"), std::string::npos) << text;
            texts.insert(text);
        }
        // A set keeps equal texts once, so with 21 causes a size of 20 means that two of them read
        // the same for this call.
        EXPECT_EQ(texts.size(), std::size(libraryCauses)) << "two causes share a text";
    }
}

TEST_F(Ccsd, ReportsEveryErrorWithItsCauseAndStatus) {
    // One character more than the 255 a header text may have, so the shortest text that is too
    // long.
    const std::string tooLong(256, 'c');
    // The message is any part of the error output, which lets a case leave out paths and the hint
    // that may follow.
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char *message;
    };
    // Status 2 goes with a command line refused as it stands, 1 with a request that was understood
    // and failed. The chromaticities show the border: red at (0.9, 0.3) adds up to 1.2 and is no
    // chromaticity, so it gives 2, while a white at (0.7, 0.2) adds up to 0.9 and is one, but lies
    // outside the triangle and gives 1. The primaries (0.1, 0.1), (0.2, 0.2) and (0.3, 0.3) are
    // each valid and lie on the line y = x.
    const Case cases[] = {
        {{"show"}, 1, "ccsd: no current descriptor: the store file "},
        {{"export", "--text"}, 1, "(CSD_ERR_IO, -10)"},
        {{"export", "--text", "--from", "/no/such/file"}, 1, "ccsd: '/no/such/file' does not exist (CSD_ERR_IO, -10)\n"},
        {{}, 2, "ccsd: no command given\n"},
        {{"paint"}, 2, "ccsd: unknown command 'paint'\n"},
#ifdef _WIN32
        {{"relay", "extra"}, 2, "ccsd: unexpected argument 'extra'\n"},
#else
        {{"relay"}, 2, "ccsd: relay is a command of the Windows build: run 'wine ccsd.exe relay' inside the Wine prefix\n"},
#endif
        {{"--colour"}, 2, "ccsd: unknown option '--colour'\n"},
        {{"set", "--preset", "srgb", "--gamma", "x"}, 2, "--gamma: 'x' is not one or three numbers from 0.01 to 100"},
        {{"set", "--preset", "srgb", "--gamma", "-1"}, 2, "--gamma: '-1'"},
        {{"set", "--preset", "srgb", "--gamma", "0.001"}, 2, "--gamma: '0.001'"},  // stored as 0.00
        {{"set", "--primaries", "0.64,0.33"}, 2, "--primaries: '0.64,0.33' is not six numbers"},
        {{"set", "--preset", "cmyk"}, 2, "--preset: unknown preset 'cmyk'"},
        {{"set", "--preset", "srgb", "--sampled", "1"}, 2, "--sampled: '1' is not a whole number from 2 to 2048"},
        {{"set", "--preset", "srgb", "--creator", tooLong}, 2, "--creator: the text must be one line"},
        {{"set", "--preset", "srgb", "--description", "two\nlines"}, 2, "--description: the text must be one line"},
        // One source, no more and no less.
        {{"set"}, 2, "ccsd: nothing to set: give one of --preset, --primaries, --from, --from-icc and --from-x11\n"},
        {{"set", "--gamma", "1.8"}, 2, "ccsd: nothing to set"},
        {{"set", "--white", "0.3,0.3", "--creator", "me"}, 2, "ccsd: nothing to set"},
        {{"set", "--preset", "srgb", "--preset", "rec2020"}, 2, "ccsd: --preset is given twice: give one source\n"},
        {{"set", "--preset", "srgb", "--primaries", "0.64,0.33,0.3,0.6,0.15,0.06"}, 2,
         "ccsd: --preset cannot be combined with --primaries: give one source\n"},
        {{"set", "--from", "x", "--preset", "srgb"}, 2, "--from cannot be combined with --preset"},
        {{"set", "--primaries", "0.64,0.33,0.3,0.6,0.15,0.06", "--from-icc", "p.icc"}, 2,
         "--primaries cannot be combined with --from-icc"},
        {{"set", "--from", "x", "--white", "0.3,0.3"}, 2, "--from cannot be combined with --white"},
        {{"set", "--preset", "srgb", "--gamma", "2", "--gamma", "2.2"}, 2, "ccsd: --gamma is given twice\n"},
        {{"export", "--text", "--from", "a", "--from", "b"}, 2, "ccsd: --from is given twice\n"},
        // The words of the command line.
        {{"set", "--colour"}, 2, "unknown option '--colour'"},
        {{"set", "--preset"}, 2, "option '--preset' needs a value"},
        {{"show", "extra"}, 2, "unexpected argument 'extra'"},
        {{"show", "-x"}, 2, "ccsd: unknown option '-x'\n"},
        {{"show", "-"}, 2, "ccsd: unexpected argument '-'\n"},
        {{"set", "--", "--preset", "srgb"}, 2, "ccsd: unexpected argument '--preset'\n"},
        {{"set", "--preset", "srgb", "--", "--help"}, 2, "ccsd: unexpected argument '--help'\n"},
        {{"export"}, 2, "give one of --text and --dictionary"},
        {{"export", "--icc", "p.icc", "--icc-version", "3"}, 2, "ccsd: --icc-version: '3' is not 2 or 4\n"},
        {{"export", "--icc", "p.icc", "--icc-version", "4.0"}, 2, "--icc-version: '4.0' is not 2 or 4"},
        {{"export", "--text", "--icc-version", "2"}, 2, "ccsd: --icc-version goes with --icc\n"},
        {{"watch", "--count", "0"}, 2, "--count: '0'"},
        {{"watch", "--timeout", "soon"}, 2, "--timeout: 'soon'"},
        // Chromaticities are tested, with the option named, before anything is built.
        {{"set", "--primaries", "0.9,0.3,0.3,0.6,0.15,0.06"}, 2,
         "ccsd: --primaries: the red primary (0.9, 0.3) is no chromaticity: x and y must be at least 0 and add up "
         "to at most 1\n"},
        {{"set", "--preset", "srgb", "--white", "0.5,-0.1"}, 2, "ccsd: --white: the white (0.5, -0.1) is no chromaticity"},
        {{"set", "--primaries", "0.64,0.33,0.3,0.6,0.15,0.06", "--white", "0.7,0.2"}, 1,
         "ccsd: --white: the white (0.7, 0.2) lies outside the primaries' triangle, which gives a primary a negative "
         "luminance (CSD_ERR_VALUE, -37)\n"},
        {{"set", "--primaries", "0.64,0.33,0.3,0.6,0.15,0"}, 1,
         "ccsd: --primaries: the blue primary (0.15, 0) has y = 0, which gives no matrix (CSD_ERR_VALUE, -37)\n"},
        {{"set", "--primaries", "0.1,0.1,0.2,0.2,0.3,0.3"}, 1,
         "ccsd: --primaries: the three primaries lie on one line, or too nearly, which gives no matrix "
         "(CSD_ERR_VALUE, -37)\n"},
    };
    for (const Case &c : cases) {
        const ProgramRun run = runCcsd(c.arguments);
        std::string what;
        // The arguments joined into one line name the failing case in the test's output.
        for (const std::string &a : c.arguments) what += a + " ";
        EXPECT_EQ(run.status, c.status) << what << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << what << "\n" << run.err;
        // An error must leave standard output empty, so that a script reading it never takes a
        // message for a result.
        EXPECT_EQ(run.out, "") << what;
    }
    // Many of the refused command lines hold a valid preset beside the faulty option; if one of
    // them had stored it before the refusal, show would succeed here.
    EXPECT_EQ(runCcsd({"show"}).status, 1) << "nothing was stored by the refused commands";
}

TEST_F(Ccsd, HelpsAndTellsItsVersion) {
    // Help is asked for alone, after each command and after other options. With "set --preset srgb
    // -h" the command line would be complete without the -h, and the help must still be printed
    // with status 0.
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--help"}, {"-h"}, {"set", "--help"}, {"set", "--preset", "srgb", "-h"},
          {"show", "--help"}, {"export", "--help"}, {"plot", "--help"}, {"watch", "--help"}}) {
        const ProgramRun run = runCcsd(arguments);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.rfind("Usage: ccsd", 0), 0u) << run.out;
    }
    const ProgramRun version = runCcsd({"--version"});
    EXPECT_EQ(version.status, 0);
    // Only the program's name at the start is tested, so a new version number needs no change
    // here.
    EXPECT_EQ(version.out.rfind("ccsd ", 0), 0u);
}

}  // namespace
