// The three word counts, each by its own rule over one counting core: the
// statistics dialog counts the source, the page its text and code, the
// vault its text split at ASCII white space only.
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "markdown/ast.h"
#include "support/helpers.h"
#include "ui/stats.h"
#include "vault/vault.h"
#include "web/template_parts.h"

namespace kiv::ui {
namespace {

TEST(Counts, EachCountByItsOwnRule) {
  struct Case {
    const char* md;
    int64_t sourceWords, sourceChars, sourceLines;  // the statistics dialog
    int64_t pageWords, pageChars;                   // the page
    int vaultWords;
  };
  const Case cases[] = {
      {"- one two\n- [ ] three *four*\n", 8, 28, 2, 4, 17, 4},
      {"| a | b c |\n|---|---|\n| **d e** | f |\n", 13, 37, 3, 6, 8, 6},
      {"```js\nlet x = 1;\n```\n\nuse `code span` here\n", 10, 42, 5, 8, 29, 2},
      {"$$\nx + y\n$$\n\ninline $a + b$ math\n", 10, 32, 5, 2, 12, 2},
      {"text %%hidden comment%% more <!-- html -->\n", 7, 42, 1, 2, 11, 2},
      {"---\ntitle: T\n---\n# Head\n\nbody words\n", 8, 35, 6, 3, 14, 3},
      {"smile :smile: and 😀\n", 4, 19, 1, 3, 12, 3},
      {"日本語の文章です。\u3000全角\n", 2, 12, 1, 2, 12, 1},
      {"one\ntwo\n", 2, 7, 2, 2, 6, 2},
  };
  const std::string root = testing::FreshDir("counts");
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.md);
    const TextCounts src = countText(c.md, true);
    EXPECT_EQ(src.Words, c.sourceWords);
    EXPECT_EQ(src.Chars, c.sourceChars);
    EXPECT_EQ(src.Lines, c.sourceLines);
    const web::docStats page = web::documentStats(markdown::Parse(c.md));
    EXPECT_EQ(page.Words, c.pageWords);
    EXPECT_EQ(page.Characters, c.pageChars);
    std::ofstream(std::filesystem::path(root) / (std::to_string(i) + ".md"), std::ios::binary) << c.md;
  }
  auto ix = vault::Build(root, markdown::Options{});
  ASSERT_TRUE(ix.ok()) << ix.error().Message();
  ASSERT_EQ(ix->Notes.size(), std::size(cases));
  for (const vault::Note& n : ix->Notes) {
    EXPECT_EQ(n.Words, cases[std::stoul(n.Base)].vaultWords) << cases[std::stoul(n.Base)].md;
  }
}

}  // namespace
}  // namespace kiv::ui
