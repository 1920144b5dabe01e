#include "cmdline/help_layout.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace vellox::cmdline {
namespace {

constexpr int kTagIndent = 2;

bool isWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

std::vector<std::string_view> splitWords(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find_first_not_of(' ', pos);
    if (start == std::string_view::npos) break;
    const std::size_t end = std::min(text.find(' ', start), text.size());
    words.push_back(text.substr(start, end - start));
    pos = end;
  }
  return words;
}

// Appends `text` wrapped so that every line ends before kHelpWidth; the first line continues
// `out` whose last line is `column` wide already, the others start at `column`. A word wider
// than the room is put on a line of its own rather than cut.
void appendWrapped(std::string& out, std::string_view text, int column) {
  int used = column;
  bool lineEmpty = true;
  for (const std::string_view word : splitWords(text)) {
    const int width = displayWidth(word);
    if (!lineEmpty && used + 1 + width >= kHelpWidth) {
      out += '\n';
      out.append(static_cast<std::size_t>(column), ' ');
      used = column;
      lineEmpty = true;
    }
    if (!lineEmpty) {
      out += ' ';
      ++used;
    }
    out += word;
    used += width;
    lineEmpty = false;
  }
  out += '\n';
}

// "  TAG" and its text from kHelpTextColumn; a tag too wide for that puts the text on the next
// line, where help2man still reads it as the tag's text.
void appendTagged(std::string& out, std::string_view tag, std::string_view text) {
  out.append(kTagIndent, ' ');
  out += tag;
  const int used = kTagIndent + displayWidth(tag);
  if (text.empty()) {
    out += '\n';
    return;
  }
  if (used + 2 <= kHelpTextColumn) {
    out.append(static_cast<std::size_t>(kHelpTextColumn - used), ' ');
  } else {
    out += '\n';
    out.append(kHelpTextColumn, ' ');
  }
  appendWrapped(out, text, kHelpTextColumn);
}

// A flag expects no value however its type reads one (a flag stores into a bool as any option).
bool takesValue(const CLI::Option& option) { return option.get_items_expected_max() != 0; }

std::string optionTag(const CLI::Option& option) {
  if (option.get_positional() && !option.nonpositional()) return option.get_name(true, false);
  std::string tag;
  for (const std::string& name : option.get_snames()) tag += (tag.empty() ? "-" : ", -") + name;
  for (const std::string& name : option.get_lnames()) tag += (tag.empty() ? "--" : ", --") + name;
  if (takesValue(option)) {
    tag += ' ';
    tag += option.get_option_text().empty() ? option.get_type_name() : option.get_option_text();
  }
  return tag;
}

// How the option reads in a usage line: its first name and its value.
std::string usageWord(const CLI::Option& option) {
  std::string word = option.get_snames().empty() ? "--" + option.get_lnames().front()
                                                 : "-" + option.get_snames().front();
  if (takesValue(option)) {
    word += ' ';
    word += option.get_option_text().empty() ? option.get_type_name() : option.get_option_text();
  }
  return word;
}

std::vector<const CLI::App*> commandsOf(const CLI::App* app) {
  return app->get_subcommands([](const CLI::App* sub) { return !sub->get_name().empty(); });
}

std::string commandPath(const CLI::App* app) {
  std::string path = app->get_name();
  for (const CLI::App* parent = app->get_parent(); parent != nullptr; parent = parent->get_parent()) {
    path = parent->get_name() + " " + path;
  }
  return path;
}

std::string usageOf(const CLI::App* app) {
  std::string usage = commandPath(app);
  bool optional = false;
  for (const CLI::Option* option : app->get_options()) {
    if (option->get_group().empty()) continue;
    if (option->get_positional() && !option->nonpositional()) {
      const std::string name = option->get_name(true, false);
      usage += ' ' + (option->get_required() ? name : "[" + name + "]");
    } else if (option->get_required()) {
      usage += ' ' + usageWord(*option);
    } else if (option != app->get_help_ptr()) {
      optional = true;
    }
  }
  return optional ? usage + " [OPTIONS]" : usage;
}

// The first line of a description, and the paragraphs after it.
std::pair<std::string_view, std::string_view> splitDescription(std::string_view description) {
  const std::size_t end = description.find('\n');
  if (end == std::string_view::npos) return {description, {}};
  std::string_view rest = description.substr(end + 1);
  while (!rest.empty() && rest.front() == '\n') rest.remove_prefix(1);
  return {description.substr(0, end), rest};
}

