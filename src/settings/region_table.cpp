/*
 * Flattens the built-in province rows into one GBK "province:city" table, then parses it back into
 * state.g_regions, one entry per province. fillProvincePicker loads the table and numbers each
 * province by its 1-based position. fillCityPicker reads the selected province's value back as a
 * position into g_regions, so it must run after a load. It then lists that province's cities.
 */
#include "settings/region_table.h"

#include <initializer_list>
#include <set>
#include <string_view>

#include "text/codepage.h"

namespace vellox {
namespace {

// A province with its cities; the first city always repeats the province, so the city list starts
// with the province itself.
struct RegionRow {
  std::string_view province;
  std::initializer_list<std::string_view> cities;
};

// Row order is the order of the province picker and of g_regions: 35 rows, 401 cities in all.
const RegionRow kRegionRows[] = {
    {"所有地区", {"所有地区"}},
    {"北京市", {"北京市"}},
    {"上海市", {"上海市"}},
    {"天津市", {"天津市"}},
    {"重庆市", {"重庆市"}},
    {"云南省", {"云南省", "临沧市", "丽江市", "保山市", "大理白族自治州", "思茅市", "昆明市", "昭通市", "曲靖市", "玉溪市", "楚雄彝族自治州", "红河哈尼族彝族自治州", "开远市"}},
    {"内蒙古自治区", {"内蒙古自治区", "乌兰察布市", "乌海市", "兴安盟", "包头市", "呼伦贝尔市", "呼和浩特市", "巴彦淖尔市", "赤峰市", "通辽市", "鄂尔多斯市", "锡林浩特市", "锡林郭勒盟", "阿拉善盟"}},
    {"台湾省", {"台湾省", "云林县", "南投县", "台东县", "台中县", "台中市", "台北县", "台北市", "台南县", "台南市", "嘉义市", "基隆市", "宜兰县", "屏东县", "彰化县", "新竹县", "新竹市", "桃园县", "澎湖县", "花莲县", "苗栗县", "高雄县", "高雄市"}},
    {"吉林省", {"吉林省", "吉林市", "四平市", "松原市", "白城市", "白山市", "辽源市", "通化市", "长春市", "延边朝鲜族自治州"}},
    {"四川省", {"四川省", "乐山市", "内江市", "南充市", "宜宾市", "巴中市", "广元市", "广安市", "德阳市", "成都市", "攀枝花市", "泸州市", "眉山市", "绵阳市", "自贡市", "资阳市", "达州市", "遂宁市", "雅安市"}},
    {"宁夏回族自治区", {"宁夏回族自治区", "中卫市", "吴忠市", "固原市", "石嘴山市", "银川市"}},
    {"安徽省", {"安徽省", "亳州市", "六安市", "合肥市", "安庆市", "宣城市", "宿州市", "巢湖市", "池州市", "淮北市", "淮南市", "滁州市", "芜湖市", "蚌埠市", "铜陵市", "阜阳市", "马鞍山市", "黄山市"}},
    {"山东省", {"山东省", "东营市", "临沂市", "威海市", "德州市", "日照市", "枣庄市", "泰安市", "济南市", "济宁市", "淄博市", "滨州市", "潍坊市", "烟台市", "聊城市", "菏泽市", "莱芜市", "青岛市"}},
    {"山西省", {"山西省", "临汾市", "吕梁市", "大同市", "太原市", "忻州市", "晋中市", "晋城市", "朔州市", "运城市", "长治市", "阳泉市"}},
    {"广东省", {"广东省", "东莞市", "中山市", "云浮市", "佛山市", "广州市", "惠州市", "揭阳市", "梅州市", "汕头市", "汕尾市", "江门市", "河源市", "深圳市", "清远市", "湛江市", "潮州市", "珠海市", "肇庆市", "茂名市", "阳江市", "韶关市"}},
    {"广西省", {"广西省", "北海市", "南宁市", "崇左市", "来宾市", "柳州市", "桂林市", "梧州市", "河池市", "玉林市", "百色市", "贵港市", "贺州市", "钦州市", "防城港市"}},
    {"新疆维吾尔自治区", {"新疆维吾尔自治区", "乌鲁木齐市", "克拉玛依市", "吐鲁番地区", "和田地区", "哈密地区", "喀什地区", "塔城地区", "昌吉回族自治州", "直辖行政单位", "阿克苏地区", "石河子", "阿拉尔", "图木舒克", "五家渠", "克孜勒苏柯尔克孜自治州", "巴音郭楞蒙古族自治州", "博尔塔拉蒙古自治州", "伊利哈萨克自治州", "阿勒泰地区"}},
    {"江苏省", {"江苏省", "南京市", "南通市", "宿迁市", "常州市", "徐州市", "扬州市", "无锡市", "泰州市", "淮安市", "盐城市", "苏州市", "连云港市", "镇江市"}},
    {"江西省", {"江西省", "上饶市", "九江市", "南昌市", "吉安市", "宜春市", "抚州市", "新余市", "景德镇市", "萍乡市", "赣州市", "鹰潭市"}},
    {"河北省", {"河北省", "保定市", "唐山市", "廊坊市", "张家口市", "承德市", "沧州市", "石家庄市", "秦皇岛市", "衡水市", "邢台市", "邯郸市"}},
    {"河南省", {"河南省", "三门峡市", "信阳市", "南阳市", "周口市", "商丘市", "安阳市", "平顶山市", "开封市", "新乡市", "洛阳市", "漯河市", "濮阳市", "焦作市", "许昌市", "郑州市", "驻马店市", "鹤壁市", "济源市"}},
    {"浙江省", {"浙江省", "丽水市", "台州市", "嘉兴市", "宁波市", "杭州市", "温州市", "湖州市", "绍兴市", "舟山市", "衢州市", "金华市"}},
    {"海南省", {"海南省", "万宁市", "三亚市", "东方市", "中沙群岛的岛礁及其海域", "临高县", "乐东黎族自治县", "五指山市", "保亭黎族苗族自治县", "儋州市", "南沙群岛", "定安县", "屯昌县", "文昌市", "昌江黎族自治县", "海口市", "澄迈县", "琼中黎族苗族自治县", "琼海市", "白沙黎族自治县", "西沙群岛", "陵水黎族自治县"}},
    {"湖北省", {"湖北省", "仙桃市", "十堰市", "咸宁市", "天门市", "孝感市", "宜昌市", "恩施土家族苗族自治州", "武汉市", "潜江市", "荆州市", "荆门市", "襄樊市", "鄂州市", "随州市", "黄冈市", "黄石市"}},
    {"湖南省", {"湖南省", "娄底市", "岳阳市", "常德市", "张家界市", "怀化市", "株洲市", "永州市", "湘潭市", "湘西土家族苗族自治州", "益阳市", "衡阳市", "邵阳市", "郴州市", "长沙市"}},
    {"澳门特别行政区", {"澳门特别行政区", "澳门市"}},
    {"甘肃省", {"甘肃省", "临夏回族自治州", "兰州市", "嘉峪关市", "天水市", "定西市", "平凉市", "庆阳市", "张掖市", "武威市", "白银市", "酒泉市", "金昌市", "陇南市"}},
    {"福建省", {"福建省", "三明市", "南平市", "厦门市", "宁德市", "泉州市", "漳州市", "福州市", "莆田市", "龙岩市"}},
    {"西藏自治区", {"西藏自治区", "拉萨市", "日喀则地区", "昌都地区", "林芝地区", "山南地区", "那曲地区", "阿里地区"}},
    {"贵州省", {"贵州省", "六盘水市", "安顺市", "毕节地区", "贵阳市", "遵义市", "铜仁地区", "黔东南苗族侗族自治州", "黔南布依族苗族自治州", "黔西南布依族苗族自治州"}},
    {"辽宁省", {"辽宁省", "丹东市", "大连市", "抚顺市", "朝阳市", "本溪市", "沈阳市", "盘锦市", "营口市", "葫芦岛市", "辽阳市", "铁岭市", "锦州市", "阜新市", "鞍山市", "新民市"}},
    {"陕西省", {"陕西省", "咸阳市", "商洛市", "安康市", "宝鸡市", "延安市", "榆林市", "汉中市", "渭南市", "西安市", "铜川市"}},
    {"青海省", {"青海省", "西宁市", "海东市", "海北藏族自治州", "海南藏族自治州", "海西蒙古族藏族自治州", "黄南藏族自治州", "果洛藏族自治州", "玉树藏族自治州"}},
    {"香港特别行政区", {"香港特别行政区", "香港"}},
    {"黑龙江省", {"黑龙江省"}},
};

// Each city becomes one line, for example "云南省:临沧市"; the lines are joined by CR LF with none after
// the last and converted to GBK in one call.
Text buildRegionTable() {
  std::vector<std::string> rows;
  for (const RegionRow& row : kRegionRows) {
    for (const std::string_view city : row.cities) {
      rows.push_back(std::string(row.province).append(":").append(city));
    }
  }
  return utf8ToGbk(joinText(rows, "\r\n"));
}

}  // namespace

// The lambda runs once during initialization; the reference binds to its function-local static
// table.
const Text& kRegionTable = [] () -> const Text& {
  static const Text table = buildRegionTable();
  return table;
}();

// Lines are grouped by province: a province not seen before opens a new entry, and a repeat
// appends "\" and its city to the last entry. "云南省:云南省" then "云南省:临沧市" gives cities "云南省\临沧市". A
// province's rows must stand together, or its later cities land in whichever entry is last.
int32_t loadRegionTable(ProgramState& state) {
  std::set<Text> seen;
  // Clearing here makes a repeated load rebuild the list instead of appending to it.
  state.g_regions.clear();
  for (const Text& line : splitText(kRegionTable, "\r\n")) {
    const std::vector<Text> pieces = splitText(line, ":");
    const Text province = pieces.empty() ? Text() : pieces[0];
    const Text city = pieces.size() > 1 ? pieces[1] : Text();
    if (seen.insert(province).second) {
      state.g_regions.push_back({province, {}});
    } else {
      // The "\" goes before every city after the first, so the joined text has no leading or
      // trailing separator.
      state.g_regions.back().cities += "\\";
    }
    state.g_regions.back().cities += city;
  }
  return static_cast<int32_t>(state.g_regions.size());
}

void fillProvincePicker(Window& window, ProgramState& state) {
  window.clearItems(Control::组合框_地区);
  const int32_t count = loadRegionTable(state);
  // Item value i is the 1-based position, so fillCityPicker finds the province at element value
  // minus one.
  for (int32_t i = 1; i <= count; ++i) {
    window.addItem(Control::组合框_地区, state.g_regions[static_cast<std::size_t>(i - 1)].province, i);
  }
  // Position 0 is "所有地区"; the city picker is then filled for that selection.
  window.selectItem(Control::组合框_地区, 0);
  fillCityPicker(window, state);
}

void fillCityPicker(Window& window, const ProgramState& state) {
  // Clearing comes first, so an empty table or an out-of-range value leaves the city picker empty.
  window.clearItems(Control::组合框_地区1);
  if (state.g_regions.empty()) return;
  const int32_t k = window.itemValue(Control::组合框_地区, window.selectedItem(Control::组合框_地区));
  // The item values come from loadRegionTable; anything else selects no province.
  if (k < 1 || k > static_cast<int32_t>(state.g_regions.size())) return;
  // The value k = 2 selects 北京市 at element 1; its cities "北京市" split into one item with value 1.
  const std::vector<Text> cities = splitText(state.g_regions[static_cast<std::size_t>(k - 1)].cities, "\\");
  for (std::size_t j = 1; j <= cities.size(); ++j) {
    window.addItem(Control::组合框_地区1, cities[j - 1], static_cast<int32_t>(j));
  }
  window.selectItem(Control::组合框_地区1, 0);
}

}  // namespace vellox
