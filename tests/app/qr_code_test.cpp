// The login's QR code: made by the encoding library, drawn for a terminal,
// and read back from that drawing by a QR decoder (zbarimg, on the Linux side
// under Wine too).
#include "app/qr_code.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/terminal_qr.h"
#include "tests/support/test_servers.h"

namespace pindlewick {
namespace {

using testing::linuxPath;
using testing::readFile;
using testing::runCommand;
using testing::TempDir;

// What the site's generate answer gives as its data.url.
const std::string kLoginUrl =
    "https://passport.bilibili.com/h5-app/passport/login/scan?navhide=1"
    "&qrcode_key=0123456789abcdef0123456789abcdef&from=";

using Modules = std::vector<std::vector<bool>>;  // rows of modules, true for dark

// A terminal drawing read back: its module rows and the line under them.
struct Drawing {
  Modules rows;
  std::string lastLine;
};

// Every line of the code is black on white in explicit colours, reset at its
// end; each character is two modules, the upper and the lower.
Drawing readDrawing(const std::string& text) {
  static const std::string kBlackOnWhite = "\x1b[30;47m";
  static const std::string kReset = "\x1b[0m";
  struct Glyph {
    std::string bytes;
    bool upper, lower;
  };
  static const Glyph kGlyphs[] = {{" ", false, false}, {"\u2580", true, false}, {"\u2584", false, true},
                                  {"\u2588", true, true}};
  Drawing drawing;
  std::vector<std::string> lines;
  for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
    lines.push_back(text.substr(at, end - at));
  }
  EXPECT_TRUE(!text.empty() && text.back() == '\n') << "the drawing's last line has no line break";
  if (lines.empty()) return drawing;
  drawing.lastLine = lines.back();
  lines.pop_back();
  for (const std::string& line : lines) {
    const bool coloured = line.starts_with(kBlackOnWhite) && line.ends_with(kReset) &&
                          line.size() >= kBlackOnWhite.size() + kReset.size();
    EXPECT_TRUE(coloured) << "line " << drawing.rows.size() / 2 << " is not black on white, reset at its end";
    if (!coloured) return drawing;
    std::vector<bool> upper, lower;
    for (std::size_t at = kBlackOnWhite.size(); at < line.size() - kReset.size();) {
      const Glyph* glyph = nullptr;
      for (const Glyph& candidate : kGlyphs) {
        if (line.compare(at, candidate.bytes.size(), candidate.bytes) == 0) glyph = &candidate;
      }
      EXPECT_NE(glyph, nullptr) << "line " << drawing.rows.size() / 2 << " holds something but half blocks";
      if (!glyph) return drawing;
      upper.push_back(glyph->upper);
      lower.push_back(glyph->lower);
      at += glyph->bytes.size();
    }
    drawing.rows.push_back(upper);
    drawing.rows.push_back(lower);
  }
  return drawing;
}

// The code with its quiet zone, light rows below to fill the last line's
// lower half.
Modules withQuietZone(const QrCode& code, std::size_t rows) {
  const int side = code.size + 2 * kQrQuietZone;
  Modules modules(rows, std::vector<bool>(static_cast<std::size_t>(side), false));
  for (int row = 0; row < code.size; ++row) {
    for (int column = 0; column < code.size; ++column) {
      modules[static_cast<std::size_t>(row + kQrQuietZone)][static_cast<std::size_t>(column + kQrQuietZone)] =
          code.dark(row, column);
    }
  }
  return modules;
}

// What zbarimg reads off the modules drawn as a black-on-white bitmap,
// scale pixels per module; "" when it reads no code.
std::string decoded(const Modules& modules, int scale) {
  const TempDir dir;
  const auto image = dir.path() / "code.pbm";
  const auto text = dir.path() / "code.txt";
  {
    std::ofstream out(image, std::ios::binary);
    out << "P1\n" << modules.at(0).size() * scale << ' ' << modules.size() * scale << '\n';
    for (const std::vector<bool>& row : modules) {
      std::string pixels;
      for (const bool dark : row) pixels.append(static_cast<std::size_t>(scale), dark ? '1' : '0');
      for (int i = 0; i < scale; ++i) out << pixels << '\n';
    }
  }
  if (!runCommand({"sh", "-c", "zbarimg --raw -q \"$1\" >\"$2\"", "zbarimg", linuxPath(image), linuxPath(text)})) {
    return {};
  }
  std::string read = readFile(text);
  if (read.ends_with('\n')) read.pop_back();
  return read;
}

TEST(QrCode, TheTerminalDrawingOfTheLoginAddressDecodesToIt) {
  const std::optional<QrCode> code = encodeQr(kLoginUrl);
  ASSERT_TRUE(code) << "no code for the login address";
  ASSERT_EQ(code->modules.size(), static_cast<std::size_t>(code->size * code->size));

  const Drawing drawing = readDrawing(terminalQr(*code, kLoginUrl));
  EXPECT_EQ(drawing.lastLine, kLoginUrl);
  const std::size_t rows = static_cast<std::size_t>(code->size + 2 * kQrQuietZone + 1) / 2 * 2;
  ASSERT_EQ(drawing.rows, withQuietZone(*code, rows)) << "the drawing is not the code in its quiet zone";

  EXPECT_EQ(decoded(drawing.rows, 4), kLoginUrl);
}

// The address comes from the site: nothing in it may steer the terminal.
TEST(QrCode, TheDrawnAddressLineKeepsNoControlCharacter) {
  const std::optional<QrCode> code = encodeQr("x");
  ASSERT_TRUE(code);
  EXPECT_EQ(readDrawing(terminalQr(*code, "https://a.example/\x1b]0;title\x07?x=1\r\x7f\n")).lastLine,
            "https://a.example/]0;title?x=1");
}

// Level M holds at most 2331 bytes, in version 40 (177 modules a side).
TEST(QrCode, TheLargestVersionHoldsTheLastByteThatFitsAndNoMore) {
  EXPECT_EQ(encodeQr("x").value_or(QrCode{}).size, 21);
  EXPECT_EQ(encodeQr(std::string(2331, 'x')).value_or(QrCode{}).size, 177);
  EXPECT_EQ(encodeQr(std::string(2332, 'x')), std::nullopt);
  EXPECT_EQ(encodeQr(std::string(100000, 'x')), std::nullopt);
}

}  // namespace
}  // namespace pindlewick