// Every line of `text` that holds something, two blanks further in.
std::string indented(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = std::min(text.find('\n', pos), text.size());
    if (end > pos) out += "  ";
    out += text.substr(pos, end - pos);
    out += '\n';
    pos = end + 1;
  }
  return out;
}

// The options of `app` in group `group`, positionals first. The help flag is left out when
// `withHelp` is false (a command listed inside its program's help).
void appendGroup(std::string& out, const CLI::App* app, const std::string& group, bool withHelp) {
  for (const bool positionals : {true, false}) {
    for (const CLI::Option* option : app->get_options()) {
      if (option->get_group() != group) continue;
      if ((option->get_positional() && !option->nonpositional()) != positionals) continue;
      if (!withHelp && option == app->get_help_ptr()) continue;
      appendTagged(out, optionTag(*option), option->get_description());
    }
  }
}

std::vector<std::string> groupsOf(const CLI::App* app) {
  std::vector<std::string> groups;
  for (const std::string& group : app->get_groups()) {
    if (!group.empty()) groups.push_back(group);
  }
  return groups;
}

}  // namespace

int displayWidth(std::string_view text) {
  int width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t c = length == 1 ? lead : lead & (0x3F >> (length - 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    width += isWide(c) ? 2 : 1;
    i += length;
  }
  return width;
}

std::string layOutBlock(std::string_view block) {
  std::string out;
  std::size_t pos = 0;
  while (pos < block.size()) {
    const std::size_t end = std::min(block.find('\n', pos), block.size());
    const std::string_view line = block.substr(pos, end - pos);
    pos = end + 1;
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos) {
      out += '\n';
      continue;
    }
    const std::string_view content = line.substr(indent);
    const std::size_t gap = content.find("  ");
    if (indent == kTagIndent && content.starts_with("$ ")) {
      out += line;
      out += '\n';
    } else if (indent == kTagIndent && gap != std::string_view::npos) {
      const std::size_t text = content.find_first_not_of(' ', gap);
      appendTagged(out, content.substr(0, gap), content.substr(text));
    } else if (indent == 0 && content.ends_with(':')) {
      out += line;
      out += '\n';
    } else {
      out.append(indent, ' ');
      appendWrapped(out, content, static_cast<int>(indent));
    }
  }
  return out;
}

std::string HelpLayout::make_help(const CLI::App* app, std::string /*name*/,
                                  CLI::AppFormatMode /*mode*/) const {
  std::string out;
  const std::vector<const CLI::App*> commands = commandsOf(app);

  // Usage: one line per command of a program with commands.
  if (commands.empty()) {
    out += "Usage: " + usageOf(app) + "\n";
  } else {
    for (std::size_t i = 0; i < commands.size(); ++i) {
      out += (i == 0 ? "Usage: " : "  or:  ") + usageOf(commands[i]) + "\n";
    }
  }

  const std::string description = app->get_description();
  const auto [summary, details] = splitDescription(description);
  appendWrapped(out, summary, 0);
  if (!details.empty()) out += "\n" + layOutBlock(details);

  if (!commands.empty()) {
    out += "\nCommands:\n";
    for (const CLI::App* command : commands) {
      const std::string commandDescription = command->get_description();
      appendTagged(out, command->get_name(), splitDescription(commandDescription).first);
    }
  }

  const std::vector<std::string> groups = groupsOf(app);
  for (const std::string& group : groups) {
    out += "\n" + group + ":\n";
    appendGroup(out, app, group, true);
  }
  // A program's help is its whole manual: every command's description and options follow its
  // own, indented under the command's name.
  for (const CLI::App* command : commands) {
    out += "\nCommand " + command->get_name() + ":\n";
    const std::string commandDescription = command->get_description();
    const std::string_view commandDetails = splitDescription(commandDescription).second;
    if (!commandDetails.empty()) out += layOutBlock(indented(commandDetails)) + "\n";
    for (const std::string& group : groupsOf(command)) appendGroup(out, command, group, false);
  }

  // A command shares its program's footer (exit status, examples).
  std::string footer = app->get_footer();
  for (const CLI::App* parent = app->get_parent(); footer.empty() && parent != nullptr;
       parent = parent->get_parent()) {
    footer = parent->get_footer();
  }
  if (!footer.empty()) out += "\n" + layOutBlock(footer);
  return out;
}

void useHelpLayout(CLI::App& app) {
  app.formatter(std::make_shared<HelpLayout>());
  app.set_help_flag("-h,--help", "print this help and exit");
}

}  // namespace vellox::cmdline
