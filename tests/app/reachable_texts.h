// The widest texts each label of the window can come to show, in UTF-8: the
// Qt window and the Win32 window must both hold every one of them whole.
#pragma once

#include <string>
#include <vector>

namespace pindlewick::testing {

struct ReachableTexts {
  const char* name;
  std::vector<std::string> texts;
};

inline const std::vector<ReachableTexts>& reachableLabelTexts() {
  static const std::vector<ReachableTexts> labels = {
      {"标签1", {"URL："}},
      {"标签2", {"从P"}},
      {"标签3", {"下载到P"}},
      {"标签4", {"保存位置："}},
      {"标签5",
       {"下载未开始", "开始解析2147483647P。", "解析2147483647P完成，正在下载。",
        // The widest quality names, and a number the site never gave a name.
        "解析2147483647P完成（HDR Vivid），正在下载。", "解析2147483647P完成（杜比视界），正在下载。",
        "解析2147483647P完成（画质-2147483648），正在下载。", "正在合并2147483647P。", "2147483647P解析失败。",
        "2147483647P解析失败：只有音视频分离的流，没有MP4。", "2147483647P解析失败：视频流已加密，无法保存。",
        "站点拒绝了请求（风控），请稍后再试。", "任务完成。"}},
      {"标签7", {"100%", "100.00%"}},
      {"标签6", {"下载速度", "999999.99KB/秒"}},
      // A longer account name is cut short with "…".
      {"标签8", {"未登录", "登录已失效，请重新登录。", "已登录：哔哩哔哩用户（大会员）", "登录无法删除。"}},
  };
  return labels;
}

}  // namespace pindlewick::testing
