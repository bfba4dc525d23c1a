// Hand-built document trees for renderer tests: the renderer is checked on
// exactly the tree it gets, independent of the parser.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "markdown/ast.h"
#include "markdown/html.h"

namespace kiv::markdown::testing {

class Tree {
 public:
  std::string_view S(std::string_view s) { return doc.arena->Save(s); }

  Node* N(Kind k, std::vector<Node*> kids = {}) {
    Node* n = doc.arena->NewNode(k);
    n->Kind = k;
    Adopt(n, kids);
    return n;
  }

  void Adopt(Node* n, const std::vector<Node*>& kids) {
    Node* prev = nullptr;
    for (Node* k : kids) {
      k->SetParent(n);
      k->next = nullptr;
      if (prev != nullptr) prev->next = k;
      prev = k;
    }
    n->first() = kids.empty() ? nullptr : kids.front();
    n->count() = static_cast<uint32_t>(kids.size());
    n->last() = prev;
  }

  Node* T(std::string_view s) {
    Node* n = N(KindText);
    n->SetLiteral(S(s));
    return n;
  }
  Node* P(std::vector<Node*> kids) { return N(KindParagraph, std::move(kids)); }

  // Inline content rendered without a paragraph around it.
  std::string Inline(std::vector<Node*> kids) {
    Node* p = P(std::move(kids));
    p->SetLevel(-1);
    return Render({p});
  }

  std::string Render(std::vector<Node*> blocks, bool highlight = true, bool frontMatter = true,
                     bool hardBreaks = false) {
    doc.Root = N(KindDocument, std::move(blocks));
    return RenderHTML(doc, ".md", highlight, frontMatter, hardBreaks);
  }

  Document doc;
};

}  // namespace kiv::markdown::testing
