/*
 * Gives each Phrase value its Chinese interface or message text, stored once as UTF-8 in a
 * constexpr table whose rows sit at the position of their enum value. A compile-time check holds
 * the table to one row per value, in enum order, so both lookups can index it directly by the cast
 * enum value. phrase() hands out the text converted by utf8ToGbk into a second table that is built
 * on its first call and then kept. phraseUtf8() reads the UTF-8 row itself.
 */
#include "text/phrases.h"

#include <array>
#include <string_view>

#include "text/codepage.h"

namespace pindlewick {
namespace {

// One row: the enum value it belongs to and its UTF-8 text. Lookups go by position, so the phrase
// field is read only by the compile-time check.
struct Entry {
  Phrase phrase;
  std::string_view utf8;
};

// Rows must follow the enum's order with none left out, because the lookups below index this array
// by the enum's numeric value. Two phrases may share a text, as parseStartingEnd and
// mergeStartingEnd both do with "P。".
constexpr Entry kPhrases[] = {
    {Phrase::urlLabel, "URL："},
    {Phrase::fromPartLabel, "从P"},
    {Phrase::toPartLabel, "下载到P"},
    {Phrase::folderLabel, "保存位置："},
    {Phrase::startButton, "开始下载"},
    {Phrase::notStarted, "下载未开始"},
    {Phrase::speedHeading, "下载速度"},
    {Phrase::cannotStartBatch, "不能启动下载任务!"},
    {Phrase::saveFolderName, "PR教程"},
    {Phrase::highestQuality, "最高画质"},
    {Phrase::loginButton, "登录"},
    {Phrase::logoutButton, "退出登录"},
    {Phrase::qrDialogTitle, "扫码登录"},
    {Phrase::urlLabelName, "标签1"},
    {Phrase::fromPartLabelName, "标签2"},
    {Phrase::toPartLabelName, "标签3"},
    {Phrase::folderLabelName, "标签4"},
    {Phrase::statusLabelName, "标签5"},
    {Phrase::speedLabelName, "标签6"},
    {Phrase::percentLabelName, "标签7"},
    {Phrase::pageUrlBoxName, "编辑框1"},
    {Phrase::firstPartBoxName, "编辑框2"},
    {Phrase::lastPartBoxName, "编辑框3"},
    {Phrase::folderBoxName, "编辑框4"},
    {Phrase::startButtonName, "按钮1"},
    {Phrase::progressBarName, "进度条1"},
    {Phrase::qualityChoiceName, "组合框1"},
    {Phrase::loginButtonName, "按钮2"},
    {Phrase::accountLabelName, "标签8"},
    {Phrase::parseStarting, "开始解析"},
    {Phrase::parseStartingEnd, "P。"},
    {Phrase::parseFailedEnd, "P解析失败。"},
    {Phrase::parseFailedBecause, "P解析失败："},
    {Phrase::fullStop, "。"},
    {Phrase::parseDone, "解析"},
    {Phrase::parseDoneEnd, "P完成，正在下载。"},
    {Phrase::parseDoneQuality, "P完成（"},
    {Phrase::parseDoneQualityEnd, "），正在下载。"},
    {Phrase::mergeStarting, "正在合并"},
    {Phrase::mergeStartingEnd, "P。"},
    {Phrase::streamEncrypted, "视频流已加密，无法保存"},
    {Phrase::batchDone, "任务完成。"},
    {Phrase::messageCaption, "信息："},
    {Phrase::noInternet, "Internet连接错误!"},
    {Phrase::cannotOpenUrl, "不能打开该URL!"},
    {Phrase::cannotOpenFile, "不能打开本地的文件!"},
    {Phrase::readFailed, "读文件出错!"},
    {Phrase::mergeFailed, "合并视频和音频出错!"},
    {Phrase::writeFailed, "写文件出错!"},
    {Phrase::fileBeingWritten, "另一个下载任务正在写入该文件!"},
    {Phrase::outOfMemory, "内存不足!"},
    {Phrase::partFailedInternally, "处理出错!"},
    {Phrase::speedUnit, "KB/秒"},
    {Phrase::summaryDownloaded, "汇总：下载 "},
    {Phrase::summaryFailed, "，失败 "},
    {Phrase::summaryFailedPartsOpen, "（"},
    {Phrase::summaryFailedPartsClose, "）"},
    {Phrase::summaryComplete, "，已完整 "},
    {Phrase::summaryRetryFailed, "；重试失败的分P："},
    {Phrase::formatMp4, "格式 MP4"},
    {Phrase::titleMarker, "标题"},
    {Phrase::descriptionMarker, "描述"},
    {Phrase::quotePlaceholder, "#引号"},
    {Phrase::siteNoAnswer, "站点没有回应"},
    {Phrase::siteHttpStatus, "站点答复HTTP状态"},
    {Phrase::siteUnreadable, "站点的答复无法读取"},
    {Phrase::siteCode, "站点答复错误代码"},
    {Phrase::siteBadRequest, "请求有误"},
    {Phrase::siteNoPermission, "没有访问权限"},
    {Phrase::siteNoSuchVideo, "视频不存在"},
    {Phrase::siteNotLoggedIn, "需要登录"},
    {Phrase::siteTooFrequent, "请求过于频繁"},
    {Phrase::siteNotVisible, "视频不可见"},
    {Phrase::siteUnderReview, "视频正在审核"},
    {Phrase::siteUploaderOnly, "视频仅UP主自己可见"},
    {Phrase::siteMemberOnly, "需要大会员"},
    {Phrase::siteRegionLocked, "所在地区无法观看"},
    {Phrase::sitePreviewOnly, "只能看预览"},
    {Phrase::sitePaidOnly, "需要付费"},
    {Phrase::siteRiskControl, "站点拒绝了请求（风控），请稍后再试"},
    {Phrase::siteDashOnly, "只有音视频分离的流，没有MP4"},
    {Phrase::siteSeveralPieces, "视频被分成了"},
    {Phrase::siteSeveralPiecesEnd, "段"},
    {Phrase::siteNoStream, "答复中没有视频地址"},
    {Phrase::siteNoSignature, "无法生成请求签名"},
    {Phrase::siteNamesNoVideo, "地址没有指向视频"},
    {Phrase::sitePastEnd, "视频只有"},
    {Phrase::sitePastEndEnd, "个分P"},
    {Phrase::siteNoSuchPart, "视频没有这个分P"},
    {Phrase::markerMembership, "大会员"},
    {Phrase::markerRegion, "地区"},
    {Phrase::siteListPastEnd, "共"},
    {Phrase::siteListPastEndEnd, "集"},
    {Phrase::episodeNumbered, "第"},
    {Phrase::episodeNumberedEnd, "话"},
    {Phrase::collectionIs, "这是合集《"},
    {Phrase::seriesIs, "这是视频列表《"},
    {Phrase::seasonIs, "这是番剧《"},
    {Phrase::listTitleEnd, "》，共"},
    {Phrase::listCountEnd, "集，按集下载。"},
    {Phrase::qualityDolbyVision, "杜比视界"},
    {Phrase::qualityRepaired, "智能修复"},
    {Phrase::qualityNumbered, "画质"},
    {Phrase::qrScanned, "已扫码，请在手机上确认。"},
    {Phrase::qrExpired, "二维码已过期。"},
    {Phrase::loginSucceeded, "登录成功："},
    {Phrase::qrWaiting, "请用哔哩哔哩手机客户端扫码。"},
    {Phrase::cookieRefused, "登录失败：该Cookie无效。"},
    {Phrase::notLoggedIn, "未登录"},
    {Phrase::loginExpired, "登录已失效，请重新登录。"},
    {Phrase::loggedInAs, "已登录："},
    {Phrase::memberMark, "（大会员）"},
    {Phrase::loginNotStored, "登录无法保存。"},
    {Phrase::loginNotRemoved, "登录无法删除。"},
    {Phrase::requestPlatform, "700 当前系统不支持WinHttp服务!"},
    {Phrase::requestUrl, "701 解析URL地址失败!"},
    {Phrase::requestSession, "702 创建WinHttp会话失败!"},
    {Phrase::requestConnection, "703 创建WinHttp连接失败!"},
    {Phrase::requestRequest, "704 创建WinHttp请求失败!"},
    {Phrase::requestTimeouts, "705 设置超时时间失败!"},
    {Phrase::requestCredentials, "707 设置代理凭证失败!"},
    {Phrase::requestCookieOption, "708 禁止自动设置Cookies失败!"},
    {Phrase::requestHeaders, "710 设置协议头失败!"},
    {Phrase::requestSend, "711 发送请求失败!"},
    {Phrase::requestNoResponse, "712 服务器未响应!"},
    {Phrase::requestRead, "713 读取数据失败!"},
};

constexpr std::size_t kPhraseCount = std::size(kPhrases);
// Evaluated at compile time. It returns false at the first row whose phrase value differs from its
// position; for example, swapping the first two rows would put value 1 at row 0.
constexpr bool inEnumOrder() {
  for (std::size_t i = 0; i < kPhraseCount; ++i) {
    if (static_cast<std::size_t>(kPhrases[i].phrase) != i) return false;
  }
  return true;
}
// Together the checks mean row i holds the phrase whose value is i for every value from 0 to
// requestRead, so requestRead has to remain the enum's last value for the count to cover them all.
static_assert(kPhraseCount == static_cast<std::size_t>(Phrase::requestRead) + 1 && inEnumOrder(),
              "every phrase has its text, in the order of the enum");

// The table in code page 936, made once on first use.
std::array<Text, kPhraseCount> convertAll() {
  std::array<Text, kPhraseCount> converted;
  // Converted in table order, so converted[i] stays paired with kPhrases[i].
  for (std::size_t i = 0; i < kPhraseCount; ++i) converted[i] = utf8ToGbk(kPhrases[i].utf8);
  return converted;
}

}  // namespace

TextView phrase(Phrase which) {
  // A function-local static, so convertAll runs only on the first call, and C++ runs that
  // initialization once even when threads call at the same moment; later calls reuse the table.
  static const std::array<Text, kPhraseCount> converted = convertAll();
  // which must be a declared Phrase value; the index is not checked against kPhraseCount.
  return converted[static_cast<std::size_t>(which)];
}

// The same row's text without conversion, read straight from the constexpr table, so it needs no
// first-use setup.
std::string_view phraseUtf8(Phrase which) { return kPhrases[static_cast<std::size_t>(which)].utf8; }

}  // namespace pindlewick
