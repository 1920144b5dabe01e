/*
 * Turns the program's arguments into the service options, or into an exit code with a message on
 * one of the two streams. Each option is registered through addValue with a reader lambda. CLI11
 * runs that reader twice: first as a validator on a scratch copy, then in the option's callback on
 * the real options, so a refused value never reaches them. Once parsing succeeds, readCommandLine
 * also requires that a fault list and a page selection are given together, and only then returns
 * the options.
 */
#include "command_line.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

#include "cmdline/help_layout.h"

namespace vellox::directory {
namespace {

// Reads a value into the options; false when the option does not take it.
using ReadValue = std::function<bool(const std::string&, ServiceOptions&)>;

// Plain decimal digits only: no sign, no blanks, no hexadecimal, at most nine of them.
bool readNumber(const std::string& text, int& out) {
  // The digit test runs first, so std::stoi never sees a sign, a blank or an empty string. The
  // nine-digit cap keeps the largest value, 999999999, inside a 32-bit int, so stoi cannot throw;
  // "1234567890" is refused here.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) {
    return false;
  }
  // Leading zeros are allowed: "0080" reads as 80.
  out = std::stoi(text);
  return true;
}

// Reads any arithmetic type with std::from_chars and requires the whole text to be used. "0.5x"
// stops before the x and is refused, and a value beyond the type's range fails with an error code.
// No leading "+" or blank is accepted.
template <typename Number>
bool readWhole(const std::string& text, Number& out) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, out);
  // A partial read such as "7x" has already stored 7 in `out`. Only the validator's scratch copy
  // sees that, because the callback runs only on values the validator passed.
  return !text.empty() && error == std::errc() && stop == end;
}

// An option with a value that `read` takes into the options. Every occurrence is checked (on a
// scratch copy, so a refused value changes nothing); the last one is kept. A refused value is a
// usage error that names the option and says what it takes.
void addValue(CLI::App& app, ServiceOptions& options, const std::string& name,
              const std::string& valueName, const std::string& description,
              const std::string& takes, ReadValue read, const std::string& group = "Options") {
  // The callback ignores read's result because the validator has already refused bad values.
  // TakeLast hands it only the final occurrence. option_text sets the value name that the help
  // shows after the option, for example "--port PORT".
  app.add_option_function<std::string>(
         name, [&options, read](const std::string& value) { read(value, options); }, description)
      ->option_text(valueName)
      ->type_name(valueName)
      ->group(group)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
      ->check(CLI::Validator(
          [read, takes](std::string& value) -> std::string {
            // A fresh scratch copy, so that checking a value never touches the real options. An
            // empty string means the value is accepted, and any other string becomes CLI11's
            // error: "--port 65536" gives "takes a port number (0..65535), not "65536"".
            ServiceOptions scratch;
            return read(value, scratch) ? std::string() : "takes " + takes + ", not \"" + value + "\"";
          },
          ""));
}

}  // namespace

