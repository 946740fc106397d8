// ccsd's manual page and bash completion against what `ccsd --help` and `ccsd COMMAND --help`
// print: every command and option has its entry in the manual, under its own command, and the
// manual names no option that help does not; the completion offers the same commands and
// options, preset names after --preset and file names after options that take a file.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/test_support.h"

namespace {

using Words = std::set<std::string>;

// "ccsd --help" for the tool, "ccsd COMMAND --help" for a command.
std::string helpCall(const std::string &command) { return "ccsd " + (command.empty() ? "" : command + " ") + "--help"; }

std::string help(const std::string &command) {
    std::vector<std::string> arguments;
    if (!command.empty()) arguments.push_back(command);
    arguments.push_back("--help");
    const huereg_test::ProgramRun run = huereg_test::runProgram(huereg_test::programBeside("ccsd"), arguments);
    EXPECT_EQ(run.status, 0) << helpCall(command) << ": " << run.err;
    return run.out;
}

// The options a text names: --long, -s and a bare --, each standing as a word of its own.
Words optionsIn(const std::string &text) {
    static const std::regex option(R"((^|[\s\[(|,])(--?[A-Za-z][A-Za-z0-9-]*|--)(?=$|[\s\]),|=.:;]))");
    Words found;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it) found.insert((*it)[2]);
    return found;
}

Words longOptionsIn(const std::string &text) {
    Words found;
    for (const std::string &word : optionsIn(text))
        if (word.size() > 2 && word.rfind("--", 0) == 0) found.insert(word);
    return found;
}

// The commands the tool's help lists under "Commands:", one a line.
std::vector<std::string> commandsIn(const std::string &toolHelp) {
    std::vector<std::string> commands;
    const size_t heading = toolHelp.find("Commands:\n");
    if (heading == std::string::npos) return commands;
    std::istringstream lines(toolHelp.substr(heading + 10));
    static const std::regex entry(R"(^  ([a-z][a-z-]*)  .*)");
    std::smatch match;
    for (std::string line; std::getline(lines, line) && !line.empty();)
        if (std::regex_match(line, match, entry)) commands.push_back(match[1]);
    return commands;
}

std::string missingFrom(const Words &wanted, const Words &present) {
    std::string missing;
    for (const std::string &word : wanted)
        if (present.count(word) == 0) missing += " " + word;
    return missing;
}

// The manual's plain text by part: "SECTION" or "SECTION/subsection", without roff's markup.
std::map<std::string, std::string> manualParts() {
    std::map<std::string, std::string> parts;
    std::istringstream lines(huereg_test::fileContents(HUEREG_CCSD_MANUAL));
    std::string section, part;
    static const std::regex markup(R"(\\f[BIRP]|\\\(..|\\&|")");
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(".\\\"", 0) == 0) continue;  // a comment
        std::string plain = std::regex_replace(line, std::regex(R"(\\-)"), "-");
        plain = std::regex_replace(plain, markup, "");
        if (line.rfind(".SH ", 0) == 0) {
            section = part = plain.substr(4);
            continue;
        }
        if (line.rfind(".SS ", 0) == 0) {
            part = section + "/" + plain.substr(4);
            parts[part];
            continue;
        }
        if (plain.rfind('.', 0) == 0) plain.erase(0, std::min(plain.find(' '), plain.size()));  // the macro's name
        parts[part] += plain + "\n";
    }
    return parts;
}

// The manual's part for one command, or for the tool's own options.
std::string partFor(const std::string &command) { return command.empty() ? "OPTIONS" : "COMMANDS/" + command; }

std::vector<std::string> commandsAndTool() {
    std::vector<std::string> all{""};
    for (const std::string &command : commandsIn(help(""))) all.push_back(command);
    return all;
}

TEST(CcsdManual, HasAPartForEachCommandThatHelpListsAndNoOther) {
    const std::vector<std::string> listed = commandsIn(help(""));
    ASSERT_FALSE(listed.empty());
    Words documented;
    for (const auto &[name, text] : manualParts())
        if (name.rfind("COMMANDS/", 0) == 0) documented.insert(name.substr(9));
    EXPECT_EQ(documented, Words(listed.begin(), listed.end()));
}

