/*
 * Describes by example a small, lenient XML parser and its writer. Parse builds a tree of nodes
 * that own their children, Write turns the tree or one node back into text, and a subclass can
 * replace element text through FilterText while parsing. Many cases fix behaviour that differs
 * from standard XML, such as attribute values that end at a blank and a declaration that becomes
 * the root. Code that reads settings may depend on these results, so treat the expected values as
 * the format's definition.
 */
#include "develop/settings/xml_parser.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace qor {
namespace {

using ::testing::ElementsAre;

// Parses and writes once; the result equals the input only if that text is already in the writer's
// own form.
std::string Reparsed(std::string_view text) {
  CXMLParser parser;
  EXPECT_TRUE(parser.Parse(text)) << text;
  return parser.Write();
}

TEST(XMLParser, KeepsOnlyTheLastRunOfTextAndTrimsBlanksAroundIt) {
  CXMLParser parser;
  // The run y replaces x when it is read. The element b never had any text, so its Text holds no
  // value at all rather than an empty string.
  ASSERT_TRUE(parser.Parse("<a>x<b/>y</a>"));
  const CXMLNode* a = parser.GetRoot();
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Name, "a");
  EXPECT_EQ(a->Text, "y");
  ASSERT_EQ(a->GetChildren().size(), 1u);
  EXPECT_EQ(a->GetChildren()[0]->Name, "b");
  EXPECT_FALSE(a->GetChildren()[0]->Text);

  // Entities are decoded in element text and encoded again by Write, including the greater-than
  // sign. The blanks trimmed at the ends are lost for good.
  ASSERT_TRUE(parser.Parse("<a>\r\n  1 &amp; 2 &lt;3&gt;  \n</a>"));
  EXPECT_EQ(parser.GetRoot()->Text, "1 & 2 <3>");
  EXPECT_EQ(parser.Write(), "<a>1 &amp; 2 &lt;3&gt;</a>");
}

