// The layout of --help that our command-line programs share (vellox-cli, vellox-directory).
//
// The manual pages are made from this output when the programs are built (help2man reads it),
// so the help is laid out the way that tool understands, and a terminal user reads the same text
// as the manual:
//
//   Usage: vellox-cli search NAME [OPTIONS]          one line per command, the others "  or:"
//     or:  vellox-cli collect NAME -o FILE [OPTIONS]
//   Fetch one page and ...                           the description's first line: the summary
//                                                    further paragraphs of the description
//   Commands:                                        for a program with commands: summaries
//     search                  ...
//   Options:                                         positionals first, then options
//     NAME                    ...
//     -o, --output FILE       ...
//   Fault injection:                                 further option groups, by group name
//   Command collect:                                 in the program's help, every command's
//     The run starts ...                             further paragraphs and its options
//     -o, --output FILE       ...
//   Exit status: / Examples:                         the footer (a command shows its program's)
//
// Every tagged line ("  TAG  text") starts its text at one column and wraps to it, below 80
// columns; a Chinese character counts two columns. Lines of the footer that start with "  $ "
// are examples and are never wrapped.
#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <string_view>

namespace vellox::cmdline {

// Lines of the help stay shorter than this many columns.
inline constexpr int kHelpWidth = 80;
// The column where the text of an option (or of any tagged line) starts.
inline constexpr int kHelpTextColumn = 26;

class HelpLayout final : public CLI::FormatterBase {
 public:
  std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
};

// Gives `app` this layout and its -h, --help flag. Commands added to `app` afterwards inherit
// both.
void useHelpLayout(CLI::App& app);

// Columns that `text` (UTF-8) takes on a terminal: two for a wide (CJK) character, one for any
// other character.
int displayWidth(std::string_view text);

// Lays out a block of help text: a line "  TAG  text" (two blanks before the tag, two or more
// after it) becomes the tag with its text at kHelpTextColumn, wrapped there; an example line
// ("  $ ...") and a heading ("Examples:") are kept as they are; any other line is a paragraph,
// wrapped at the left margin. Blank lines are kept.
std::string layOutBlock(std::string_view block);

}  // namespace vellox::cmdline
