// vellox-directory: the substitute directory service as a program.
//
//   vellox-directory [--port 8168] [--total N] [--latency-ms N] [--charset utf-8|gbk]
//                    [--notice-version V] [--notice-notes TEXT] [--notice-address URL]
//                    [--faults LIST --fault-rate R | --fault-offsets a,b,...] [--seed N]
//                    [--fault-tries K|permanent] [--retry-after S]
//
// LIST names the faults search requests may get: refuse, silent, 500, 429, 503, cut, garbage,
// huge, drip.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "directory_service.h"
#include "text/text.h"

namespace {

int usage(const char* message) {
  std::cerr << "vellox-directory: " << message << "\n"
            << "usage: vellox-directory [--port 8168] [--total N] [--latency-ms N]"
               " [--charset utf-8|gbk] [--notice-version V] [--notice-notes TEXT]"
               " [--notice-address URL]\n"
               "       [--faults refuse,silent,500,429,503,cut,garbage,huge,drip]"
               " [--fault-rate 0..1] [--fault-offsets a,b,...] [--seed N]"
               " [--fault-tries K|permanent] [--retry-after S]\n";
  return 2;
}

bool readNumber(const char* text, int& out) {
  const std::string s = text;
  if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos || s.size() > 9) {
    return false;
  }
  out = std::stoi(s);
  return true;
}

template <typename Number>
bool readValue(const char* text, Number& out) {
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, out);
  return *text != '\0' && error == std::errc() && stop == end;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vellox::directory;
  ServiceOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--help" || flag == "-h") return usage("substitute directory service on loopback"), 0;
    if (i + 1 >= argc) return usage(("missing value after " + flag).c_str());
    const char* value = argv[++i];
    int number = 0;
    if (flag == "--port" && readNumber(value, number) && number <= 65535) {
      options.port = number;
    } else if (flag == "--total" && readNumber(value, number)) {
      options.generator.total = number;
    } else if (flag == "--latency-ms" && readNumber(value, number)) {
      options.latencyMs = number;
    } else if (flag == "--charset" && (!std::strcmp(value, "utf-8") || !std::strcmp(value, "gbk"))) {
      options.charset = !std::strcmp(value, "gbk") ? Charset::kGbk : Charset::kUtf8;
    } else if (flag == "--notice-version") {
      options.generator.noticeVersion = value;
    } else if (flag == "--notice-notes") {
      options.generator.noticeNotes = value;
    } else if (flag == "--notice-address") {
      options.generator.noticeAddress = value;
    } else if (flag == "--faults" && parseFaultKinds(value)) {
      options.faults.kinds = *parseFaultKinds(value);
    } else if (double rate = 0; flag == "--fault-rate" && readValue(value, rate) && rate >= 0 &&
                                rate <= 1) {
      options.faults.rate = rate;
    } else if (flag == "--fault-offsets" && parseFaultOffsets(value)) {
      options.faults.offsets = *parseFaultOffsets(value);
    } else if (std::uint64_t seed = 0; flag == "--seed" && readValue(value, seed)) {
      options.faults.seed = seed;
    } else if (flag == "--fault-tries" && parseFaultTries(value)) {
      options.faults.tries = *parseFaultTries(value);
    } else if (flag == "--retry-after" && readNumber(value, number)) {
      options.faults.retryAfterSeconds = number;
    } else {
      return usage(("bad option " + flag + " " + value).c_str());
    }
  }
  // A fault list that nothing selects, or a selection without faults, is a mistake on the command
  // line, not a wish for a service that never fails.
  const bool selects = options.faults.rate > 0 || !options.faults.offsets.empty();
  if (options.faults.kinds.empty() == selects) {
    return usage(selects ? "--fault-rate and --fault-offsets need --faults"
                         : "--faults needs --fault-rate or --fault-offsets");
  }
  options.log = [](const std::string& line) { std::cerr << "vellox-directory: " << line << std::endl; };

  DirectoryService service(options);
  if (!service.run()) {
    std::cerr << "vellox-directory: cannot listen on 127.0.0.1:" << options.port << std::endl;
    return 1;
  }
  return 0;
}
