/*
 * Implements vellox-cli with CLI11 and two commands. search fills a ProgramState by hand and
 * fetches a single page. collect builds a real Program over a MemoryWindow and drives it as a user
 * would: open, wait for start-up, import a configuration, pick the region, set the filter, the
 * texts and the check boxes, then click 采集 (or 继续 when resuming). It then waits for the worker and
 * writes the CSV and, optionally, the tree. A ProgressLine set as the page observer reports each
 * page on the error stream, and the exit codes tell bad usage, failures and pages left failed
 * apart.
 */
#include "cli/cli_app.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <string>

#include "app/program.h"
#include "cmdline/help_layout.h"
#include "collect/search_request.h"
#include "export/config_file.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/launcher.h"
#include "settings/default_settings.h"
#include "text/codepage.h"
#include "window/memory_window.h"

namespace vellox {
namespace {

using Clock = std::chrono::steady_clock;

// Options shared by both commands.
struct SearchOptions {
  std::string name;
  std::string province;
  std::string city;
  std::string host;
};

struct CollectOptions {
  SearchOptions search;
  // Typed into 编辑框_深度 as text; 0 reads every page.
  int depth = 0;
  std::string configFile;
  // Left empty, the filter combo keeps the selection the start-up gave it.
  std::optional<int> filterColumn;
  // Left empty, the pattern edit keeps the text the start-up gave it.
  std::optional<std::string> pattern;
  bool showName = true;
  bool skipBlank = false;
  bool compact = false;
  std::string csvPath;
  std::string treePath;
  bool resume = false;
};

void addSearchOptions(CLI::App& command, SearchOptions& options) {
  // required() makes CLI11 throw a ParseError when NAME is missing, which runCli turns into exit
  // status 2.
  command.add_option("NAME", options.name, "the search name: a company name or a trade word, e.g. 五金")
      ->required();
  command.add_option("--province", options.province,
                     "a province as listed in the window's region picker, e.g. 云南省 (default: all "
                     "regions)")
      ->option_text("PROVINCE");
  command.add_option("--city", options.city,
                     "a city of that province, e.g. 昆明市 (default: the whole province)")
      ->option_text("CITY");
  command.add_option("--host", options.host,
                     "the directory service to ask (default: " + builtInProgramConfig().searchHost + ")")
      ->option_text("HOST:PORT");
}

ProgramConfig configFor(const SearchOptions& options) {
  // The built-in configuration is the base; an empty --host keeps its searchHost.
  ProgramConfig config = builtInProgramConfig();
  if (!options.host.empty()) config.searchHost = options.host;
  // A run from the command line never asks about updates.
  config.updateNoticeUrl.clear();
  return config;
}

// The position of the item whose text is `text` in a combo box, or -1.
int findItem(Window& window, Control combo, const Text& text) {
  // The scan is linear and the first match wins, so with duplicate texts the lowest position is
  // returned.
  for (int i = 0; i < window.itemCount(combo); ++i) {
    if (window.itemText(combo, i) == text) return i;
  }
  return -1;
}

// Matches the item's value rather than its text; for the filter combo the help text gives these
// values as column numbers, with 0 for no filter.
int findItemValue(Window& window, Control combo, int32_t value) {
  for (int i = 0; i < window.itemCount(combo); ++i) {
    if (window.itemValue(combo, i) == value) return i;
  }
  return -1;
}

// Picks the province and city as a user would; an error message when either is unknown.
std::optional<std::string> pickRegion(MemoryWindow& window, const SearchOptions& options) {
  if (!options.province.empty()) {
    // The arguments are UTF-8, while the window's item texts are GBK, so the name is converted
    // before it is compared.
    const int position = findItem(window, Control::组合框_地区, utf8ToGbk(options.province));
    if (position < 0) return "--province: no province named " + options.province;
    // Selecting a province raises onItemSelected, which refills the city picker; that is why the
    // province must be chosen before the city is looked up.
    window.userSelects(Control::组合框_地区, position);
  }
  if (!options.city.empty()) {
    // The city is looked up in the list left by the province selection; without --province it is
    // whatever the start-up put there.
    const int position = findItem(window, Control::组合框_地区1, utf8ToGbk(options.city));
    if (position < 0) return "--city: no city named " + options.city + " in the chosen province";
    window.userSelects(Control::组合框_地区1, position);
  }
  return std::nullopt;
}

// One line per node, a child's line starting with a tab; inside a node's text "\", tab, CR and
// LF are written "\\", "\t", "\r" and "\n" so that every node stays on its line.
Text treeText(const std::vector<MemoryWindow::TreeNodeRecord>& nodes) {
  // Each node's level is one more than its parent's, and a node whose parent has no recorded level
  // gets level 0. This needs parents to come before their children in `nodes`: a root, its child
  // and a grandchild get 0, 1 and 2 leading tabs.
  std::map<TreeNode, int> depth;
  Text out;
  for (const auto& node : nodes) {
    const auto parent = depth.find(node.parent);
    const int level = parent == depth.end() ? 0 : parent->second + 1;
    // Records the level so that later children of this node can find it.
    depth[node.node] = level;
    out.append(static_cast<std::size_t>(level), '\t');
    for (const char c : node.text) {
      switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        default: out += c;
      }
    }
    out += '\n';
  }
  return out;
}

std::string formatSeconds(double seconds) {
  // Rounds to whole seconds and does not cap the minutes: 125.6 s becomes 126 and prints "2:06",
  // while 3700 s prints "61:40".
  const auto total = static_cast<long long>(std::llround(seconds));
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld", total / 60, total % 60);
  return buffer;
}

// Shows the run's progress on the error stream.
class ProgressLine {
 public:
  ProgressLine(std::ostream& err, bool terminal) : err_(err), terminal_(terminal) {}

