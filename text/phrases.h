// Every Chinese text the program shows or looks for, written once in UTF-8
// (text/phrases.cpp) and given out in code page 936, or as written where the
// caller's texts are UTF-8.
#pragma once

#include <string_view>

#include "text/text.h"

namespace pindlewick {

enum class Phrase {
  // The window
  urlLabel,          // URL：
  fromPartLabel,     // 从P
  toPartLabel,       // 下载到P
  folderLabel,       // 保存位置：
  startButton,       // 开始下载
  notStarted,        // 下载未开始
  speedHeading,      // 下载速度
  cannotStartBatch,  // 不能启动下载任务!
  saveFolderName,    // PR教程, the save folder's name at start
  highestQuality,    // 最高画质, the quality choice without a ceiling
  loginButton,       // 登录
  logoutButton,      // 退出登录
  qrDialogTitle,     // 扫码登录
  // The window's controls as its form names them
  urlLabelName,       // 标签1
  fromPartLabelName,  // 标签2
  toPartLabelName,    // 标签3
  folderLabelName,    // 标签4
  statusLabelName,    // 标签5
  speedLabelName,     // 标签6
  percentLabelName,   // 标签7
  pageUrlBoxName,     // 编辑框1
  firstPartBoxName,   // 编辑框2
  lastPartBoxName,    // 编辑框3
  folderBoxName,      // 编辑框4
  startButtonName,    // 按钮1
  progressBarName,    // 进度条1
  qualityChoiceName,  // 组合框1
  loginButtonName,    // 按钮2
  accountLabelName,   // 标签8
  // A part's status line: before and after its number
  parseStarting,     // 开始解析 n P。
  parseStartingEnd,
  parseFailedEnd,    // n P解析失败。
  parseFailedBecause,  // n P解析失败： reason 。
  fullStop,
  parseDone,         // 解析 n P完成，正在下载。
  parseDoneEnd,
  parseDoneQuality,     // 解析 n P完成（ Q ），正在下载。
  parseDoneQualityEnd,
  mergeStarting,     // 正在合并 n P。
  mergeStartingEnd,
  streamEncrypted,   // n P解析失败： 视频流已加密，无法保存 。
  batchDone,         // 任务完成。
  // Messages
  messageCaption,    // 信息：
  noInternet,        // Internet连接错误!
  cannotOpenUrl,     // 不能打开该URL!
  cannotOpenFile,    // 不能打开本地的文件!
  readFailed,        // 读文件出错!
  mergeFailed,       // 合并视频和音频出错!
  writeFailed,       // 写文件出错!
  fileBeingWritten,  // 另一个下载任务正在写入该文件!
  outOfMemory,       // 内存不足!
  partFailedInternally,  // 处理出错!
  speedUnit,         // KB/秒
  // The command line's closing summary, around its counts and part lists
  summaryDownloaded,     // 汇总：下载 n
  summaryFailed,         // ，失败 n
  summaryFailedPartsOpen,  // （ 2P 5P ）
  summaryFailedPartsClose,
  summaryComplete,       // ，已完整 n
  summaryRetryFailed,    // ；重试失败的分P： --parts 2,5-7
  // The parse service's answer page
  formatMp4,         // 格式 MP4
  titleMarker,       // 标题
  descriptionMarker, // 描述
  // Stands for a double quote in cookie markers and regex patterns
  quotePlaceholder,  // #引号
  // Why the site gave no stream for a part; a number goes between a phrase
  // and its ...End
  siteNoAnswer,        // 站点没有回应
  siteHttpStatus,      // 站点答复HTTP状态 n
  siteUnreadable,      // 站点的答复无法读取
  siteCode,            // 站点答复错误代码 n
  siteBadRequest,      // 请求有误
  siteNoPermission,    // 没有访问权限
  siteNoSuchVideo,     // 视频不存在
  siteNotLoggedIn,     // 需要登录
  siteTooFrequent,     // 请求过于频繁
  siteNotVisible,      // 视频不可见
  siteUnderReview,     // 视频正在审核
  siteUploaderOnly,    // 视频仅UP主自己可见
  siteMemberOnly,      // 需要大会员
  siteRegionLocked,    // 所在地区无法观看
  sitePreviewOnly,     // 只能看预览
  sitePaidOnly,        // 需要付费
  siteRiskControl,     // 站点拒绝了请求（风控），请稍后再试
  siteDashOnly,        // 只有音视频分离的流，没有MP4
  siteSeveralPieces,   // 视频被分成了 n 段
  siteSeveralPiecesEnd,
  siteNoStream,        // 答复中没有视频地址
  siteNoSignature,     // 无法生成请求签名
  siteNamesNoVideo,    // 地址没有指向视频
  sitePastEnd,         // 视频只有 n 个分P
  sitePastEndEnd,
  siteNoSuchPart,      // 视频没有这个分P
  // What the message of a refused bangumi stream names: a membership, a region
  markerMembership,    // 大会员
  markerRegion,        // 地区
  siteListPastEnd,     // 共 n 集 (a collection's, series' or season's)
  siteListPastEndEnd,
  episodeNumbered,     // 第 n 话, a bangumi episode's number
  episodeNumberedEnd,
  // What the parts of a batch are when they are not one video's
  collectionIs,        // 这是合集《TITLE》，共N集，按集下载。
  seriesIs,            // 这是视频列表《TITLE》…
  seasonIs,            // 这是番剧《TITLE》…
  listTitleEnd,        // 》，共
  listCountEnd,        // 集，按集下载。
  // Names of the site's video qualities that are not plain resolutions
  qualityDolbyVision,  // 杜比视界
  qualityRepaired,     // 智能修复
  qualityNumbered,     // 画质 n
  // The QR login
  qrScanned,           // 已扫码，请在手机上确认。
  qrExpired,           // 二维码已过期。
  loginSucceeded,      // 登录成功： NAME
  qrWaiting,           // 请用哔哩哔哩手机客户端扫码。
  // The login and its state
  cookieRefused,       // 登录失败：该Cookie无效。
  notLoggedIn,         // 未登录
  loginExpired,        // 登录已失效，请重新登录。
  loggedInAs,          // 已登录： NAME
  memberMark,          // 已登录：NAME （大会员）
  loginNotStored,      // 登录无法保存。
  loginNotRemoved,     // 登录无法删除。
  // The HTTP request's numbered failures
  requestPlatform,     // 700
  requestUrl,          // 701
  requestSession,      // 702
  requestConnection,   // 703
  requestRequest,      // 704
  requestTimeouts,     // 705
  requestCredentials,  // 707
  requestCookieOption, // 708
  requestHeaders,      // 710
  requestSend,         // 711
  requestNoResponse,   // 712
  requestRead,         // 713
};

// The phrase in code page 936.
TextView phrase(Phrase which);

// The phrase as written, in UTF-8.
std::string_view phraseUtf8(Phrase which);

}  // namespace pindlewick