TEST(XMLParser, ReadsAttributeValuesUpToTheNextBlank) {
  struct Case {
    std::string_view text;
    std::vector<std::pair<std::string, std::string>> attributes;
  };
  // Quotes do not protect a blank: the tag is split at blanks first, so "two words" yields two,
  // and the rest is dropped because it has no equals sign. For the same reason y/ yields no
  // attribute, and blanks around the equals sign leave the value empty.
  const Case cases[] = {
      {"<a v=1 w=x y/>", {{"v", "1"}, {"w", "x"}}},
      {R"(<a v="1" w="x" y/>)", {{"v", "1"}, {"w", "x"}}},
      {"<a v = 1>", {{"v", ""}}},
      {"<a\r\nv=1\nw=\"&amp;\">", {{"v", "1"}, {"w", "&amp;"}}},  // Values keep their entities.
      {R"(<a v="two words">)", {{"v", "two"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CXMLParser parser;
    ASSERT_TRUE(parser.Parse(c.text));
    std::vector<std::pair<std::string, std::string>> attributes;
    for (const CXMLAttribute& attribute : parser.GetRoot()->Attributes) {
      attributes.emplace_back(attribute.Name, attribute.Value);
    }
    EXPECT_EQ(parser.GetRoot()->Name, "a");
    EXPECT_EQ(attributes, c.attributes);
  }
}

TEST(XMLParser, AcceptsWhatItDoesNotCheckAndFailsOnTheRest) {
  // Closing names are not compared, so a closing b ends a, and elements may stay open at the end.
  // A closing tag with nothing open fails. Text outside the root passes only if no tag follows it.
  // The literal split in two keeps its question marks from forming a trigraph, and the last row
  // gives its length of 5 because a view built from the literal alone would end at the zero byte.
  const std::pair<std::string_view, bool> cases[] = {
      {"<a>", true},
      {"<a></b>", true},
      {"<a />", true},
      {"<a/>", true},
      {"", true},
      {"<a/>trailing", true},
      {"</a>", false},
      {"abc<a/>", false},
      {"<a", false},
      {"<>", false},
      {"<?>", false},
      {"<?"
       "?>",
       false},
      {"<!-- x -->", false},
      {"<!DOCTYPE a>", false},
      {"<a><![CDATA[x]]></a>", false},
      {"<a=1>", false},
      {"< a>", false},
      {"<a>x</a></a>", false},
      {"<a/>x<b/>", false},
      {"<a x=1 y=2>", true},
      {std::string_view("<a>\0<", 5), true},  // The text ends at its first zero byte.
  };
  for (const auto& [text, accepted] : cases) {
    CXMLParser parser;
    EXPECT_EQ(parser.Parse(text), accepted) << text;
  }

  CXMLParser parser;
  ASSERT_TRUE(parser.Parse("<a/>"));
  EXPECT_EQ(parser.GetRoot()->Name, "a");
  // The slash must not end up in the name, with or without a blank before it.
  ASSERT_TRUE(parser.Parse("<a />"));
  EXPECT_EQ(parser.GetRoot()->Name, "a");
  EXPECT_TRUE(parser.GetRoot()->GetChildren().empty());
}

TEST(XMLParser, AFailedParseKeepsThePreviousTree) {
  CXMLParser parser;
  ASSERT_TRUE(parser.Parse("<kept><child/></kept>"));
  // The failure comes from the lone bracket at the very end, after two new elements were read, so
  // the old tree may be replaced only once the whole text has been accepted.
  EXPECT_FALSE(parser.Parse("<new><deeper>text</deeper><"));
  ASSERT_NE(parser.GetRoot(), nullptr);
  EXPECT_EQ(parser.Write(), "<kept><child /></kept>");
  // A blank text is a success with no elements, so unlike a failure it does clear the tree.
  ASSERT_TRUE(parser.Parse("  "));
  EXPECT_EQ(parser.GetRoot(), nullptr);
  EXPECT_EQ(parser.Write(), "");
}

TEST(XMLParser, TheSecondTopLevelElementIsDroppedWithItsChildren) {
  // The leak check of the sanitizer build sees it if it is not freed.
  CXMLParser parser;
  // The element b is complete and d is left open; neither may reach the written text or make the
  // parse fail.
  ASSERT_TRUE(parser.Parse("<a/><b><c>text</c></b><d>"));
  EXPECT_EQ(parser.Write(), "<a />");
}

TEST(XMLParser, TheDeclarationIsNeverClosedAndHoldsTheDocument) {
  CXMLParser parser;
  ASSERT_TRUE(parser.Parse(R"(<?xml version="1.0"?><command><name>Develop</name><parameters /></command>)"));
  const CXMLNode* root = parser.GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->Name, "xml");
  EXPECT_TRUE(root->IsProcessingInstruction);
  ASSERT_EQ(root->Attributes.size(), 1u);
  EXPECT_EQ(root->Attributes[0].Name, "version");
  EXPECT_EQ(root->Attributes[0].Value, "1.0");
  // Since the declaration stays open, the command element is its child and not the root. Code
  // looking for it has to go one level down.
  ASSERT_EQ(root->GetChildren().size(), 1u);
  const CXMLNode& command = *root->GetChildren()[0];
  EXPECT_EQ(command.Name, "command");
  EXPECT_EQ(command.FindChild("name")->Text, "Develop");
  // The writer puts no closing tag after a processing instruction with children, which gives the
  // input back exactly.
  EXPECT_EQ(parser.Write(), R"(<?xml version="1.0"?><command><name>Develop</name><parameters /></command>)");
  EXPECT_EQ(parser.Write(command.FindChild("name")), "<name>Develop</name>");
}

TEST(XMLParser, WritesEachShapeOfElement) {
  auto MakeNode = [](std::string_view name, bool instruction) {
    auto node = std::make_unique<CXMLNode>(name);
    node->IsProcessingInstruction = instruction;
    return node;
  };
  CXMLParser parser;
  parser.SetRoot(MakeNode("name", false));
  EXPECT_EQ(parser.Write(), "<name />");
  parser.GetRoot()->AddAttribute({"k", "v"});
  EXPECT_EQ(parser.Write(), R"(<name k="v" />)");
  // An empty text is written like no text, in the short form.
  parser.GetRoot()->SetText("");
  EXPECT_EQ(parser.Write(), R"(<name k="v" />)");
  parser.GetRoot()->SetText("a>b");
  EXPECT_EQ(parser.Write(), R"(<name k="v">a&gt;b</name>)");

  parser.SetRoot(MakeNode("pi", true));
  parser.GetRoot()->AddAttribute({"k", "v"});
  // An instruction without children gets the short ending too, after its own question mark.
  EXPECT_EQ(parser.Write(), R"(<?pi k="v"? />)");
  parser.GetRoot()->AddChild(MakeNode("x", false));
  parser.GetRoot()->AddChild(MakeNode("y", false)).SetText("1");
  EXPECT_EQ(parser.Write(), R"(<?pi k="v"?><x /><y>1</y>)");
  // The children of the instruction must land under it again when the text is read back.
  EXPECT_EQ(Reparsed(parser.Write()), parser.Write());
}

TEST(XMLParser, HundredThousandLevelsParseWriteAndFreeWithoutRecursion) {
  // Deep enough that one function call per level would be likely to exhaust the stack. Parsing,
  // writing and freeing are all covered, as each new tree replaces the one before it.
  constexpr int kDepth = 100'000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<e>";
  text += "deep";
  for (int i = 0; i < kDepth; ++i) text += "</e>";

  CXMLParser parser;
  ASSERT_TRUE(parser.Parse(text));
  EXPECT_EQ(parser.Write(), text);

  // Never closed: each stays open and the next is its child.
  std::string unclosed;
  for (int i = 0; i < kDepth; ++i) unclosed += "<e>";
  ASSERT_TRUE(parser.Parse(unclosed));
  const CXMLNode* node = parser.GetRoot();
  // The root counts as level 1, so the walk must end at exactly kDepth.
  int depth = 1;
  while (!node->GetChildren().empty()) {
    node = node->GetChildren()[0].get();
    ++depth;
  }
  EXPECT_EQ(depth, kDepth);

  auto root = std::make_unique<CXMLNode>("e");
  CXMLNode* leaf = root.get();
  // Starts at 1 because the root is already the first level.
  for (int i = 1; i < kDepth; ++i) leaf = &leaf->AddChild(std::make_unique<CXMLNode>("e"));
  parser.SetRoot(std::move(root));
  EXPECT_EQ(parser.Write().size(), std::size_t{kDepth - 1} * 7 + 5);  // "<e>" and "</e>" each, "<e />" at the bottom
}

TEST(XMLParser, FilterTextMaySubstituteEveryElementText) {
  // FilterText receives the text after its entities are decoded, so it compares with a plain
  // ampersand. Returning true puts the replacement into the node; returning false keeps the text
  // as read.
  struct Upper : CXMLParser {
    bool FilterText(std::string_view text, std::string& replacement) override {
      if (text != "old & new") return false;
      replacement = "REPLACED";
      return true;
    }
  } parser;
  ASSERT_TRUE(parser.Parse("<a><b>old &amp; new</b><c>kept</c></a>"));
  EXPECT_EQ(parser.Write(), "<a><b>REPLACED</b><c>kept</c></a>");
}

TEST(XMLParser, UnescapesFromLeftToRightOnce) {
  // A decoded ampersand is not looked at again, so &amp;lt; becomes &lt; and not a bracket. Only
  // the three entities for ampersand and angle brackets are decoded; incomplete ones and &quot;
  // stay as they are.
  const std::pair<std::string, std::string_view> cases[] = {
      {"&amp;lt;", "&lt;"}, {"a & b", "a & b"}, {"&lt;&gt;&amp;", "<>&"},
      {"&&amp;", "&&"},     {"&am", "&am"},     {"&quot;", "&quot;"},
  };
  // Copies each pair because UnescapeText changes the string in place and the table is const.
  for (auto [text, expected] : cases) {
    CXMLParser::UnescapeText(text);
    EXPECT_EQ(text, expected);
  }
}

TEST(XMLParser, FindsChildrenAndAttributesByExactName) {
  CXMLParser parser;
  // Names differing only in case are distinct, and a repeated attribute is kept rather than
  // rejected. Matches come back in document order.
  ASSERT_TRUE(parser.Parse("<r id=1 ID=2 id=3><v>1</v><V>2</V><v>3</v></r>"));
  const CXMLNode& root = *parser.GetRoot();
  std::vector<std::string> texts;
  for (const CXMLNode* child : root.FindChildren("v")) texts.push_back(*child->Text);
  EXPECT_THAT(texts, ElementsAre("1", "3"));
  EXPECT_EQ(root.FindChild("V")->Text, "2");
  EXPECT_EQ(root.FindChild("x"), nullptr);
  std::vector<std::string> values;
  for (const CXMLAttribute* attribute : root.FindAttributes("id")) values.push_back(attribute->Value);
  EXPECT_THAT(values, ElementsAre("1", "3"));
}

TEST(XMLParser, StringHelpers) {
  std::string text = "  \r\nkeep me \n";
  TrimString(text, kXMLBlanks);
  EXPECT_EQ(text, "keep me");
  // Trimming removes every matching character from both ends, not just one pair, so uneven quotes
  // disappear as well.
  text = "\"\"quoted\"";
  TrimString(text, '"');
  EXPECT_EQ(text, "quoted");
  text = "???";
  TrimString(text, '?');
  EXPECT_EQ(text, "");
  EXPECT_TRUE(HasEquals("a=b"));
  EXPECT_FALSE(HasEquals("ab"));

  // Each call brings its own delimiters. The third finds no semicolon after b has been taken,
  // returns no token and leaves the position alone, so Rest still yields c. Rest then uses up the
  // text, and a second call gives an empty string.
  CStringTokenizer tokens("a,b;c");
  EXPECT_EQ(tokens.NextToken(","), "a");
  EXPECT_EQ(tokens.NextToken(",;"), "b");
  EXPECT_EQ(tokens.NextToken(';'), std::nullopt);
  EXPECT_EQ(tokens.Rest(), "c");
  EXPECT_EQ(tokens.Rest(), "");
}

}  // namespace
}  // namespace qor
