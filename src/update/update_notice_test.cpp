/*
 * Runs checkForUpdate and offerUpdate against a fake HTTP client that serves one fixed page, a
 * launcher that only records, and a MemoryWindow given a queued answer. Pages are written in UTF-8
 * by noticePage and turned into GBK with utf8ToGbk before the client hands them over. Each case
 * first checks the three values checkForUpdate writes and its result, then feeds the same page
 * through offerUpdate to check the question shown and the address opened.
 */
#include "update/update_notice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/codepage.h"
#include "text/gbk_literal.h"
#include "window/memory_window.h"

namespace vellox {
namespace {

using namespace literals;

// Answers every GET with one page and records the addresses asked for.
class PageHttp final : public HttpClient {
 public:
  explicit PageHttp(Text page) : page_(std::move(page)) {}
  // The URL is ignored for the answer but recorded, so a test can check that exactly one fetch of
  // config.updateNoticeUrl happened.
  Text get(const std::string& url) override {
    urls.push_back(url);
    return page_;
  }
  std::vector<std::string> urls;

 private:
  Text page_;
};

// Records the addresses it is asked to open; starts nothing.
class RecordingLauncher final : public Launcher {
 public:
  // Recorded only so offerWith can check that the update step never starts a program.
  bool startProgram(const Text& program, const std::vector<Text>&) override {
    programs.push_back(program);
    return true;
  }
  bool openAddress(const Text& address) override {
    opened.push_back(address);
    return true;
  }
  std::vector<Text> programs;
  std::vector<Text> opened;
};

// Built once by an immediately invoked lambda; of its fields, checkForUpdate reads only
// updateNoticeUrl.
const ProgramConfig kConfig = [] {
  ProgramConfig config;
  config.searchHost = "";
  config.updateNoticeUrl = "http://notice.test/n.html";
  return config;
}();

// A notice page in the service's shape (UTF-8 here; the client hands it over as GBK).
std::string noticePage(const std::string& version, const std::string& address,
                       const std::string& notes) {
  // The markers sit inside other text with Chinese labels, so the sections must be found by
  // searching rather than by position.
  return "<p>最新版本：**--**" + version + "--**--</p>\n<p>下载地址：##--##" + address +
         "--##--</p>\n<pre>++--++" + notes + "--++--</pre>\n";
}

// The offer with the given page, the user answering `answer`.
struct Offer {
  std::vector<MemoryWindow::ShownMessage> shown;
  std::vector<Text> opened;
};
// The answer is queued before offerUpdate runs, because the question is asked inside that call;
// the default Yes lets a case see which address would be opened.
Offer offerWith(const std::string& page, MessageAnswer answer = MessageAnswer::kYes) {
  MemoryWindow window;
  PageHttp http(utf8ToGbk(page));
  RecordingLauncher launcher;
  window.queueMessageAnswer(answer);
  offerUpdate(window, http, launcher, kConfig);
  EXPECT_TRUE(launcher.programs.empty()) << "nothing is run, only an address opened";
  return {window.shownMessages(), launcher.opened};
}

TEST(UpdateNotice, ReadsThePageAndOffersOnlyANewerVersion) {
  struct Case {
    const char* name;
    std::string page;
    bool newer;
    float newVersion;
    std::string address, notes;
    // A piece of the question (UTF-8); nullptr when no question may be shown.
    const char* shown;
  };
  const std::string kAddress = "http://h/v.zip";
  // Each page is read against a current version of 1.32f. For "1.3200001", the nearest float is
  // the same as for 1.32, so it is not newer.
  const Case cases[] = {
      {"the same version", noticePage("1.32", kAddress, "n"), false, 1.32f, kAddress, "n", nullptr},
      {"a change in the eighth digit is lost to single precision",
       noticePage("1.3200001", kAddress, "n"), false, 1.32f, kAddress, "n", nullptr},
      {"a lower version", noticePage("1.31", kAddress, "n"), false, 1.31f, kAddress, "n", nullptr},
      {"half-width blanks inside the version", noticePage(" 1 .4 0 ", kAddress, "n"), true, 1.4f,
       kAddress, "n", "1.32-->1.4\r\n"},
      {"full-width blanks, digits and point", noticePage("１　．５", kAddress, "n"), true, 1.5f,
       kAddress, "n", "1.32-->1.5\r\n"},
      {"a number followed by text", noticePage("2.0 beta", kAddress, "n"), true, 2.0f, kAddress,
       "n", "1.32-->2\r\n"},
      {"a second point ends the number", noticePage("1.5.1", kAddress, "n"), true, 1.5f, kAddress,
       "n", "1.32-->1.5\r\n"},
      {"no leading number reads 0", noticePage("v2.0", kAddress, "n"), false, 0.0f, kAddress, "n",
       nullptr},
      {"notes keep their line breaks and sit between the version and the address",
       noticePage("1.4", kAddress, "更新内容：\r\n 1. 更快\r\n"), true, 1.4f, kAddress,
       "更新内容：\r\n 1. 更快\r\n", "-->1.4\r\n更新内容：\r\n 1. 更快\r\n\r\nhttp://h/v.zip\r\n"},
      {"a percent-encoded address is shown decoded and opened encoded",
       noticePage("1.4", "http://h/Vellox_%E6%9C%80%E6%96%B0%E7%89%88.zip", "n"), true, 1.4f,
       "http://h/Vellox_%E6%9C%80%E6%96%B0%E7%89%88.zip", "n", "\r\nhttp://h/Vellox_最新版.zip\r\n"},
      {"blanks leave the address, encoded blanks stay encoded",
       noticePage("1.4", " http://h/a b　c%20d.zip ", "n"), true, 1.4f, "http://h/abc%20d.zip", "n",
       "\r\nhttp://h/abc d.zip\r\n"},
      {"a missing version end marker empties the version only",
       "**--**1.40 ##--##http://h/v.zip--##-- ++--++n--++--", false, 0.0f, kAddress, "n", nullptr},
      {"a missing address end marker empties the address only: nothing to open, nothing asked",
       "**--**1.40--**-- ##--##http://h/v.zip ++--++n--++--", true, 1.4f, "", "n", nullptr},
      {"a missing notes end marker empties the notes only",
       "**--**1.40--**-- ##--##http://h/v.zip--##-- ++--++n", true, 1.4f, kAddress, "",
       "-->1.4\r\n\r\nhttp://h/v.zip\r\n"},
      {"an end marker before the start marker does not count", "--**-- **--**1.5--**--", true,
       1.5f, "", "", nullptr},
      {"an end marker overlapping the start marker does not count",
       "**--**--**--1.5--**-- ##--##http://h/v.zip--##--", false, 0.0f, kAddress, "", nullptr},
      {"a page without markers", "<html>1.40 http://h/v.zip</html>", false, 0.0f, "", "", nullptr},
      {"an unreachable page reads as empty", "", false, 0.0f, "", "", nullptr},
  };
  // The outputs start as -1 and "stale" so that each case proves all three are overwritten, even
  // when a section is empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PageHttp http(utf8ToGbk(c.page));
    float newVersion = -1;
    Text address = "stale";
    Text notes = "stale";
    EXPECT_EQ(checkForUpdate(http, kConfig, 1.32f, newVersion, address, notes), c.newer);
    EXPECT_EQ(http.urls, std::vector<std::string>{kConfig.updateNoticeUrl});
    EXPECT_EQ(newVersion, c.newVersion);
    EXPECT_EQ(address, utf8ToGbk(c.address));
    EXPECT_EQ(notes, utf8ToGbk(c.notes));

    // The same page goes through offerUpdate with Yes. A case with a question must open exactly
    // its address, and a case without one must neither ask nor open.
    const Offer offer = offerWith(c.page);
    if (c.shown == nullptr) {
      EXPECT_TRUE(offer.shown.empty());
      EXPECT_TRUE(offer.opened.empty());
    } else {
      ASSERT_EQ(offer.shown.size(), 1u);
      // The expected piece is converted to GBK like the page, and only has to occur somewhere in
      // the question.
      EXPECT_NE(offer.shown[0].text.find(utf8ToGbk(c.shown)), Text::npos) << offer.shown[0].text;
      EXPECT_EQ(offer.opened, std::vector<Text>{utf8ToGbk(c.address)});
    }
  }
}

// With current at -1, "0.00000005" and its negative stay within the 1e-7 guard and announce
// nothing. "0.0000002" lies beyond the guard, and "-0.5" is non-zero and above -1. "-5" is below
// 1.32.
TEST(UpdateNotice, VersionsNearZeroAnnounceNothing) {
  struct Case {
    const char* version;
    float current;
    bool newer;
  };
  const Case cases[] = {
      {"0", -1.0f, false},
      {"0.00000005", -1.0f, false},
      {"-0.00000005", -1.0f, false},
      {"0.0000002", -1.0f, true},
      {"-0.5", -1.0f, true},
      {"-5", 1.32f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    PageHttp http(utf8ToGbk(noticePage(c.version, "http://h/v.zip", "")));
    float newVersion = 0;
    Text address;
    Text notes;
    EXPECT_EQ(checkForUpdate(http, kConfig, c.current, newVersion, address, notes), c.newer);
  }
}

// The version "1.40" is shown as "1.4" through the %.6g format. "%E6%9C..." decodes from UTF-8 to
// GBK and "+" stays a plus. "%zz" is kept because z is not hex. "%4" has fewer than three
// characters left, so decoding stops and drops it.
TEST(UpdateNotice, QuestionShowsTheDecodedAddressAndNoOpensNothing) {
  const std::string page = noticePage(
      "1.40", "http://127.0.0.1:8168/download/Vellox_%E6%9C%80%E6%96%B0%E7%89%88.zip?a=1+2&b=%zz&c=%4",
      "更新内容：\r\n1. 采集速度提升\r\n2. 修正导出CSV时的若干问题");
  const Offer offer = offerWith(page, MessageAnswer::kNo);
  ASSERT_EQ(offer.shown.size(), 1u);
  // A percent sign before non-hex characters stays as written; one with fewer than two
  // characters after it ends the address.
  EXPECT_EQ(offer.shown[0].text,
            utf8ToGbk("检测到更新：1.32-->1.4\r\n"
                      "更新内容：\r\n1. 采集速度提升\r\n2. 修正导出CSV时的若干问题\r\n"
                      "http://127.0.0.1:8168/download/Vellox_最新版.zip?a=1+2&b=%zz&c=\r\n"
                      "现在去下载?"));
  EXPECT_EQ(offer.shown[0].title, "更新"_gbk);
  EXPECT_EQ(offer.shown[0].buttons, MessageButtons::kYesNo);
  EXPECT_EQ(offer.shown[0].icon, MessageIcon::kNone);
  // The answer No is queued, so the address must not reach the launcher even though the question
  // was shown.
  EXPECT_TRUE(offer.opened.empty()) << "No opens nothing";
}

TEST(UpdateNotice, OnlyWebAddressesAreOffered) {
  struct Case {
    const char* address;
    const char* opened;  // nullptr: neither asked nor opened
  };
  const Case cases[] = {
      {"http://h/v.zip", "http://h/v.zip"},
      {"HTTPS://H/V.ZIP", "HTTPS://H/V.ZIP"},
      {"hTtP://h/v.zip", "hTtP://h/v.zip"},
      {" h t t p s : / / h/v.zip", "https://h/v.zip"},
      {"file:///etc/passwd", nullptr},
      {"/usr/bin/xterm", nullptr},
      {"xterm -e rm", nullptr},
      {"javascript:alert(1)", nullptr},
      {"ftp://h/v.zip", nullptr},
      {"http:/h/v.zip", nullptr},
      {"httpx://h/v.zip", nullptr},
      {"%68ttp://h/v.zip", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    // Version "9" is always newer than 1.32, so only the address decides whether anything is
    // asked.
    const Offer offer = offerWith(noticePage("9", c.address, ""));
    if (c.opened == nullptr) {
      EXPECT_TRUE(offer.shown.empty());
      EXPECT_TRUE(offer.opened.empty());
    } else {
      EXPECT_EQ(offer.shown.size(), 1u);
      EXPECT_EQ(offer.opened, std::vector<Text>{c.opened});
    }
  }
}

}  // namespace
}  // namespace vellox