// `options` is filled in place by the callbacks while app.parse runs. `defaults` stays untouched
// and only supplies the default values that the help texts print.
CommandLine readCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err) {
  ServiceOptions options;
  const ServiceOptions defaults;
  const std::string kFaults = "Fault injection";

  // These texts are the manual page too: it is made from this help when the program is built.
  CLI::App app(
      "Serve generated directory listings on loopback in place of the real service.\n\n"
      "vellox-directory answers the search endpoint (GET /get168.cgi) with listings made up "
      "from the search, always the same for the same request and options, and serves the "
      "update-notice page (/notice.html), so that vellox and vellox-cli can run, be shown and "
      "be tested without the real service. It runs until it is stopped (Ctrl-C) and logs one "
      "line per request on the error stream.\n\n"
      "Search requests can be made to fail on purpose, to show that a run loses nothing: "
      "--faults names the faults, and --fault-rate or --fault-offsets picks the pages that get "
      "them.",
      "vellox-directory");
  cmdline::useHelpLayout(app);

  addValue(app, options, "--port", "PORT",
           "the TCP port on 127.0.0.1 to listen on; 0 picks a free one, which the first log line "
           "names (default: " + std::to_string(defaults.port) + ")",
           "a port number (0..65535)", [](const std::string& v, ServiceOptions& o) {
             int number = 0;
             // readNumber accepts 65536, so the range is checked separately. 0 is kept and asks
             // for a free port.
             if (!readNumber(v, number) || number > 65535) return false;
             o.port = number;
             return true;
           });
  addValue(app, options, "--total", "N",
           "the total hit count of every search (default: follows from the search)",
           "a number of listings", [](const std::string& v, ServiceOptions& o) {
             int number = 0;
             if (!readNumber(v, number)) return false;
             o.generator.total = number;
             return true;
           });
  addValue(app, options, "--latency-ms", "N", "wait N milliseconds before every answer (default: 0)",
           "a number of milliseconds", [](const std::string& v, ServiceOptions& o) {
             // Reads straight into the field, which readNumber takes as an int reference.
             return readNumber(v, o.latencyMs);
           });
  addValue(app, options, "--charset", "CHARSET",
           "utf-8 or gbk: the encoding of the search answers, which their Content-Type names "
           "(default: utf-8)",
           "utf-8 or gbk", [](const std::string& v, ServiceOptions& o) {
             // Exact, case-sensitive match: "UTF-8" or "GBK" is refused.
             if (v != "utf-8" && v != "gbk") return false;
             o.charset = v == "gbk" ? Charset::kGbk : Charset::kUtf8;
             return true;
           });
  // Any text is taken, since the reader never refuses.
  addValue(app, options, "--notice-version", "V",
           "the version number that the update notice announces; " +
               defaults.generator.noticeVersion + " announces no update (default: " +
               defaults.generator.noticeVersion + ")",
           "a version number", [](const std::string& v, ServiceOptions& o) {
             o.generator.noticeVersion = v;
             return true;
           });
  addValue(app, options, "--notice-notes", "TEXT",
           "the notes of the update notice (default: a few lines about the announced version)",
           "a text", [](const std::string& v, ServiceOptions& o) {
             o.generator.noticeNotes = v;
             return true;
           });
  addValue(app, options, "--notice-address", "URL",
           "the download address of the update notice, written as given (default: an address "
           "on this service, which answers it with a short text)",
           "an address", [](const std::string& v, ServiceOptions& o) {
             o.generator.noticeAddress = v;
             return true;
           });

  addValue(app, options, "--faults", "LIST",
           "the faults that a faulty search request may get, separated by commas: refuse (the "
           "connection is closed), silent (no answer ever), 500, 429 and 503 (with Retry-After), "
           "cut (half the body), garbage (a body that is not JSON), huge (a body of " +
               std::to_string(kHugeBodyBytes >> 20) + " MiB), drip (the answer, one byte every " +
               std::to_string(kDripInterval.count()) + " ms)",
           "fault names separated by commas", [](const std::string& v, ServiceOptions& o) {
             const auto kinds = parseFaultKinds(v);
             // The parsed list replaces the earlier one rather than adding to it, and only when
             // the whole list parses.
             if (kinds) o.faults.kinds = *kinds;
             return kinds.has_value();
           },
           kFaults);
  addValue(app, options, "--fault-rate", "R",
           "the share of the search pages, from 0 to 1, that are faulty; --seed varies which",
           "a share from 0 to 1", [](const std::string& v, ServiceOptions& o) {
             double rate = 0;
             // Written as a negation so that NaN, which fails every comparison, is refused as
             // well. "inf" fails the upper bound.
             if (!readWhole(v, rate) || !(rate >= 0 && rate <= 1)) return false;
             o.faults.rate = rate;
             return true;
           },
           kFaults);
  addValue(app, options, "--fault-offsets", "LIST",
           "listing offsets whose pages are faulty whatever the rate, separated by commas, e.g. "
           "0,40,80",
           "offsets separated by commas", [](const std::string& v, ServiceOptions& o) {
             const auto offsets = parseFaultOffsets(v);
             if (offsets) o.faults.offsets = *offsets;
             return offsets.has_value();
           },
           kFaults);
  addValue(app, options, "--seed", "N",
           "varies which pages --fault-rate picks and which fault each try gets (default: 0)",
           "a number", [](const std::string& v, ServiceOptions& o) {
             // Reads the seed's full range; the test passes the largest 64-bit unsigned value.
             return readWhole(v, o.faults.seed);
           },
           kFaults);
  addValue(app, options, "--fault-tries", "K",
           "how many tries of the same URL of a faulty page fail before it is answered normally; "
           "permanent: every try (default: " + std::to_string(defaults.faults.tries) + ")",
           "a number of tries or permanent", [](const std::string& v, ServiceOptions& o) {
             // "permanent" is accepted here as well as a count; the test expects it to read as 0
             // tries.
             const auto tries = parseFaultTries(v);
             if (tries) o.faults.tries = *tries;
             return tries.has_value();
           },
           kFaults);
  addValue(app, options, "--retry-after", "S",
           "the Retry-After of the 429 and 503 answers, in seconds (default: " +
               std::to_string(defaults.faults.retryAfterSeconds) + ")",
           "a number of seconds", [](const std::string& v, ServiceOptions& o) {
             // readNumber takes whole seconds only, so "1.5" is refused.
             return readNumber(v, o.faults.retryAfterSeconds);
           },
           kFaults);

  app.footer(
      "Exit status:\n"
      "  0  the help was printed; the service itself runs until it is stopped\n"
      "  1  the port could not be bound\n"
      "  2  a wrong or missing option\n"
      "\n"
      "Examples:\n"
      "  $ vellox-directory\n"
      "  $ vellox-directory --port 0 --total 200 --charset gbk\n"
      "  $ vellox-directory --faults 503,cut --fault-rate 0.2 --seed 7\n"
      "  $ vellox-directory --faults silent --fault-offsets 40 --fault-tries 2\n");

  // CLI11's messages name the offending option, and the tests look for that name on `err`.
  const auto usageError = [&err](const std::string& message) {
    err << "vellox-directory: " << message << "\n"
        << "Run with --help for more information.\n";
    return CommandLine{std::nullopt, kExitBadUsage};
  };
  try {
    // CLI::CallForHelp derives from CLI::ParseError, so it must be caught first, or --help would
    // end with exit code 2. --help wins even after valid options. ParseError covers unknown
    // options, stray arguments, missing values and refused values.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    out << app.help();
    return {std::nullopt, 0};
  } catch (const CLI::ParseError& error) {
    return usageError(error.what());
  }
  // A fault list that nothing selects, or a selection without faults, is a mistake on the command
  // line, not a wish for a service that never fails.
  const bool selects = options.faults.rate > 0 || !options.faults.offsets.empty();
  // The error fires when both sides are equal. "--faults 500" alone gives false == false and
  // fails. "--fault-rate 0.5" alone gives true == true and fails. "--fault-rate 0" without
  // --faults selects nothing and is accepted.
  if (options.faults.kinds.empty() == selects) {
    return usageError(selects ? "--fault-rate and --fault-offsets need --faults"
                              : "--faults needs --fault-rate or --fault-offsets");
  }
  return {std::move(options), 0};
}

}  // namespace vellox::directory
