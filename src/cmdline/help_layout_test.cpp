/*
 * Tests that useHelpLayout reshapes a CLI::App's help text. Each command gets a usage line listing
 * its required arguments, and every command's options appear in the program help. Text is aligned
 * at kHelpTextColumn and kept narrower than kHelpWidth. The program's footer shows in a command's
 * help, with example lines left whole. The tests also check that displayWidth counts wide
 * characters as two columns. Each test builds a fresh Program, which applies the layout before
 * adding its commands.
 */
#include "cmdline/help_layout.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vellox::cmdline {
namespace {

// Splits at '\n' with std::getline, so the breaks are dropped and a trailing break adds no empty
// line: "a\nb\n" gives {"a", "b"}.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A program with two commands, shaped like vellox-cli.
struct Program {
  // The second paragraph and the footer lines are long enough to need wrapping, and the Chinese
  // text puts double-width characters into the width checks.
  CLI::App app{"Do things with listings.\n\nA second paragraph that is long enough to need more than "
               "one line of the terminal, so that it has to be wrapped somewhere.",
               "prog"};
  // These fields are only the targets the options write to; no test parses arguments, so sharing
  // `name` and `host` between options does no harm.
  std::string name, output, host;
  bool show = true;
  CLI::App* search = nullptr;
  CLI::App* collect = nullptr;

  Program() {
    useHelpLayout(app);
    search = app.add_subcommand("search", "Fetch one page.");
    search->add_option("NAME", name, "the search name")->required();
    search->add_option("--host", host, "where the service is")->option_text("HOST:PORT");
    collect = app.add_subcommand("collect", "Run a whole search.\n\nWrites 五金 listings too.");
    collect->add_option("NAME", name, "the search name")->required();
    collect->add_option("-o,--output", output, "the CSV file to write")->option_text("FILE")->required();
    collect->add_flag("--show-name,!--no-show-name", show, "prefix each value with its title");
    collect->add_option("--a-very-long-option-name", host, "text that goes below its tag")
        ->option_text("VALUE");
    app.footer("Exit status:\n  0  done\n  2  a wrong argument, or an unknown region or column of the "
               "table, or a blank search name that leaves nothing to collect\n\nExamples:\n"
               "  $ prog collect 五金 --province 云南省 --city 昆明市 -o a-file-name-long-enough-to-pass-the-width.csv\n");
  }
};

// The first command's usage line starts with "Usage:" and each later one with "  or:". Each lists
// the required positional and options before [OPTIONS]. A command's own help starts with just its
// own usage line.
TEST(HelpLayout, UsageHasOneLinePerCommandWithItsRequiredArguments) {
  Program p;
  const auto lines = linesOf(p.app.help());
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Usage: prog search NAME [OPTIONS]");
  EXPECT_EQ(lines[1], "  or:  prog collect NAME -o FILE [OPTIONS]");
  // Only the description's first paragraph follows the usage lines; the rest of the text is
  // checked elsewhere.
  EXPECT_EQ(lines[2], "Do things with listings.");
  EXPECT_EQ(linesOf(p.collect->help())[0], "Usage: prog collect NAME -o FILE [OPTIONS]");
  EXPECT_EQ(linesOf(p.collect->help())[1], "Run a whole search.");
}

TEST(HelpLayout, ProgramHelpListsEveryCommandsOptions) {
  Program p;
  const std::string help = p.app.help();
  EXPECT_NE(help.find("\nCommands:\n  search                  Fetch one page.\n"
                      "  collect                 Run a whole search.\n"),
            std::string::npos)
      << help;
  // Each command gets a "Command <name>:" section, with its arguments and options padded so their
  // descriptions line up with the command list above.
  EXPECT_NE(help.find("\nCommand search:\n  NAME                    the search name\n"
                      "  --host HOST:PORT        where the service is\n"),
            std::string::npos)
      << help;
  // Description paragraphs after the first appear indented under the command's heading, before its
  // arguments.
  EXPECT_NE(help.find("\nCommand collect:\n  Writes 五金 listings too.\n\n  NAME "), std::string::npos)
      << help;
  EXPECT_NE(help.find("  -o, --output FILE       the CSV file to write\n"), std::string::npos) << help;
  // This tag with its negation is too wide for the column, so its line ends after the tag and its
  // text goes below.
  EXPECT_NE(help.find("  --show-name, --no-show-name\n"), std::string::npos) << help;
  // The help flag is described once, under the program's own options.
  EXPECT_NE(help.find("\nOptions:\n  -h, --help              print this help and exit\n"), std::string::npos);
  // find and rfind agree only when "--help" occurs exactly once, so no command section repeats the
  // help flag.
  EXPECT_EQ(help.find("--help"), help.rfind("--help"));
}

TEST(HelpLayout, TextStartsAndWrapsAtOneColumnBelowTheWidth) {
  Program p;
  for (const std::string& help : {p.app.help(), p.collect->help()}) {
    bool inTaggedText = false;
    for (const std::string& line : linesOf(help)) {
      SCOPED_TRACE(line);
      // Example lines are exempt from the width limit because they are kept whole rather than
      // wrapped.
      const bool example = line.starts_with("  $ ");
      if (!example) {
        EXPECT_LT(displayWidth(line), kHelpWidth);
      }
      // A line indented past the tags carries on the text of the tag above it, at the column.
      if (line.size() > kHelpTextColumn && line.starts_with("   ")) {
        EXPECT_TRUE(inTaggedText);
        EXPECT_EQ(line.find_first_not_of(' '), static_cast<std::size_t>(kHelpTextColumn));
      }
      // Remembers whether this line could carry a tag (two-space indent, not an example), for the
      // check on the next line.
      inTaggedText = line.starts_with("  ") && !example;
    }
  }
  // A tag wider than the column puts its text on the next line, starting at the column.
  EXPECT_NE(p.collect->help().find("  --a-very-long-option-name VALUE\n"
                                   "                          text that goes below its tag\n"),
            std::string::npos);
}

TEST(HelpLayout, ACommandShowsItsProgramsFooterAndKeepsExamplesWhole) {
  Program p;
  const std::string help = p.search->help();
  // The search command's help carries the program's footer, with the exit-status table re-laid so
  // its text starts at the column.
  EXPECT_NE(help.find("\nExit status:\n  0                       done\n"), std::string::npos) << help;
  EXPECT_NE(help.find("\n  $ prog collect 五金 --province 云南省 --city 昆明市 -o "
                      "a-file-name-long-enough-to-pass-the-width.csv\n"),
            std::string::npos)
      << help;
}

TEST(HelpLayout, DisplayWidthCountsWideCharactersTwice) {
  struct Case {
    const char* text;
    int width;
  };
  // Width is counted per character, not per byte: the two-byte "é" counts 1, while the fullwidth
  // parenthesis and the four-byte sequence count 2 each.
  const Case cases[] = {
      {"", 0}, {"abc", 3}, {"五金", 4}, {"a五b", 4}, {"é", 1}, {"（", 2}, {"\xF0\xA0\x80\x80", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(displayWidth(c.text), c.width);
  }
}

}  // namespace
}  // namespace vellox::cmdline