  void page(const RunCounters& counters) {
    // Counts the calls of the observer, one per page, independently of the run's own counters.
    ++pages_;
    // The paging loop fetches g_pagesRemaining pages; g_pagesDone of them are behind it.
    const int pagesLeft = static_cast<int>(counters.g_pagesRemaining.load()) - counters.g_pagesDone;
    planned_ = pages_ + std::max(0, pagesLeft);
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const int listings = counters.g_listingCount;
    const double rate = seconds > 0 ? listings / seconds : 0;
    // The average time per page so far times the pages still planned: 20 s over 4 pages with 10
    // planned gives 5 × 6 = 30 s, shown as "0:30".
    const double left = pages_ > 0 ? seconds / pages_ * std::max(0, planned_ - pages_) : 0;
    char line[160];
    std::snprintf(line, sizeof line, "pages %d/%d, %d listings, %.0f listings/s, %s left", pages_,
                  planned_, listings, rate, formatSeconds(left).c_str());
    if (terminal_) {
      // A carriage return and the erase-to-end-of-line sequence redraw the line in place; the
      // flush is needed because no newline follows.
      err_ << "\r\x1b[K" << line << std::flush;
    } else {
      err_ << line << "\n";
    }
  }

  void finish() {
    // Ends the redrawn line so that the summary starts on a fresh line; when no page was drawn
    // there is nothing to end.
    if (terminal_ && pages_ > 0) err_ << "\n";
  }

  int pages() const { return pages_; }
  double seconds() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

