// Escaping and conversion of texts against a plain byte-by-byte model, for
// every position of a markup character within and around a scanned word.
#include <gtest/gtest.h>

#include <string>

#include "platform/charset.h"
#include "platform/heap.h"
#include "writer/line_buffer.h"
#include "writer/line_text.h"

namespace {

// A value's text, or with `data` character data, where a LF stays as it is.
std::string model(const std::string& text, bool convert, bool data = false) {
  std::string out;
  for (unsigned char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\t': out += "&#9;"; break;
      case '\r': out += "&#13;"; break;
      case '\n':
        if (!data) {
          out += "&#10;";
          break;
        }
        [[fallthrough]];
      default: {
        uint8_t utf8[3];
        const size_t n = convert ? qm::sbcs_to_utf8(&c, 1, utf8) : (utf8[0] = c, 1);
        out.append(reinterpret_cast<const char*>(utf8), n);
      }
    }
  }
  return out;
}

// With `as_data`, written by put_data, which writes white space that starts
// the text as a reference.
std::string escaped(const std::string& text, bool convert, bool data = false, bool as_data = false) {
  qm::LineBuffer line;
  EXPECT_TRUE(qm::line_open(line, false));
  // Texts are read a word past their end, as they lie in a heap's block;
  // the bytes there must make no difference.
  std::string in = text + std::string(qm::kHeapSlack, '&');
  qm::LineCursor cursor(line);
  const auto* bytes = reinterpret_cast<const uint8_t*>(in.data());
  if (as_data) {
    qm::put_data(cursor, bytes, text.size(), convert, qm::Escapes{});
  } else {
    qm::put_escaped(cursor, bytes, text.size(), convert, data, qm::Escapes{});
  }
  line.size = static_cast<size_t>(cursor.out - line.data);
  std::string out(reinterpret_cast<const char*>(line.data), line.size);
  qm::line_release(line);
  return out;
}

TEST(SaveEscape, EveryPositionOfEveryMarkupCharacter) {
  for (bool convert : {false, true}) {
    for (size_t length = 1; length <= 20; ++length) {
      for (size_t at = 0; at < length; ++at) {
        for (char special : {'&', '<', '>', '"'}) {
          std::string text(length, 'a');
          for (size_t i = 0; i < length; i += 3) text[i] = static_cast<char>(0xE9);  // a byte above 0x7F
          text[at] = special;
          if (at + 2 < length) text[at + 2] = '&';  // a second one close behind
          ASSERT_EQ(escaped(text, convert), model(text, convert)) << convert << " " << length << " " << at;
        }
      }
    }
  }
}

// Every byte value, in a value and in data, at each place of a scanned
// word: only & < > " TAB CR (and in a value LF) become references; the
// other controls and the rest stand as they are.
TEST(SaveEscape, EveryByteAtEveryPlace) {
  for (bool data : {false, true}) {
    for (bool convert : {false, true}) {
      for (int c = 0; c < 256; ++c) {
        for (size_t at = 0; at < 18; ++at) {
          std::string text(18, 'b');
          text[at] = static_cast<char>(c);
          if (at + 1 < text.size()) text[at + 1] = '\x0B';  // a control that needs no reference
          ASSERT_EQ(escaped(text, convert, data), model(text, convert, data)) << data << convert << " " << c << " " << at;
        }
      }
    }
  }
}

// Words with several references each, and a byte to convert only some
// words in (or none): each word's references are written from one test of
// it, and the word with the byte above 0x7F goes to the converting scan.
TEST(SaveEscape, ManyReferencesAWordAndALateByteToConvert) {
  const std::string pattern = "&a<\"b\t>\nc\rdd&&";
  for (bool data : {false, true}) {
    for (bool convert : {false, true}) {
      for (size_t length = 1; length <= 48; ++length) {
        for (size_t high = 0; high <= length; ++high) {  // at length: none
          std::string text;
          for (size_t i = 0; i < length; ++i) text += pattern[(i * 5 + length) % pattern.size()];
          if (high < length) text[high] = static_cast<char>(0xE9);
          ASSERT_EQ(escaped(text, convert, data), model(text, convert, data))
              << data << convert << " " << length << " " << high;
        }
      }
    }
  }
}

TEST(SaveEscape, TextsLongerThanOnePiece) {
  std::string text;
  for (int i = 0; i < 30000; ++i) text += static_cast<char>("ab&<>\"\x80\xFF xyz"[i % 12]);
  EXPECT_EQ(escaped(text, false), model(text, false));
  EXPECT_EQ(escaped(text, true), model(text, true));
}

// Data of any length that starts with white space, below and above the
// length written in one room check.
TEST(SaveEscape, DataStartingWithWhiteSpace) {
  for (size_t length : {size_t{1}, size_t{20}, size_t{5000}}) {
    for (const char* start : {" ", "\r", "\n", "x"}) {
      std::string text = start + std::string(length, 'a') + "<&";
      const std::string reference = *start == ' ' ? "&#32;" : *start == '\r' ? "&#13;" : *start == '\n' ? "&#10;" : "x";
      EXPECT_EQ(escaped(text, false, true, true), reference + model(text.substr(1), false, true)) << length << start;
    }
  }
}

TEST(SaveEscape, WhatCanBeACdataSection) {
  const auto fits = [](const std::string& s) {
    return qm::fits_cdata(reinterpret_cast<const uint8_t*>(s.data()), s.size());
  };
  EXPECT_TRUE(fits(""));
  EXPECT_TRUE(fits("a]b"));
  EXPECT_TRUE(fits("]a"));
  EXPECT_TRUE(fits("<x> & y"));
  EXPECT_FALSE(fits("]]"));
  EXPECT_FALSE(fits("a]]>b"));
  EXPECT_FALSE(fits("a]"));
  EXPECT_FALSE(fits("]a]"));
}

}  // namespace
