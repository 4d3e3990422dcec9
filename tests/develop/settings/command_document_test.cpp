/*
 * Checks how CVARNOXMLParser turns typed parameters into XML text and back. Some tests build a
 * document with the setters and compare the text from Write with a literal; others parse literal
 * text and read it through the getters, so an error made alike in writing and reading cannot
 * cancel itself out. The rest cover text that is cut, miscounted or out of range, a tree that
 * changes between lookups, and a locale with a decimal comma. A recurring rule is that a getter's
 * result tells whether the element was found and complete, while its output argument may keep its
 * old value.
 */
#include "develop/settings/command_document.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include "support/locale.h"

namespace qor {
namespace {

using ::testing::ElementsAre;

constexpr std::string_view kDeclaration = R"(<?xml version="1.0"?>)";

/// A document whose parameters are `values`, as a text.
std::string Document(std::string_view values) {
  return std::string(kDeclaration) + "<command><name>Test</name><parameters>" + std::string(values) +
         "</parameters></command>";
}

// Uses EXPECT_TRUE because the fatal ASSERT macros only compile in functions returning void. A
// failed parse therefore still hands back the document, and the caller's own checks fail after it.
CVARNOXMLParser Parsed(std::string_view values) {
  CVARNOXMLParser document;
  EXPECT_TRUE(document.Parse(Document(values)));
  return document;
}

TEST(CommandDocument, WritesEveryTypeAsTheWireFormSays) {
  CVARNOXMLParser document;
  ASSERT_TRUE(document.NewDocument("Develop"));
  // With no values yet, "parameters" is written as a self-closed element.
  EXPECT_EQ(document.Write(), std::string(kDeclaration) + "<command><name>Develop</name><parameters /></command>");

  const double floats[] = {0, 0.5, 1};
  const int ints[] = {4, -2};
  const std::uint8_t bytes[] = {1, 255};
  // The two rectangles show the order on the wire: third member, first, fourth, second. {1, 2, 3,
  // 4} comes out as "3 1 4 2".
  const DoubleRect rects[] = {{1, 2, 3, 4}, {0.25, -1, 1e20, 0.1234567}};
  EXPECT_TRUE(document.SetInt("I", 7));
  EXPECT_TRUE(document.SetDword("D", 100));
  // A dword is written as a signed 32-bit number, so 0x80000000 appears as -2147483648. The getter
  // has to undo this, see the next test.
  EXPECT_TRUE(document.SetDword("Big", 0x80000000u));
  EXPECT_TRUE(document.SetFloat("F", 1.5));
  EXPECT_TRUE(document.SetFloat("Rounded", 0.1234567));
  EXPECT_TRUE(document.SetString("S", "a<b & c>"));
  EXPECT_TRUE(document.SetFloatArray("FA", floats));
  // An empty array still gets an element. Its text is the count 0 and the space that follows each
  // number in an array.
  EXPECT_TRUE(document.SetFloatArray("Empty", {}));
  EXPECT_TRUE(document.SetIntArray("IA", ints));
  EXPECT_TRUE(document.SetByteArray("BA", bytes));
  EXPECT_TRUE(document.SetRectArray("RA", rects));
  // Single floats have six fixed decimals (1.500000), whereas array items use the short form (0.5,
  // 1e+20). The number in front of an array counts numbers, not records, hence 8 for two
  // rectangles.
  EXPECT_EQ(document.Write(), std::string(kDeclaration) +
                                  "<command><name>Develop</name><parameters>"
                                  R"(<int id="I">7</int>)"
                                  R"(<dword id="D">100</dword>)"
                                  R"(<dword id="Big">-2147483648</dword>)"
                                  R"(<float id="F">1.500000</float>)"
                                  R"(<float id="Rounded">0.123457</float>)"
                                  R"(<string id="S">a&lt;b &amp; c&gt;</string>)"
                                  R"(<float-array id="FA">3 0 0.5 1 </float-array>)"
                                  R"(<float-array id="Empty">0 </float-array>)"
                                  R"(<int-array id="IA">2 4 -2 </int-array>)"
                                  R"(<byte-array id="BA">2 1 255 </byte-array>)"
                                  R"(<rect-array id="RA">8 3 1 4 2 1e+20 0.25 0.123457 -1 </rect-array>)"
                                  "</parameters></command>");
}

TEST(CommandDocument, ReadsEveryTypeFromALiteralText) {
  const CVARNOXMLParser document =
      Parsed(R"(<int id="I">-7</int><dword id="D">-1</dword><float id="F">2.25</float>)"
             R"(<string id="S">x &amp; y</string><float-array id="FA">3 0.5 -1 1e3 </float-array>)"
             R"(<int-array id="IA">2 4 -2 </int-array><byte-array id="BA">3 1 255 300 </byte-array>)"
             R"(<rect-array id="RA">4 30 10 40 20 </rect-array>)");
  int i = 0;
  std::uint32_t d = 0;
  double f = 0;
  EXPECT_TRUE(document.GetInt("I", i));
  EXPECT_EQ(i, -7);
  EXPECT_TRUE(document.GetDword("D", d));
  // The text -1 wraps to the largest dword, the counterpart of writing large dwords as negative
  // numbers.
  EXPECT_EQ(d, 0xFFFFFFFFu);
  EXPECT_TRUE(document.GetFloat("F", f));
  EXPECT_EQ(f, 2.25);
  EXPECT_EQ(document.GetStringCopy("S"), "x & y");

  double floats[3] = {};
  int ints[2] = {};
  std::uint8_t bytes[3] = {};
  // Starts at a value no successful read gives, so a getter that forgets to set the count is
  // noticed.
  int count = -1;
  EXPECT_TRUE(document.GetFloatArray("FA", floats, count));
  EXPECT_EQ(count, 3);
  EXPECT_THAT(floats, ElementsAre(0.5, -1, 1000));
  EXPECT_TRUE(document.GetIntArray("IA", ints, count));
  EXPECT_EQ(count, 2);
  EXPECT_THAT(ints, ElementsAre(4, -2));
  EXPECT_EQ(document.GetByteArrayCount("BA"), 3);
  EXPECT_TRUE(document.GetByteArray("BA", bytes, count));
  // Byte items keep their low eight bits instead of being clamped: 300 becomes 44.
  EXPECT_THAT(bytes, ElementsAre(1, 255, 300 - 256));

  std::vector<DoubleRect> rects{{9, 9, 9, 9}};
  EXPECT_TRUE(document.GetRectArray("RA", rects, count));
  // The count is in numbers, as in the text; the four of them make one rectangle.
  EXPECT_EQ(count, 4);
  EXPECT_THAT(rects, ElementsAre(DoubleRect{9, 9, 9, 9}, DoubleRect{10, 20, 30, 40}));  // It appends.
}

// An element is identified by type and key together. The second SetInt changes the existing int
// element in its place, while SetFloat with the same key adds a separate element after it.
TEST(CommandDocument, ASetterReplacesItsOwnTypeAndKeyOnly) {
  CVARNOXMLParser document;
  document.NewDocument("Develop");
  document.SetInt("A", 5);
  document.SetInt("A", 6);
  document.SetFloat("A", 1.0);
  EXPECT_EQ(document.Write(), std::string(kDeclaration) +
                                  "<command><name>Develop</name><parameters>"
                                  R"(<int id="A">6</int><float id="A">1.000000</float></parameters></command>)");
  int value = 0;
  EXPECT_TRUE(document.GetInt("A", value));
  EXPECT_EQ(value, 6);
  EXPECT_FALSE(document.GetInt("a", value));  // Keys are case-sensitive.
  std::uint32_t dword = 0;
  // A getter does not fall back to another type: "A" exists as int and as float, but not as dword.
  EXPECT_FALSE(document.GetDword("A", dword));
}

TEST(CommandDocument, FindsParametersWithOrWithoutTheDeclaration) {
  // Both texts leave elements open at the end, the first one "command", the second one
  // "parameters" as well. Parsing accepts that, and the values before the end remain readable.
  for (const std::string_view text : {R"(<command><name>x</name><parameters><int id="K">3</int></parameters>)",
                                      R"(<?xml version="1.0"?><command><parameters><int id="K">3</int>)"}) {
    CVARNOXMLParser document;
    ASSERT_TRUE(document.Parse(text));
    int value = 0;
    EXPECT_TRUE(document.GetInt("K", value)) << text;
    EXPECT_EQ(value, 3);
  }

  const int values[] = {1};
  // Even the empty text parses successfully. What these texts lack is a "parameters" element
  // inside "command", so success of Parse alone does not mean that values can be read or set.
  for (const std::string_view text : {"", "<other><int id=\"K\">3</int></other>", "<command><name>x</name>"}) {
    CVARNOXMLParser document;
    ASSERT_TRUE(document.Parse(text));
    int value = 9;
    EXPECT_FALSE(document.GetInt("K", value)) << text;
    EXPECT_EQ(value, 9);
    // Setters do not create the missing "parameters"; they report failure. A new document has to
    // come from NewDocument.
    EXPECT_FALSE(document.SetInt("K", 1));
    EXPECT_FALSE(document.SetIntArray("K", values));
    EXPECT_EQ(document.FindValue("K", ValueType::kInt, true), nullptr);
  }
}

// Each step looks something up before the tree changes, so that a result remembered from the
// earlier state would give a wrong answer afterwards. Keep the lookups in front of the changes
// when editing this test.
TEST(CommandDocument, LookupsFollowTheTreeThroughEveryChange) {
  CVARNOXMLParser document;
  ASSERT_TRUE(document.Parse(Document(R"(<int id="A">1</int><int id="B">2</int><int id="A">3</int>)")));
  int value = 0;
  ASSERT_TRUE(document.GetInt("A", value));
  EXPECT_EQ(value, 1) << "the first of two elements of one type and key";

  // Appended after the first lookup, by a setter and by hand.
  document.SetInt("C", 4);
  // The parent owns the new node and byHand only refers to it. The id and the text are added after
  // the node is in the tree, so a lookup must not depend on how the node looked when it was
  // attached.
  CXMLNode& byHand =
      document.GetRoot()->FindChild("command")->FindChild("parameters")->AddChild(std::make_unique<CXMLNode>("float"));
  byHand.AddAttribute({"id", "D"});
  byHand.SetText("5.5");
  EXPECT_TRUE(document.GetInt("C", value));
  EXPECT_EQ(value, 4);
  double real = 0;
  EXPECT_TRUE(document.GetFloat("D", real));
  EXPECT_EQ(real, 5.5);

  // A tree given up and another read, which may come to lie where the first one did.
  document.SetRoot(nullptr);
  // Without a root a lookup fails; it must not reach into the nodes just given up.
  EXPECT_FALSE(document.GetInt("A", value));
  ASSERT_TRUE(document.Parse(Document(R"(<int id="A">7</int>)")));
  EXPECT_TRUE(document.GetInt("A", value));
  EXPECT_EQ(value, 7);
  // "B" belonged to the first tree only. Finding it here would mean that something of that tree
  // survived.
  EXPECT_FALSE(document.GetInt("B", value));

  // "parameters" that comes only after a lookup found none.
  ASSERT_TRUE(document.Parse("<command><name>x</name></command>"));
  EXPECT_FALSE(document.GetInt("A", value));
  // This text has no declaration, so the element is attached directly to the root. In the tree
  // above, which has a declaration, "command" was a child of the root instead.
  document.GetRoot()->AddChild(std::make_unique<CXMLNode>("parameters"));
  EXPECT_TRUE(document.SetInt("A", 8));
  EXPECT_TRUE(document.GetInt("A", value));
  EXPECT_EQ(value, 8);

  // A document moved elsewhere takes its lookups along.
  const CVARNOXMLParser moved = std::move(document);
  EXPECT_TRUE(moved.GetInt("A", value));
  EXPECT_EQ(value, 8);
}

// Reading skips leading white space, takes one optional sign and stops at the first character that
// does not fit. No digits give 0, and integers outside the range end at its limits. The getter
// returns true in all these cases, because the element exists.
TEST(CommandDocument, NumbersReadAsTheirLeadingDecimalNumber) {
  constexpr int kMax = std::numeric_limits<int>::max();
  constexpr int kMin = std::numeric_limits<int>::min();
  const std::pair<std::string_view, int> ints[] = {
      {"  12abc", 12},
      {"abc", 0},
      {"+5", 5},
      {"--5", 0},
      {"", 0},
      {"3.9", 3},
      {"99999999999", kMax},
      {"-99999999999", kMin},
      {"2147483647", kMax},
      {"-2147483648", kMin},
      {"\t\n-4", -4},
  };
  for (const auto& [text, expected] : ints) {
    const CVARNOXMLParser document = Parsed("<int id=\"K\">" + std::string(text) + "</int>");
    // The odd start value proves that 0 is really written for unreadable text and not just left
    // over.
    int value = 1234;
    EXPECT_TRUE(document.GetInt("K", value)) << text;
    EXPECT_EQ(value, expected) << text;
  }

  // Positive texts are limited to the unsigned range, negative ones to the signed range and then
  // reinterpreted. So -99999999999 first becomes -2147483648 and then 0x80000000.
  const std::pair<std::string_view, std::uint32_t> dwords[] = {
      {"4294967295", 0xFFFFFFFFu},
      {"99999999999", 0xFFFFFFFFu},
      {"-2147483648", 0x80000000u},
      {"-99999999999", 0x80000000u},
      {"12", 12u},
  };
  for (const auto& [text, expected] : dwords) {
    const CVARNOXMLParser document = Parsed("<dword id=\"K\">" + std::string(text) + "</dword>");
    std::uint32_t value = 1234;
    EXPECT_TRUE(document.GetDword("K", value)) << text;
    EXPECT_EQ(value, expected) << text;
  }

  // Unlike integers, reals beyond the range do not stop at a limit: 1e999 reads as 0, just like
  // "nan" and "inf". A comma ends the number, so "1,5" gives 1.
  const std::pair<std::string_view, double> reals[] = {
      {"1.5e2x", 150}, {" -0.25", -0.25}, {"+.5", 0.5},  {"1,5", 1}, {"nan", 0}, {"-inf", 0},
      {"infinity", 0}, {"1e999", 0},      {"-1e999", 0}, {"abc", 0}, {"--1", 0}, {"7.", 7},
  };
  for (const auto& [text, expected] : reals) {
    const CVARNOXMLParser document = Parsed("<float id=\"K\">" + std::string(text) + "</float>");
    double value = 1234;
    EXPECT_TRUE(document.GetFloat("K", value)) << text;
    EXPECT_EQ(value, expected) << text;
  }

  // An element without text reads as 0.
  const CVARNOXMLParser empty = Parsed(R"(<int id="K" /><float id="K"/><int-array id="K" />)");
  int value = 5;
  double real = 5;
  int values[1] = {7};
  int count = 5;
  EXPECT_TRUE(empty.GetInt("K", value));
  EXPECT_TRUE(empty.GetFloat("K", real));
  EXPECT_TRUE(empty.GetIntArray("K", values, count));
  EXPECT_EQ(value, 0);
  EXPECT_EQ(real, 0);
  EXPECT_EQ(count, 0);
}

// The number of items handed out is the smaller of the announced count and the items present, and
// a negative announcement counts as 0. The result is false if fewer items are present than
// announced, or if the buffer cannot take them.
TEST(CommandDocument, ArraysGoByTheItemsReallyThere) {
  const CVARNOXMLParser document = Parsed(
      R"(<float-array id="Short">3 0.5 1.5 </float-array><float-array id="Huge">2000000000 1 2 </float-array>)"
      R"(<float-array id="Negative">-5 1 2 </float-array><float-array id="Long">4 1 2 3 4 </float-array>)"
      R"(<float-array id="Extra">1 8 9 </float-array><float-array id="Overflow">99999999999999999999 1 </float-array>)"
      R"(<byte-array id="Bytes">1000000000 1 2 </byte-array>)");
  double out[3] = {-1, -1, -1};
  int count = -1;
  EXPECT_FALSE(document.GetFloatArray("Short", out, count));  // Announces 3, holds 2.
  EXPECT_EQ(count, 2);
  EXPECT_THAT(out, ElementsAre(0.5, 1.5, -1));

  // The buffer check goes by the two items present, not by the two billion announced; otherwise
  // nothing would be written here.
  EXPECT_FALSE(document.GetFloatArray("Huge", out, count));
  EXPECT_EQ(count, 2);
  EXPECT_THAT(out, ElementsAre(1, 2, -1));
  // The announced count does not fit an int, yet the one item present is still delivered, with
  // false for the shortage.
  EXPECT_FALSE(document.GetFloatArray("Overflow", out, count));
  EXPECT_EQ(count, 1);

  count = -1;
  EXPECT_TRUE(document.GetFloatArray("Negative", out, count));
  EXPECT_EQ(count, 0);

  out[0] = -1;
  count = -1;
  EXPECT_FALSE(document.GetFloatArray("Long", out, count));  // More than the buffer takes: nothing written.
  EXPECT_EQ(count, -1);
  EXPECT_EQ(out[0], -1);

  // Items after the announced count are ignored without an error: 1 is announced, so only the 8 is
  // read.
  EXPECT_TRUE(document.GetFloatArray("Extra", out, count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(out[0], 8);

  EXPECT_FALSE(document.GetFloatArray("Missing", out, count));
  // The count query also reports items present, 2 instead of 1000000000, so a caller may size a
  // buffer by it.
  EXPECT_EQ(document.GetByteArrayCount("Bytes"), 2);
  EXPECT_EQ(document.GetByteArrayCount("Missing"), std::nullopt);

  std::vector<std::uint8_t> many(300, 7);
  CVARNOXMLParser bytes;
  bytes.NewDocument("x");
  bytes.SetByteArray("B", many);
  std::uint8_t buffer[256] = {};
  // 300 bytes do not fit into 256. Nothing is copied, not even the first part, and the query below
  // gives the size needed.
  EXPECT_FALSE(bytes.GetByteArray("B", buffer, count));
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(bytes.GetByteArrayCount("B"), 300);
}

// Four numbers make a rectangle and a remainder is dropped. The remainder itself is no error; only
// having fewer numbers than announced makes the result false.
TEST(CommandDocument, RectArraysTakeCompleteRectanglesOnly) {
  const CVARNOXMLParser document =
      Parsed(R"(<rect-array id="Cut">8 3 1 4 2 7 5 </rect-array><rect-array id="Odd">5 3 1 4 2 9 </rect-array>)"
             R"(<rect-array id="None">3 1 2 3 </rect-array>)");
  std::vector<DoubleRect> rects;
  int count = -1;
  // Announces 8 and holds 6: the first four give one rectangle, 7 and 5 are left over. The count
  // still says 6.
  EXPECT_FALSE(document.GetRectArray("Cut", rects, count));
  EXPECT_EQ(count, 6);
  EXPECT_THAT(rects, ElementsAre(DoubleRect{1, 2, 3, 4}));

  // Needed between the reads because GetRectArray appends to what the vector holds.
  rects.clear();
  EXPECT_TRUE(document.GetRectArray("Odd", rects, count));
  EXPECT_EQ(count, 5);
  EXPECT_THAT(rects, ElementsAre(DoubleRect{1, 2, 3, 4}));

  rects.clear();
  // Three numbers match the announced count, so the read succeeds although it yields no rectangle.
  EXPECT_TRUE(document.GetRectArray("None", rects, count));
  EXPECT_TRUE(rects.empty());
  EXPECT_FALSE(document.GetRectArray("Missing", rects, count));
}

TEST(CommandDocument, StringsAreCutToTheBufferAndMayBeAbsent) {
  const CVARNOXMLParser document = Parsed(R"(<string id="S">abcdef</string><string id="None" />)");
  char buffer[4] = {'x', 'x', 'x', 'x'};
  // Four characters of room hold three of the text and the terminating zero. Cutting is not
  // reported, the result is true either way.
  EXPECT_TRUE(document.GetString("S", buffer));
  EXPECT_STREQ(buffer, "abc");

  char untouched[4] = {'k', 'e', 'p', '\0'};
  // An element without text leaves the buffer as it was, whereas the number getters write 0 in
  // that case. Callers need to initialise the buffer.
  EXPECT_TRUE(document.GetString("None", untouched));
  EXPECT_STREQ(untouched, "kep");
  EXPECT_TRUE(document.GetString("S", std::span<char>()));
  EXPECT_FALSE(document.GetString("Missing", untouched));
  // GetStringCopy returns nullopt both for an empty element and for a missing one; only GetString
  // tells the two apart.
  EXPECT_EQ(document.GetStringCopy("None"), std::nullopt);
  EXPECT_EQ(document.GetStringCopy("Missing"), std::nullopt);
  EXPECT_EQ(document.GetStringCopy("S"), "abcdef");
}

// Parses every prefix of a written document, from the empty one to the whole text. A prefix may be
// refused, but one that is accepted must be readable without running past its end.
TEST(CommandDocument, ATextCutAnywhereReadsCleanly) {
  CVARNOXMLParser full;
  full.NewDocument("Develop");
  const double floats[] = {0.5, 1e-7, -3};
  const DoubleRect rects[] = {{1, 2, 3, 4}};
  full.SetInt("I", -12);
  full.SetString("S", "a & <b>");
  full.SetFloatArray("F", floats);
  full.SetRectArray("R", rects);
  const std::string text = full.Write();
  for (std::size_t length = 0; length <= text.size(); ++length) {
    CVARNOXMLParser cut;
    if (!cut.Parse(std::string_view(text).substr(0, length))) continue;
    int value = 0;
    double out[3];
    int count = 0;
    std::vector<DoubleRect> read;
    cut.GetInt("I", value);
    cut.GetStringCopy("S");
    cut.GetFloatArray("F", out, count);
    cut.GetRectArray("R", read, count);
    // The whole text holds one rectangle, and cutting it can never produce more.
    EXPECT_LE(read.size(), 1u);
    // Write gives an empty text exactly when there is no root.
    EXPECT_EQ(cut.Write().empty(), cut.GetRoot() == nullptr);
  }
}

TEST(CommandDocument, NumbersIgnoreADecimalCommaLocale) {
  // Held in an optional so that the locale can be dropped before the checks at the end. Until then
  // results are only collected.
  std::optional<ScopedDecimalCommaLocale> locale(std::in_place);
  ASSERT_TRUE(locale->IsActive()) << "no locale with a decimal comma";

  CVARNOXMLParser document;
  document.NewDocument("Develop");
  const double values[] = {0.5, 2.25};
  document.SetFloat("F", 1.5);
  document.SetFloatArray("A", values);
  const std::string text = document.Write();
  CVARNOXMLParser read;
  const bool parsed =
      read.Parse(Document(R"(<float id="F">2.75</float><float-array id="A">2 0.5 1e-1 </float-array>)"));
  double value = 0;
  double array[2] = {};
  int count = 0;
  const bool gotFloat = read.GetFloat("F", value);
  const bool gotArray = read.GetFloatArray("A", array, count);
  locale.reset();

  // Formatting by the locale would have given "1,500000", and parsing by it would have stopped
  // 2.75 at the period and returned 2.
  EXPECT_THAT(text,
              ::testing::HasSubstr(R"(<float id="F">1.500000</float><float-array id="A">2 0.5 2.25 </float-array>)"));
  EXPECT_TRUE(parsed && gotFloat && gotArray);
  EXPECT_EQ(value, 2.75);
  EXPECT_THAT(array, ElementsAre(0.5, 0.1));
}

}  // namespace
}  // namespace qor
