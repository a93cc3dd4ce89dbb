// Decoding with iconv, for the encodings that Python has and that are not decoded by hand.
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <vector>

#include "files/system_codec.h"

namespace ostrivane {
namespace {

// The names iconv may know a codec by, most likely first.
std::vector<std::string> iconv_names(const std::string& codec) {
  // Codecs whose iconv name differs from Python's; a codec found here is tried under this name
  // before the names derived from its spelling.
  static const std::map<std::string, std::string> known = {{"mac-roman", "MACINTOSH"},
                                                           {"mac-cyrillic", "MAC-CYRILLIC"},
                                                           {"mac-centeuro", "MAC-CENTRALEUROPE"},
                                                           {"mac-latin2", "MAC-CENTRALEUROPE"},
                                                           {"mac-iceland", "MAC-IS"},
                                                           {"mac-turkish", "MAC-TURKISH"},
                                                           {"mac-greek", "MAC-GREEK"},
                                                           {"mac-croatian", "MAC-CROATIAN"},
                                                           {"mac-romanian", "MAC-ROMANIAN"},
                                                           {"mac-arabic", "MAC-ARABIC"},
                                                           {"ptcp154", "PT154"},
                                                           {"kz1048", "KZ-1048"},
                                                           {"euc_jis_2004", "EUC-JISX0213"},
                                                           {"euc_jisx0213", "EUC-JISX0213"},
                                                           {"shift_jis_2004", "SHIFT_JISX0213"},
                                                           {"shift_jisx0213", "SHIFT_JISX0213"},
                                                           {"iso2022_jp_2004", "ISO-2022-JP-3"},
                                                           {"iso2022_jp_ext", "ISO-2022-JP"},
                                                           {"hp-roman8", "HP-ROMAN8"},
                                                           {"tis-620", "TIS-620"},
                                                           {"shift_jis", "CP932"}};
  std::vector<std::string> names;
  if (const auto found = known.find(codec); found != known.end()) names.push_back(found->second);
  std::string upper;
  // Uppercases ASCII letters only, by subtracting 32; digits, '-' and '_' stay as they are, so
  // "euc_kr" becomes "EUC_KR".
  for (const char c : codec) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  names.push_back(upper);
  std::string dashed = upper;
  // The same name with underscores as dashes, so "euc_kr" is also tried as "EUC-KR"; a name
  // without '_' is simply tried twice.
  std::replace(dashed.begin(), dashed.end(), '_', '-');
  names.push_back(dashed);
  // Code pages are also tried under the IBM prefix: "cp437" adds "IBM437" after "CP437".
  if (upper.starts_with("CP")) names.push_back("IBM" + upper.substr(2));
  return names;
}

// Whether the converter reads "\\" and '~' as themselves, as Python's codecs (but for the
// wide ones) all do; glibc's SHIFT_JIS, for one, reads them as a yen sign and an overline.
bool keeps_backslash(iconv_t cd) {
  char in_bytes[] = "\\~";
  char out_bytes[16];
  char* in = in_bytes;
  char* out = out_bytes;
  // Two bytes, leaving the terminating NUL out of the probe.
  std::size_t in_left = 2;
  std::size_t out_left = sizeof out_bytes;
  // A stateful converter (glibc's CP1258) may hold the last character back until flushed.
  const bool done = ::iconv(cd, &in, &in_left, &out, &out_left) != static_cast<std::size_t>(-1) &&
                    ::iconv(cd, nullptr, nullptr, &out, &out_left) != static_cast<std::size_t>(-1);
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  // Only output of exactly backslash then tilde passes; an error in the conversion or flush, or
  // any other output, fails the converter.
  return done && std::string_view(out_bytes, sizeof out_bytes - out_left) == "\\~";
}

// Owns one iconv descriptor, closed by the destructor; copying is deleted so that it is closed
// once.
struct Converter {
  iconv_t cd = reinterpret_cast<iconv_t>(-1);
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  explicit Converter(const std::string& codec) {
    // UTF-16 and UTF-32 are not probed, since the two single bytes are not a backslash and tilde
    // in them.
    const bool wide = codec.starts_with("utf-16") || codec.starts_with("utf-32");
    for (const std::string& name : iconv_names(codec)) {
      cd = ::iconv_open("UTF-8", name.c_str());
      if (cd == reinterpret_cast<iconv_t>(-1)) continue;
      if (wide || keeps_backslash(cd)) return;
      ::iconv_close(cd);
      cd = reinterpret_cast<iconv_t>(-1);
    }
    // Reached when no name opens, or every one that opens fails the probe.
    throw EncodingError("encoding " + codec + " cannot be decoded here");
  }
  ~Converter() { ::iconv_close(cd); }
};

}  // namespace

std::string decode_with_system(std::string_view bytes, const std::string& codec) {
  Converter converter(codec);
  // A first guess at the UTF-8 size, twice the input plus 16 (36 bytes for 10); E2BIG doubles it.
  std::string out(bytes.size() * 2 + 16, '\0');
  // iconv takes a non-const pointer but only reads the input.
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size();
  std::size_t used = 0;
  bool flushed = false;  // the last call, without input, writes what a converter held back
  while (!flushed) {
    char* out_at = out.data() + used;
    std::size_t out_left = out.size() - used;
    // Once all input is consumed, a call without input writes what a stateful converter held back;
    // empty input goes straight to this flush.
    const bool flushing = in_left == 0;
    const std::size_t done = ::iconv(converter.cd, flushing ? nullptr : &in,
                                     flushing ? nullptr : &in_left, &out_at, &out_left);
    // iconv advances out_at and lowers out_left even on a failing call, so the written length is
    // taken after every call.
    used = out.size() - out_left;
    if (done != static_cast<std::size_t>(-1)) {
      flushed = flushing;
      continue;
    }
    if (errno == E2BIG) {
      // The resize keeps what was written; the next pass resumes at used, with in where iconv
      // stopped.
      out.resize(out.size() * 2);
      continue;
    }
    // Any other error ends decoding, at the offset where iconv stopped: with 22 of 30 bytes
    // consumed, byte 22.
    invalid_byte(codec, bytes, bytes.size() - in_left);
  }
  // Trims the unused room.
  out.resize(used);
  return out;
}

}  // namespace ostrivane