 private:
  std::ostream& err_;
  bool terminal_;
  Clock::time_point start_ = Clock::now();
  int pages_ = 0;
  int planned_ = 1;
};

int runSearch(const SearchOptions& options, int32_t offset, CliStreams io) {
  const ProgramConfig config = configFor(options);
  ProgramState state;
  // No Program or window is built here; the search parameters are encoded directly into the state
  // that fetchSearchPage reads.
  state.g_keywordParam = encodeKeyword(utf8ToGbk(options.name));
  state.g_regionParam = encodeRegion(utf8ToGbk(options.province),
                                     utf8ToGbk(options.city.empty() ? options.province : options.city));
  CurlHttpClient http;
  const Text page = fetchSearchPage(http, config, state, offset);
  io.out << "search host: " << config.searchHost << "\n"
         << "total hits: " << state.g_totalHits << "\n"
         << "page at offset " << offset << ": " << page.size() << " bytes\n";
  // An empty page means the fetch failed: exit status 1.
  return page.empty() ? kExitFailed : kExitOk;
}

int runCollect(const CollectOptions& options, CliStreams io) {
  CurlHttpClient http;
  LocalFileStore files;
  SystemLauncher launcher;
  MemoryWindow window;
  ProgramConfig config = configFor(options.search);
  // The run keeps its journal beside the output, where --resume finds it again.
  config.journalPath = options.csvPath + ".journal";
  Program program(window, {http, files, launcher}, config);
  // The start-up offers a journal left by a killed run: taken with --resume, dropped otherwise.
  if (options.resume) window.queueMessageAnswer(MessageAnswer::kYes);
  window.userOpens();
  // Waits for the start-up worker: default settings, region pickers and the journal question must
  // be done before any control is set.
  program.waitForWorkers();
  // --resume with nothing restored is a usage error, so no new run is started over the wrong
  // output.
  if (options.resume && !program.restoredFromJournal()) {
    io.err << "vellox-cli: --resume: no run to resume for " << options.csvPath << " (no journal "
           << config.journalPath << ")\n";
    return kExitBadUsage;
  }

  // Loaded as 导入配置 loads it: the field list, then the titles, then the pattern.
  if (!options.configFile.empty() &&
      !importConfigFile(window, files, utf8ToGbk(options.configFile))) {
    io.err << "vellox-cli: --config: " << options.configFile
           << " is not a configuration file that can be read\n";
    return kExitBadUsage;
  }
  if (const auto error = pickRegion(window, options.search)) {
    io.err << "vellox-cli: " << *error << "\n";
    return kExitBadUsage;
  }
  if (options.filterColumn) {
    const int position = findItemValue(window, Control::组合框_正则过滤, *options.filterColumn);
    if (position < 0) {
      io.err << "vellox-cli: --filter-column: no column " << *options.filterColumn
             << " (0 = no filter, 1.." << window.itemCount(Control::组合框_正则过滤) - 1 << ")\n";
      return kExitBadUsage;
    }
    window.userSelects(Control::组合框_正则过滤, position);
  }
  if (options.pattern) window.userTypes(Control::编辑框_过滤条件, utf8ToGbk(*options.pattern));
  window.userTypes(Control::编辑框_名称, utf8ToGbk(options.search.name));
  window.userTypes(Control::编辑框_深度, intToText(options.depth));
  window.setTicked(Control::选择框_展示名称, options.showName);
  window.setTicked(Control::选择框_跳过空白项目, options.skipBlank);
  window.setTicked(Control::选择框_精简采集, options.compact);

  ProgressLine progress(io.err, io.errIsTerminal);
  // The observer runs on the collection worker while this thread blocks in waitForWorkers, so
  // `progress` is used by one thread at a time; it must be set before the click.
  program.setPageObserver([&progress](const RunCounters& counters) { progress.page(counters); });
  const ProgramState& state = program.state();
  if (program.restoredFromJournal()) {
    io.err << "resuming: " << state.g_listingCount << " listings restored\n";
    // When 继续 is disabled nothing is started; waitForWorkers then returns at once and the restored
    // results are written as they are.
    if (window.enabled(Control::按钮_继续)) window.userClicks(Control::按钮_继续);
  } else {
    window.userClicks(Control::按钮_采集);
  }
  program.waitForWorkers();
  progress.finish();

  // With no page fetched and nothing restored, the run is reported as a blank search name with
  // exit status 2.
  if (progress.pages() == 0 && !program.restoredFromJournal()) {
    io.err << "vellox-cli: the search name is blank; nothing was collected\n";
    return kExitBadUsage;
  }
  io.err << "collected " << state.g_listingCount << " listings from " << progress.pages()
         << " pages (total hits " << state.g_totalHits << ") in "
         << formatSeconds(progress.seconds()) << "\n";
  if (!state.g_failedOffsets.empty()) {
    io.err << "pages that failed after their retries (listing offsets):";
    for (const int32_t offset : state.g_failedOffsets) io.err << " " << offset;
    io.err << "\n";
  }

  // The path is converted to GBK for the file store; the CSV text is written exactly as held, in
  // GBK.
  if (!files.writeAll(utf8ToGbk(options.csvPath), state.g_csvText)) {
    io.err << "vellox-cli: cannot write " << options.csvPath << "\n";
    return kExitFailed;
  }
  if (!options.treePath.empty() &&
      !files.writeAll(utf8ToGbk(options.treePath), treeText(window.treeNodes(Control::树型框_JSON_search)))) {
    io.err << "vellox-cli: cannot write " << options.treePath << "\n";
    return kExitFailed;
  }
  // The results are in the output now; a journal is needed only while pages are still missing.
  if (state.g_failedOffsets.empty()) program.discardJournal();
  // Exit status 3 tells the caller the CSV was written but is incomplete.
  return state.g_failedOffsets.empty() ? kExitOk : kExitPagesFailed;
}

}  // namespace

