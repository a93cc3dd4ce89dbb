// Coding declarations found and decoded as CPython 3.12 does, and repairs of files in them.
#include "files/source_encoding.h"

#include <gtest/gtest.h>

#include "files/repair.h"

namespace ostrivane {
namespace {

TEST(CodingDeclaration, IsFoundOnTheFirstTwoLinesAsTheTokenizerFindsIt) {
  const struct {
    std::string_view bytes;
    std::string_view declared;
  } cases[] = {
      {"# -*- coding: latin-1 -*-\nx = 1\n", "latin-1"},
      {"#!/usr/bin/env python\n# vim: set fileencoding=cp1252 :\n", "cp1252"},
      {"\n  # coding=utf_8.x-y\n", "utf_8.x-y"},
      {"\xEF\xBB\xBF# coding: latin-1\n", "latin-1"},
      {"#coding:ascii\n", "ascii"},
      {"# coding is: latin-1\n# coding: cp1252\n", "cp1252"},  // no ':' or '=' after it
      {"x = 1\n# coding: latin-1\n", ""},                      // after code: not a declaration
      {"x = 1  # coding: latin-1\n", ""},                      // not alone on its line
      {"\n\n# coding: latin-1\n", ""},                         // line 3
      {"# coding: \n", ""},                                    // no name
      {"#coding:a\n", "a"},
      {"# coding:  \tgbk\n", "gbk"},
  };
  for (const auto& c : cases) EXPECT_EQ(coding_declaration(c.bytes), c.declared) << c.bytes;
}

TEST(SourceEncoding, NamesAndRefusalsAsPythonGivesThem) {
  const struct {
    std::string_view bytes;
    std::string_view codec;  // or the refusal
    bool utf8;
    bool repairable;
  } cases[] = {
      {"x = 1\n", "utf-8", true, true},
      {"# coding: UTF_8-SIG\n", "utf-8", true, true},
      {"# coding: utf8\n", "utf-8", true, true},
      {"# coding: Latin-1\n", "iso8859-1", false, true},
      {"# coding: ISO_8859-15\n", "iso8859-15", false, true},
      {"# coding: windows-1252\n", "cp1252", false, true},
      {"# coding: ascii\n", "ascii", false, true},
      {"# coding: shift_jis\n", "shift_jis", false, false},
      {"# coding: utf-7\n", "utf-7", false, false},
      {"# coding: koi8-r\n", "koi8-r", false, false},
      {"# coding: foo\n", "unknown encoding: foo", false, false},
      {"# coding: rot13\n",
       "'rot13' is not a text encoding; use codecs.decode() to handle arbitrary codecs", false,
       false},
      {"\xEF\xBB\xBF# coding: latin-1\n", "encoding problem: iso-8859-1 with BOM", false, false},
      {"\xEF\xBB\xBF# coding: utf8\n", "encoding problem: utf8 with BOM", false, false},
      {"\xEF\xBB\xBF# coding: utf-8\n", "utf-8", true, true},
  };
  for (const auto& c : cases) {
    try {
      const SourceEncoding encoding = source_encoding(c.bytes);
      EXPECT_EQ(encoding.codec, c.codec) << c.bytes;
      EXPECT_EQ(encoding.utf8, c.utf8) << c.bytes;
      EXPECT_EQ(encoding.repairable, c.repairable) << c.bytes;
    } catch (const EncodingError& e) {
      EXPECT_EQ(e.what(), c.codec) << c.bytes;
    }
  }
}

TEST(DecodeSource, EveryByteIsOneCharacterAndInvalidBytesAreNamed) {
  const auto decoded = [](std::string_view bytes) {
    return decode_source(bytes, source_encoding(bytes));
  };
  // glibc's iconv would join a and the combining grave accent into one character.
  EXPECT_EQ(decoded("# coding: cp1258\na\xCC\n"), "# coding: cp1258\na\xCC\x80\n");
  EXPECT_EQ(decoded("# coding: latin-1\n\xE9\\\n"), "# coding: latin-1\n\xC3\xA9\\\n");
  // Python's shift_jis reads 0x5C as a backslash, not a yen sign.
  EXPECT_EQ(decoded("# coding: shift_jis\n\\\x83\x5C\n"), "# coding: shift_jis\n\\\xE3\x82\xBD\n");
  EXPECT_EQ(decoded("# coding: utf-7\n+ACc-\\d+AOk-\n"), "# coding: utf-7\n'\\d\xC3\xA9\n");
  try {
    decoded("# coding: cp1252\nx = '\x81'\n");
    ADD_FAILURE() << "0x81 is not a cp1252 character";
  } catch (const EncodingError& e) {
    EXPECT_STREQ(e.what(), "its bytes are not valid cp1252 (byte 0x81 at offset 22)");
  }
}

// The edits are found in the decoded text and made in the bytes: each byte of a single-byte
// encoding is one character, whatever its UTF-8 length.
TEST(PlanRepair, FilesInSingleByteEncodingsAreRepairedInTheirOwnBytes) {
  const std::string bytes = "# coding: latin-1\r\nx = '\xE9\xE9'; y = '''\xE9\\d'''\r\n";
  const BytesRepair repair = plan_repair(bytes);
  EXPECT_EQ(apply_edits(bytes, repair.edits),
            "# coding: latin-1\r\nx = '\xE9\xE9'; y = r'''\xE9\\d'''\r\n");
  EXPECT_EQ(repair.counts.raw_prefix, 1u);
  for (std::string_view refused :
       {"# coding: shift_jis\ny = '''\\d'''\n", "# coding: foo\ny = '''\\d'''\n"}) {
    EXPECT_THROW(plan_repair(refused), NotRepairableError) << refused;
  }
}

}  // namespace
}  // namespace ostrivane
