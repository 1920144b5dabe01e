/*
 * Generates a deterministic sample export. A fixed-seed generator picks values from word lists to
 * build six cells per row, appendCell writes each cell the way the export does, and the finished
 * UTF-8 text is converted to GBK in one step. The order of random.below calls fixes the output, so
 * adding or reordering a call changes every later row.
 */
#include "testing/sample_export.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "text/codepage.h"

namespace vellox::viewer::testing {
namespace {

// A small generator of our own: std:: distributions differ between standard libraries, and the
// same row count must give the same file everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint32_t below(std::uint32_t n) {
    // A 64-bit linear congruential step that wraps modulo 2^64. The high bits (after shifting by
    // 33) are kept because the low bits of such a generator cycle with short periods. The % n
    // needs n above 0.
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 33) % n;
  }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    // N comes from the array type, so pick accepts only real arrays, never pointers.
    return items[below(N)];
  }

 private:
  std::uint64_t state_;
};

const std::string_view kCities[] = {"北京市", "上海市", "广州市", "深圳市", "杭州市",
                                    "昆明市", "成都市", "武汉市", "南京市", "西安市"};
// Indexed in step with kCities, so the same index gives a city and its province. Both lists must
// keep the same order and length.
const std::string_view kProvinces[] = {"北京",   "上海",   "广东省", "广东省", "浙江省",
                                       "云南省", "四川省", "湖北省", "江苏省", "陕西省"};
const std::string_view kWords[] = {"盛达", "宏发", "永兴", "恒通",   "金鼎", "华美",
                                   "鑫源", "瑞丰", "东方", "新世纪", "利民", "佳和"};
const std::string_view kTrades[] = {"五金", "建材", "电子", "机械", "食品",
                                    "服装", "物流", "印刷", "家具", "化工"};
const std::string_view kKinds[] = {"有限公司", "贸易有限公司", "商行", "经营部", "科技有限公司"};
const std::string_view kDistricts[] = {"中山路", "人民路", "解放路", "建设路", "和平街", "新华路"};
const std::string_view kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄", "周", "吴"};
const std::string_view kGivenNames[] = {"伟", "芳", "娜", "敏", "静", "强", "磊", "洋", "勇", "军"};

// A cell as the export writes it: commas become full stops; a value holding a line break or a
// double quote is quoted with its quotes doubled.
void appendCell(std::string& out, std::string value) {
  // Commas are replaced before the quoting check, so a comma alone never causes quoting: an
  // address with the added comma part is written unquoted, with a full stop.
  for (char& c : value) {
    if (c == ',') c = '.';
  }
  if (value.find_first_of("\"\r\n") == std::string::npos) {
    out += value;
    return;
  }
  out += '"';
  for (const char c : value) {
    // Every quote is written twice, so a"b becomes "a""b" once the outer quotes are added.
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

std::string digits(Random& random, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += static_cast<char>('0' + random.below(10));
  return s;
}

}  // namespace

std::string sampleExport(int rows) {
  Random random(20240601);
  std::string utf8 = "名称,地区,地址,姓名,联系,业务";
  for (int row = 0; row < rows; ++row) {
    utf8 += "\r\n";
    const std::uint32_t city = random.below(std::size(kCities));
    const std::string_view trade = random.pick(kTrades);
    // Dropping the last three bytes of the city removes its last character, since each of these
    // characters takes three bytes in UTF-8.
    const std::string name = std::string(kCities[city].substr(0, kCities[city].size() - 3)) +
                             std::string(random.pick(kWords)) + std::string(trade) +
                             std::string(random.pick(kKinds));
    std::string address = std::string(kCities[city]) + std::string(random.pick(kDistricts)) +
                          std::to_string(1 + random.below(300)) + "号";
    if (random.below(8) == 0) address += ",3楼";  // a comma, as many addresses hold
    // About one row in fifty gets a CR LF inside its address, so that cell is quoted across a line
    // break.
    if (random.below(50) == 0) address += "\r\n(后门进)";
    // About one row in ten has no contact person, which gives an empty cell.
    const std::string person =
        random.below(10) == 0
            ? std::string()
            : std::string(random.pick(kSurnames)) + std::string(random.pick(kGivenNames)) + "先生";
    std::string contact;
    // Four contact shapes with equal chance. The last holds double quotes, which appendCell
    // doubles inside a quoted cell.
    switch (random.below(4)) {
      case 0:
        contact = "1" + digits(random, 10);
        break;
      case 1:
        contact = "0" + digits(random, 3) + "-" + digits(random, 8);
        break;
      case 2:
        contact =
            "手机:1" + digits(random, 10) + " 电话:0" + digits(random, 2) + "-" + digits(random, 8);
        break;
      default:
        contact =
            "联系人\"" + std::string(random.pick(kSurnames)) + "经理\" 1" + digits(random, 10);
        break;
    }
    const std::string business =
        std::string(trade) + "批发、零售;" + std::string(random.pick(kTrades)) + "销售";

    std::string line;
    appendCell(line, name);
    line += ',';
    appendCell(line, std::string(kProvinces[city]) + " " + std::string(kCities[city]));
    line += ',';
    appendCell(line, address);
    line += ',';
    appendCell(line, person);
    line += ',';
    appendCell(line, contact);
    line += ',';
    appendCell(line, business);
    utf8 += line;
  }
  // Converted once at the end. The header, separators and digits are ASCII, which keeps the same
  // bytes in GBK.
  return utf8ToGbk(utf8);
}

}  // namespace vellox::viewer::testing
