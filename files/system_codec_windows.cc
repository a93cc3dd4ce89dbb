// Decoding with the Windows code pages, for the encodings that Python has and that are not
// decoded by hand.
#include <windows.h>

#include <map>

#include "files/system_codec.h"
#include "files/win32.h"

namespace ostrivane {

namespace {

// The Windows code page of each Python codec that has one.
UINT code_page_of(const std::string& codec) {
  static const std::map<std::string, UINT> pages = {
      {"ascii", 20127},        {"big5", 950},
      {"cp037", 37},           {"cp1026", 1026},
      {"cp1140", 1140},        {"cp1250", 1250},
      {"cp1251", 1251},        {"cp1252", 1252},
      {"cp1253", 1253},        {"cp1254", 1254},
      {"cp1255", 1255},        {"cp1256", 1256},
      {"cp1257", 1257},        {"cp1258", 1258},
      {"cp273", 20273},        {"cp424", 20424},
      {"cp437", 437},          {"cp500", 500},
      {"cp720", 720},          {"cp737", 737},
      {"cp775", 775},          {"cp850", 850},
      {"cp852", 852},          {"cp855", 855},
      {"cp857", 857},          {"cp858", 858},
      {"cp860", 860},          {"cp861", 861},
      {"cp862", 862},          {"cp863", 863},
      {"cp864", 864},          {"cp865", 865},
      {"cp866", 866},          {"cp869", 869},
      {"cp874", 874},          {"cp875", 875},
      {"cp932", 932},          {"cp949", 949},
      {"cp950", 950},          {"euc_jp", 20932},
      {"euc_kr", 51949},       {"gb18030", 54936},
      {"gb2312", 936},         {"gbk", 936},
      {"hz", 52936},           {"iso2022_jp", 50220},
      {"iso2022_kr", 50225},   {"iso8859-1", 28591},
      {"iso8859-2", 28592},    {"iso8859-3", 28593},
      {"iso8859-4", 28594},    {"iso8859-5", 28595},
      {"iso8859-6", 28596},    {"iso8859-7", 28597},
      {"iso8859-8", 28598},    {"iso8859-9", 28599},
      {"iso8859-13", 28603},   {"iso8859-15", 28605},
      {"johab", 1361},         {"koi8-r", 20866},
      {"koi8-u", 21866},       {"mac-cyrillic", 10007},
      {"mac-greek", 10006},    {"mac-iceland", 10079},
      {"mac-latin2", 10029},   {"mac-roman", 10000},
      {"mac-romanian", 10010}, {"mac-turkish", 10081},
      {"mac-croatian", 10082}, {"mac-arabic", 10004},
      {"shift_jis", 932},      {"tis-620", 874},
      {"utf-7", 65000}};
  const auto found = pages.find(codec);
  return found == pages.end() ? 0 : found->second;
}

// UTF-16 of bytes in the code page; false when a byte is not valid in it.
bool to_wide(UINT page, std::string_view bytes, std::wstring& out) {
  out.clear();
  if (bytes.empty()) return true;
  // Code pages 50220 and up (the ISO 2022 ones and GB18030's kin) take no error flag.
  const DWORD flags = page < 50000 ? MB_ERR_INVALID_CHARS : 0;
  const int in = static_cast<int>(bytes.size());
  const int needed = ::MultiByteToWideChar(page, flags, bytes.data(), in, nullptr, 0);
  if (needed <= 0) return false;
  out.resize(static_cast<std::size_t>(needed));
  return ::MultiByteToWideChar(page, flags, bytes.data(), in, out.data(), needed) == needed;
}

// The offset of the first character of bytes that the code page refuses, its characters told
// apart by their lead bytes.
std::size_t first_invalid(UINT page, std::string_view bytes) {
  std::wstring ignored;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length =
        ::IsDBCSLeadByteEx(page, static_cast<BYTE>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
    if (!to_wide(page, bytes.substr(i, length), ignored)) return i;
    i += length;
  }
  return bytes.size();
}

}  // namespace

std::string decode_with_system(std::string_view bytes, const std::string& codec) {
  const UINT page = code_page_of(codec);
  std::wstring wide;
  // Python's codecs (but for the wide ones) all read backslash and tilde as themselves.
  if (page == 0 || !to_wide(page, "\\~", wide) || wide != L"\\~") {
    throw EncodingError("encoding " + codec + " cannot be decoded here");
  }
  if (!to_wide(page, bytes, wide)) invalid_byte(codec, bytes, first_invalid(page, bytes));
  return utf8_of(wide);
}

}  // namespace ostrivane
