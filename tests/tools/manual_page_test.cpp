// The manual page corvane-render.1 and the program's --help name the same options: an option
// added to one and not the other fails here.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "scratch_folder.h"
#include "tool_runner.h"

namespace corvane::tool {
namespace {

using testing::ScratchFolder;

bool lowerOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Every --option named in `text`: two hyphens, a lower-case letter, then letters, digits and
// single hyphens between them.
std::set<std::string> optionsIn(std::string const& text) {
    std::set<std::string> options;
    for (std::size_t at = text.find("--"); at != std::string::npos; at = text.find("--", at + 2)) {
        std::size_t end = at + 2;
        if (end >= text.size() || text[end] < 'a' || text[end] > 'z') continue;
        while (end < text.size() &&
               (lowerOrDigit(text[end]) ||
                (text[end] == '-' && end + 1 < text.size() && lowerOrDigit(text[end + 1]))))
            ++end;
        options.insert(text.substr(at, end - at));
    }
    return options;
}

// The page as it reads: roff's escaped hyphens (\-) as hyphens, its font changes (\fB, \fI,
// \fR, \fP) left out.
std::string pageText(std::string const& roff) {
    std::string text;
    for (std::size_t i = 0; i < roff.size(); ++i) {
        if (roff[i] == '\\' && i + 1 < roff.size() && roff[i + 1] == '-') {
            text += '-';
            ++i;
        } else if (roff[i] == '\\' && i + 2 < roff.size() && roff[i + 1] == 'f' &&
                   std::string("BIRP").find(roff[i + 2]) != std::string::npos) {
            i += 2;
        } else {
            text += roff[i];
        }
    }
    return text;
}

std::string joined(std::set<std::string> const& names) {
    std::string all;
    for (std::string const& name : names)
        all += name + " ";
    return all;
}

TEST(ManualPageTest, NamesEveryOptionOfTheHelpAndNoOther) {
    ScratchFolder folder;
    testing::ToolResult const help =
        testing::runProgram(CORVANE_RENDER_PATH, {"--help"}, folder.path().string());
    ASSERT_EQ(help.exitCode, 0) << help.err;
    std::string const roff = testing::slurp(CORVANE_MANUAL_PAGE);
    ASSERT_FALSE(roff.empty()) << CORVANE_MANUAL_PAGE;

    std::set<std::string> const inHelp = optionsIn(help.out);
    std::set<std::string> const inPage = optionsIn(pageText(roff));
    // The help names some thirty options; far fewer means the reading above went wrong.
    EXPECT_GE(inHelp.size(), 25u) << joined(inHelp);
    std::set<std::string> onlyHelp;
    std::set<std::string> onlyPage;
    for (std::string const& name : inHelp)
        if (!inPage.count(name)) onlyHelp.insert(name);
    for (std::string const& name : inPage)
        if (!inHelp.count(name)) onlyPage.insert(name);
    EXPECT_TRUE(onlyHelp.empty()) << "in --help, not in the manual page: " << joined(onlyHelp);
    EXPECT_TRUE(onlyPage.empty()) << "in the manual page, not in --help: " << joined(onlyPage);
}

// The page is read as roff: a hyphen left unescaped in an option would print as a typographic
// hyphen and could not be searched for or pasted.
TEST(ManualPageTest, WritesTheHyphensOfOptionsAsRoffMinusSigns) {
    std::string const roff = testing::slurp(CORVANE_MANUAL_PAGE);
    ASSERT_FALSE(roff.empty()) << CORVANE_MANUAL_PAGE;
    EXPECT_TRUE(optionsIn(roff).empty()) << joined(optionsIn(roff));
}

TEST(ManualPageTest, CarriesTheProgramsVersion) {
    ScratchFolder folder;
    testing::ToolResult const version =
        testing::runProgram(CORVANE_RENDER_PATH, {"--version"}, folder.path().string());
    ASSERT_EQ(version.exitCode, 0) << version.err;
    std::string const roff = testing::slurp(CORVANE_MANUAL_PAGE);
    std::string const header = roff.substr(0, roff.find('\n'));
    std::string const named = version.out.substr(0, version.out.find('\n'));
    EXPECT_EQ(header.rfind(".TH CORVANE-RENDER 1 ", 0), 0u) << header;
    EXPECT_NE(header.find("\"" + named + "\""), std::string::npos) << header << " / " << named;
}

} // namespace
} // namespace corvane::tool
