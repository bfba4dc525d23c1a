// Compact text form of a parsed tree for table-driven tests:
//   Paragraph(Text"a" Emphasis(Text"b") Link<u>(Text"c"))
#pragma once

#include <string>
#include <string_view>

#include "markdown/ast.h"

namespace kiv::markdown::testing {

// A text's line feeds are soft breaks, and read as such.
inline void dumpText(std::string_view lit, std::string& out) {
  if (lit.find('\n') == std::string_view::npos) {
    out += "Text\"" + std::string(lit) + '"';
    return;
  }
  bool first = true;
  for (size_t nl = 0; nl != std::string_view::npos; first = false) {
    nl = lit.find('\n');
    std::string_view piece = lit.substr(0, nl);
    if (!first) out += "SoftBreak";
    if (!first && !piece.empty()) out += ' ';
    if (!piece.empty()) out += "Text\"" + std::string(piece) + '"';
    if (nl != std::string_view::npos) {
      if (!piece.empty()) out += ' ';
      lit.remove_prefix(nl + 1);
    }
  }
}

inline void dumpNode(const Node* n, std::string& out) {
  if (n->Kind == KindText && !n->Literal().empty()) {
    dumpText(n->Literal(), out);
    return;
  }
  const bool holds = n->Kind == KindTableCell || n->Kind == KindEmphasis || n->Kind == KindStrong ||
                     n->Kind == KindStrikethrough || n->Kind == KindHighlight;
  if (holds && n->HoldsText()) {
    // Plain text held by the node itself reads as its text child.
    out += KindName(n->Kind);
    out += '(';
    dumpText(n->Literal(), out);
    out += ')';
    return;
  }
  out += KindName(n->Kind);
  if (!n->Literal().empty() && n->Kind != KindCodeBlock && n->Kind != KindHTMLBlock &&
      n->Kind != KindMathBlock && n->Kind != KindFrontMatter && n->Kind != KindWikiLink) {
    out += '"';
    out += n->Literal();
    out += '"';
  }
  if (n->Kind == KindLink || n->Kind == KindImage || n->Kind == KindAutolink) {
    out += '<';
    out += n->Dest();
    out += '>';
  }
  // A row's trailing empty cells are counted rather than stored; they show
  // as the cells they stand for.
  int empty = n->EmptyCells();
  if (!n->Children().empty() || empty > 0) {
    out += '(';
    bool first = true;
    for (const Node* c : n->Children()) {
      if (!first) out += ' ';
      first = false;
      dumpNode(c, out);
    }
    for (int i = 0; i < empty; ++i) {
      if (!first) out += ' ';
      first = false;
      out += KindName(KindTableCell);
    }
    out += ')';
  }
}

// The children of the root, separated by spaces.
inline std::string Dump(const Document& doc) {
  std::string out;
  bool first = true;
  for (const Node* c : doc.Root->Children()) {
    if (!first) out += ' ';
    first = false;
    dumpNode(c, out);
  }
  return out;
}

inline std::string DumpMd(std::string_view md, const Options& o = Options{}) { return Dump(Parse(md, o)); }

// The inline children of the first block, for inline tables.
inline std::string Inline(std::string_view md, const Options& o = Options{}) {
  Document d = Parse(md, o);
  std::string out;
  if (d.Root->Children().empty()) return out;
  bool first = true;
  for (const Node* c : d.Root->Children().front()->Children()) {
    if (!first) out += ' ';
    first = false;
    dumpNode(c, out);
  }
  return out;
}

// First node of kind k in document order, or nullptr.
inline const Node* Find(const Document& d, Kind k) {
  const Node* found = nullptr;
  Walk(d.Root, [&](const Node* n) {
    if (found == nullptr && n->Kind == k) found = n;
    return found == nullptr;
  });
  return found;
}

inline size_t Count(const Document& d, Kind k) {
  size_t c = 0;
  Walk(d.Root, [&](const Node* n) {
    c += n->Kind == k;
    return true;
  });
  return c;
}

}  // namespace kiv::markdown::testing
