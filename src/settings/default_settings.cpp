/*
 * Builds the GBK texts of the built-in settings once during static initialization and writes them
 * into the settings and About controls. applyDefaultSettings writes every default. keepAboutText
 * makes the About box read-only in effect by rewriting it. applyFilterPreset swaps only the filter
 * pattern.
 */
#include "settings/default_settings.h"

#include <string>

#include "text/codepage.h"
#include "text/gbk_literal.h"

namespace vellox {

using namespace literals;

namespace {

// One entry per field-list line, in the "key[#][*]--title" form. The six entries marked "#" are
// the collected ones, and only the title entry also carries "*". The latitude entry holds a lone
// LF before its title, inside the CR LF joins.
constexpr const char* kFieldLines[] = {
    "searchResultfoSortnum1--序号",       "searchResultfoProviderid--编号",
    "searchResultfoImageSmall--图中",     "searchResultfoImageBig--图大",
    "searchResultfoUrl--URL",             "searchResultfoMiUrl--miniURL",
    "searchResultfoTitle#*--名称",        "searchResultfoClass--等级",
    "searchResultfoMeasureUnit--测量",    "searchResultfoPublicTime--时间",
    "searchResultfoPublicYearTime--年份", "searchResultfoEndTime--结束时间",
    "searchResultfoBespeakAmount--预约量", "searchResultfoUnitPrice--单价",
    "searchResultfoCompany--单位",        "searchResultfohcbu--hcbu",
    "searchResultfoZone#--地区",          "searchResultfoLoginDate--登录日期",
    "searchResultfoAddress#--地址",       "searchResultfoLongitude--经度",
    "searchResultfoLatitude--\n纬度",     "searchResultfoTenMedal--奖章",
    "searchResultfoUserName#--姓名",      "searchResultfoBrand--品牌",
    "searchResultfoPaNum--PA数",          "searchResultfoBm--BM",
    "searchResultfoCapital--资本",        "searchResultfoCapitalUnit--资本单位",
    "searchResultfoText#--联系",          "searchResultfoTp#--业务",
    "searchResultfoReadNum--阅读数",      "searchResultfoReplyNum--回复数",
    "searchResultfoRforumclass--Rforumclass", "searchResultfoFbIndexPage--索引页",
    "searchResultfommt--MMT",             "searchResultfoAs--用途",
    "searchResultfoMiniShop--迷你店",     "searchResultfoId--身份证件",
    "searchResultfoTrading--交易",        "searchResultfoSecurity--安全",
    "searchResultfoWireless--无线",       "searchResultfoMallMark--商标",
    "searchResultfoPayMethod--支付方法",  "searchResultfoSalesVolume--销售额",
    "searchResultfoSalesCount--销售数",   "searchResultfoDistance--距离",
    "searchResultfoST--装货单",
};


// Converted once, before main; the public references below refer to these.
const Text defaultFieldList = utf8ToGbk(joinText(kFieldLines, "\r\n"));
// The six titles are those of the six "#" entries, in the same order, from 名称 for
// searchResultfoTitle to 业务 for searchResultfoTp.
const Text defaultColumnTitles = utf8ToGbk(joinText(std::initializer_list<std::string_view>{"名称", "地区", "地址", "姓名", "联系", "业务"}, "\r\n"));
// The digits pattern is plain ASCII, so it needs no conversion to GBK.
const Text defaultFilterPattern(kDigitsPattern);
// Seven lines, two of them empty, joined by CR LF and converted to GBK; keepAboutText compares the
// About box against exactly these bytes.
const Text aboutText = utf8ToGbk(joinText(std::initializer_list<std::string_view>{
    "Vellox 由 Brightmoor 制作",
    "",
    "项目主页: https://www.vellox.example/",
    "使用说明: https://www.vellox.example/guide",
    "联系邮箱: support@vellox.example",
    "",
    "2016-08-05",
}, "\r\n"));

}  // namespace

// Callers outside this file reach the converted texts only through these references.
const Text& kDefaultFieldList = defaultFieldList;
const Text& kDefaultColumnTitles = defaultColumnTitles;
const Text& kDefaultFilterPattern = defaultFilterPattern;
const Text& kAboutText = aboutText;

void applyDefaultSettings(Window& window) {
  // The picker first, so that its remembered position is 0 while the texts below rebuild it.
  window.clearItems(Control::组合框_正则过滤);
  // Value 0 is the no-filter entry, which rebuildColumnTitles also puts first.
  window.addItem(Control::组合框_正则过滤, "不过滤"_gbk, 0);
  window.selectItem(Control::组合框_正则过滤, 0);
  // The field list goes in before the titles, because deriving from it also writes the titles box;
  // the next line then leaves the six default titles there.
  window.setText(Control::编辑框_JSON_子路径, kDefaultFieldList);
  window.setText(Control::编辑框_JSON_titleNAME, kDefaultColumnTitles);
  window.setText(Control::编辑框_About, kAboutText);
  window.setTicked(Control::选择框_跳过空白项目, false);
  window.setTicked(Control::选择框_展示名称, true);
  // The filter pattern is written last, after the picker and the titles are settled.
  window.setText(Control::编辑框_过滤条件, kDefaultFilterPattern);
}

void keepAboutText(Window& window) {
  // Writing only on a difference ends the loop when the rewrite itself raises another change of
  // the box.
  if (window.text(Control::编辑框_About) != kAboutText) window.setText(Control::编辑框_About, kAboutText);
}

// Any other control leaves the filter text untouched; all three patterns are ASCII and go in as
// they are.
void applyFilterPreset(Window& window, Control preset) {
  switch (preset) {
    case Control::单选框_正则座机: window.setText(Control::编辑框_过滤条件, Text(kLandlinePattern)); break;
    case Control::单选框_正则手机: window.setText(Control::编辑框_过滤条件, Text(kMobilePattern)); break;
    case Control::单选框_正则通用: window.setText(Control::编辑框_过滤条件, Text(kDigitsPattern)); break;
    default: break;
  }
}

}  // namespace vellox