int runCli(int argc, const char* const* argv, CliStreams io) {
  // These texts are the manual page too: it is made from this help when the program is built.
  CLI::App app(
      "Collect business-directory listings from a terminal.\n\n"
      "vellox-cli runs the collection engine of the vellox window over a window held in memory: "
      "collect sets the window's controls as its options say, starts the run as the window's 采集 "
      "button does and writes the CSV text that the window would export; search fetches a single "
      "result page. Texts on the command line are UTF-8; the CSV file is written in GBK, as the "
      "window writes it.\n\n"
      "vellox-cli COMMAND --help shows the options of one command.",
      "vellox-cli");
  // Applies the shared help layout, from which the manual page is made as well.
  cmdline::useHelpLayout(app);
  // Exactly one command must be given; a missing one is a ParseError and exit status 2.
  app.require_subcommand(1);

  SearchOptions searchOptions;
  int32_t offset = 0;
  CLI::App* search = app.add_subcommand(
      "search",
      "Fetch one result page and print the total hit count.\n\n"
      "Prints the search host, the total hit count of the search and the size in bytes of the "
      "page at --offset.");
  addSearchOptions(*search, searchOptions);
  search->add_option("--offset", offset, "the listing offset of the page: 0, 40, 80, ... (default: 0)")
      ->option_text("N")
      ->check(CLI::NonNegativeNumber);

  CollectOptions collectOptions;
  CLI::App* collect = app.add_subcommand(
      "collect",
      "Run a whole search, as the window's 采集 button does, and write the CSV text.\n\n"
      "The run starts from the window's built-in settings (field list, column titles, filter "
      "pattern), or from the configuration file given with --config. Progress goes to the error "
      "stream: one line redrawn in place on a terminal, one line per page otherwise. Every "
      "finished page is kept in a journal beside the output (FILE.journal) until the CSV file is "
      "written, so a killed run loses at most the page in flight, and --resume continues it.");
  addSearchOptions(*collect, collectOptions.search);
  collect->add_option("--depth", collectOptions.depth, "pages to read; 0 reads them all (default: 0)")
      ->option_text("N");
  collect->add_option("--config", collectOptions.configFile,
                      "load the field list, the column titles and the filter pattern from FILE, a "
                      "configuration file (.VLXINT) saved by the window, as its 导入配置 button "
                      "does")
      ->option_text("FILE");
  collect->add_option("--filter-column", collectOptions.filterColumn,
                      "reduce column K to what the filter pattern finds in it: 1 for the first "
                      "column title, 2 for the second, ...; 0 filters nothing (default: 0)")
      ->option_text("K");
  collect->add_option("--pattern", collectOptions.pattern,
                      "the filter pattern, a regular expression (default: " +
                          std::string(kDigitsPattern) +
                          ", runs of digits, plus and minus signs, as in phone numbers)")
      ->option_text("REGEX");
  // The "!" entry declares --no-show-name as the negated form, which sets showName to false.
  collect->add_flag("--show-name,!--no-show-name", collectOptions.showName,
                    "prefix each value in the result tree with its column title, or not (default: "
                    "prefix)");
  collect->add_flag("--skip-blank", collectOptions.skipBlank, "leave blank values out of the result tree");
  collect->add_flag("--compact", collectOptions.compact,
                    "one tree node per listing, without child nodes");
  collect->add_option("-o,--output", collectOptions.csvPath, "the CSV file to write (required)")
      ->option_text("FILE")
      ->required();
  collect->add_option("--tree", collectOptions.treePath,
                      "also write the result tree to FILE: one line per node, a child indented by "
                      "a tab")
      ->option_text("FILE");
  collect->add_flag("--resume", collectOptions.resume,
                    "continue the run to the same output that was killed or left pages failed, "
                    "from its journal FILE.journal");

  app.footer(
      "Exit status:\n"
      "  0  success, or the help was printed\n"
      "  1  the page could not be fetched, or an output file could not be written\n"
      "  2  a wrong or missing argument, an unknown region, column or configuration file, or a "
      "blank search name\n"
      "  3  collect wrote the CSV file, but some pages still failed after their retries; "
      "--resume fetches them again\n"
      "\n"
      "Examples:\n"
      "  $ vellox-cli search 五金 --province 云南省 --city 昆明市\n"
      "  $ vellox-cli collect 五金 --province 云南省 --depth 2 -o 五金.csv\n"
      "  $ vellox-cli collect 五金 --province 云南省 --depth 2 -o 五金.csv --resume\n");

  // Catches a mistyped command before CLI11 parses: "vellox-cli fetch" reports an unknown command
  // and exits with status 2, while a first argument beginning with "-" is left to CLI11.
  if (argc > 1 && argv[1][0] != '-' && std::string_view(argv[1]) != "search" &&
      std::string_view(argv[1]) != "collect") {
    io.err << "vellox-cli: unknown command " << argv[1] << " (commands: search, collect)\n";
    return kExitBadUsage;
  }
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    // --help after a command shows that command's help; otherwise the whole program's help.
    io.out << (app.get_subcommands().empty() ? app.help() : app.get_subcommands().front()->help());
    return kExitOk;
  } catch (const CLI::ParseError& error) {
    io.err << "vellox-cli: " << error.what() << "\n"
           << "Run with --help for more information.\n";
    return kExitBadUsage;
  }
  if (search->parsed()) return runSearch(searchOptions, offset, io);
  // require_subcommand(1) leaves collect as the only other case.
  return runCollect(collectOptions, io);
}

}  // namespace vellox