TEST(CcsdManual, NamesEveryOptionThatHelpPrintsInItsCommandsPart) {
    const std::map<std::string, std::string> parts = manualParts();
    for (const std::string &command : commandsAndTool()) {
        const Words printed = optionsIn(help(command));
        EXPECT_FALSE(printed.empty()) << helpCall(command);
        const auto part = parts.find(partFor(command));
        ASSERT_NE(part, parts.end()) << partFor(command);
        EXPECT_EQ(missingFrom(printed, optionsIn(part->second)), "")
            << "the manual's " << part->first << " lacks what " << helpCall(command) << " prints";
    }
}

TEST(CcsdManual, NamesNoOptionThatHelpDoesNotPrint) {
    std::map<std::string, std::string> parts = manualParts();
    Words known;
    for (const std::string &command : commandsAndTool()) {
        const Words printed = optionsIn(help(command));
        known.insert(printed.begin(), printed.end());
        EXPECT_EQ(missingFrom(optionsIn(parts[partFor(command)]), printed), "")
            << "the manual's " << partFor(command) << " names options that " << helpCall(command)
            << " does not print";
        parts.erase(partFor(command));
    }
    for (const auto &[name, text] : parts)  // the synopsis, the examples and the rest
        EXPECT_EQ(missingFrom(optionsIn(text), known), "") << "the manual's " << name;
}

#ifdef HUEREG_GROFF
TEST(CcsdManual, FormatsWithoutWarnings) {
    const huereg_test::ProgramRun run =
        huereg_test::runProgram(HUEREG_GROFF, {"-man", "-Tutf8", "-ww", "-z", HUEREG_CCSD_MANUAL});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
}
#endif

#ifdef HUEREG_BASH
// What the completion offers for the words typed so far, the last one being completed.
Words completions(const std::vector<std::string> &typed) {
    std::vector<std::string> arguments{"--norc", "--noprofile", "-c",
                                       "source \"$1\" && shift && COMP_WORDS=(\"$@\") && "
                                       "COMP_CWORD=$(($# - 1)) && { _ccsd; printf '%s\\n' \"${COMPREPLY[@]}\"; }",
                                       "bash", HUEREG_CCSD_COMPLETION, "ccsd"};
    arguments.insert(arguments.end(), typed.begin(), typed.end());
    const huereg_test::ProgramRun run = huereg_test::runProgram(HUEREG_BASH, arguments);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    Words words;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) words.insert(line);
    return words;
}

TEST(CcsdCompletion, OffersTheCommandsAndEachCommandsOptionsAsHelpPrintsThem) {
    const std::vector<std::string> commands = commandsIn(help(""));
    Words first(commands.begin(), commands.end());
    const Words toolOptions = longOptionsIn(help(""));
    first.insert(toolOptions.begin(), toolOptions.end());
    EXPECT_EQ(completions({""}), first);

    for (const std::string &command : commands) {
        Words options = longOptionsIn(help(command));
        options.insert("--help");
        EXPECT_EQ(completions({command, "--"}), options) << command;
    }
}

TEST(CcsdCompletion, CompletesValuesAfterTheirOptions) {
    huereg_test::ScratchDir dir;
    huereg_test::writeFile(dir.nativeFile("profile.icc"), "");
    huereg_test::writeFile(dir.nativeFile("plot.svg"), "");
    const std::string folder = dir.nativeFile("");
    struct Case {
        std::vector<std::string> typed;
        Words offered;
    };
    const Case cases[] = {
        {{"se"}, {"set"}},
        {{"set", "--preset", "d"}, {"display-p3"}},
        {{"set", "--preset", "rec"}, {"rec2020", "rec709"}},
        {{"export", "--icc", folder + "pro"}, {folder + "profile.icc"}},
        {{"set", "--from-icc", folder + "p"}, {folder + "plot.svg", folder + "profile.icc"}},
        {{"set", "--gamma", ""}, {}},  // a value of the user's own
        {{"show", "--j"}, {"--json"}},
        {{"show", "srgb"}, {}},  // only options follow a command
    };
    for (const Case &c : cases) {
        std::string typed;
        for (const std::string &word : c.typed) typed += " " + word;
        EXPECT_EQ(completions(c.typed), c.offered) << "ccsd" << typed;
    }
}
#endif

}  // namespace
