/*
 * Signs a query string. The two keys are the file names, without extension, of their links.
 * mixinKey picks 32 characters of the joined keys in the fixed kMixinOrder. signedQuery then adds
 * the wts time, sorts and strips the parameters, encodes them, and appends as w_rid the MD5 hex of
 * the encoded query followed by the mixin.
 */
#include "site/wbi.h"

#include <algorithm>
#include <array>
#include <utility>

#include "site/md5.h"
#include "site/percent_encoding.h"

namespace pindlewick::site {
namespace {

constexpr std::array<std::size_t, 32> kMixinOrder = {
    46, 47, 18, 2,  53, 8,  23, 32, 15, 50, 10, 31, 58, 3,  45, 35,
    27, 43, 5,  49, 33, 9,  42, 19, 29, 28, 14, 39, 12, 38, 41, 13,
};

constexpr std::string_view kFilteredCharacters = "!'()*";

std::string withoutFilteredCharacters(std::string value) {
  std::erase_if(value, [](char c) { return kFilteredCharacters.find(c) != std::string_view::npos; });
  return value;
}

}  // namespace

std::string wbiKeyOfUrl(std::string_view url) {
  const std::size_t slash = url.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? url : url.substr(slash + 1);
  // ".../abc.png" gives "abc"; a name with no dot is kept whole.
  return std::string(name.substr(0, name.find('.')));
}

std::string mixinKey(std::string_view imgKey, std::string_view subKey) {
  const std::string raw = std::string(imgKey) + std::string(subKey);
  std::string mixin;
  // at throws std::out_of_range when the joined keys are too short for an index in the table.
  for (const std::size_t index : kMixinOrder) mixin += raw.at(index);
  return mixin;
}

std::string signedQuery(QueryParameters parameters, std::string_view mixin, std::int64_t wts) {
  parameters.emplace_back("wts", std::to_string(wts));
  // Sorted before encoding, so the caller's order does not change the signature. The filtering
  // after it touches values only.
  std::sort(parameters.begin(), parameters.end());
  for (auto& [name, value] : parameters) value = withoutFilteredCharacters(std::move(value));
  const std::string query = encodedFields(parameters);
  const std::string rid = md5Hex(query + std::string(mixin));
  // An empty digest gives an empty result rather than a query without w_rid.
  if (rid.empty()) return {};
  return query + "&w_rid=" + rid;
}

}  // namespace pindlewick::site
