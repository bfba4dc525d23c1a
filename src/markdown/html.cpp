/*
 * Turns a parsed markdown Document into HTML text appended to a caller's string. htmlRenderer
 * walks the tree with its own stack of frames: enter writes a node's opening markup and says
 * whether to descend, and leave writes the closing markup once the node's children are done, using
 * flags the frame carries. Tables keep their thead and tbody state on the table's frame, which row
 * entries update and the table's leave closes. Footnote numbers are fixed in the constructor from
 * FootnoteOrder and shared by in-text references and the footnote section written after the body.
 * RenderHTMLSizeHint estimates the output length from the input length and the document's tables.
 */
#include "markdown/html.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <unordered_map>
#include <vector>

#include "markdown/codehl.h"
#include "markdown/html_escape.h"
#include "markdown/math.h"

namespace kiv::markdown {

namespace {

// A callout type's icon, and its default title, used when the callout's own title is blank.
struct calloutStyle {
  std::string_view title;
  std::string_view icon;
};

// The icon for callout types the table lacks.
constexpr std::string_view defaultIcon = "\U0001F58A";

// Built once, on first call. Lookup is exact and case-sensitive, so a type such as "NOTE" finds no
// entry and falls back to defaultIcon and a capitalised title. Several keys share a style: "fail"
// shows as "Failure" and "cite" as "Quote".
const std::unordered_map<std::string_view, calloutStyle>& calloutStyles() {
  static const std::unordered_map<std::string_view, calloutStyle> t = {
      {"note", {"Note", "\U0001F58A"}},         {"abstract", {"Abstract", "\U0001F4CB"}},
      {"summary", {"Summary", "\U0001F4CB"}},   {"tldr", {"TL;DR", "\U0001F4CB"}},
      {"info", {"Info", "\u2139"}},             {"todo", {"Todo", "\u2611"}},
      {"tip", {"Tip", "\U0001F525"}},           {"hint", {"Hint", "\U0001F525"}},
      {"important", {"Important", "\U0001F525"}}, {"success", {"Success", "\u2714"}},
      {"check", {"Check", "\u2714"}},           {"done", {"Done", "\u2714"}},
      {"question", {"Question", "\u2753"}},     {"help", {"Help", "\u2753"}},
      {"faq", {"FAQ", "\u2753"}},               {"warning", {"Warning", "\u26A0"}},
      {"caution", {"Caution", "\u26A0"}},       {"attention", {"Attention", "\u26A0"}},
      {"failure", {"Failure", "\u2718"}},       {"fail", {"Failure", "\u2718"}},
      {"missing", {"Missing", "\u2718"}},       {"danger", {"Danger", "\u26A1"}},
      {"error", {"Error", "\u26A1"}},           {"bug", {"Bug", "\U0001F41E"}},
      {"example", {"Example", "\U0001F4D1"}},   {"quote", {"Quote", "\u275D"}},
      {"cite", {"Quote", "\u275D"}},
  };
  return t;
}

// True for an empty string as well, so a missing title and front matter of only whitespace both
// count as blank.
bool isBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

// utf8proc_encode_char returns how many bytes it wrote into buf, 1 to 4 for a valid code point,
// and only that many are appended.
void appendUTF8(std::string& out, char32_t cp) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// The type with its first code point in upper case: "über" → "Über".
std::string capitalise(std::string_view type) {
  if (type.empty()) return {};
  utf8proc_int32_t cp;
  utf8proc_ssize_t len = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(type.data()),
                                          static_cast<utf8proc_ssize_t>(type.size()), &cp);
  // A negative length means the first bytes are not valid UTF-8; the type is then shown unchanged.
  // For "über", len is 2, the two bytes of the first code point, and the rest, "ber", is copied
  // after the upper-cased letter.
  if (len <= 0) return std::string(type);
  std::string out;
  appendUTF8(out, static_cast<char32_t>(utf8proc_toupper(cp)));
  out.append(type.substr(static_cast<std::size_t>(len)));
  return out;
}

// Only A to Z change; other bytes, including every byte of a multibyte UTF-8 sequence, pass
// through, so "ÜBER" becomes "Über".
std::string lowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// A case-insensitive suffix test: the target is lowered, so each extension must be given in lower
// case with its dot, and "Photo.PNG" then matches ".png".
bool hasExt(std::string_view target, std::initializer_list<std::string_view> exts) {
  std::string lower = lowerASCII(target);
  return std::any_of(exts.begin(), exts.end(), [&](std::string_view e) { return lower.ends_with(e); });
}

void appendInt(std::string& out, long long v) { out += std::to_string(v); }

// One node being rendered: its children [next, end) are still to come.
struct frame {
  const Node* n;
  std::size_t next;  // index of the child `at`
  // One past the index of the last child to render.
  std::size_t end;
  const Node* at;    // the next child to render
  bool wrapped;  // an opening tag was written and needs its closing one
  // On a table's frame, whether a thead or tbody element is open; a callout's frame uses bodyOpen
  // for its content div. leave reads both to close what was opened.
  bool headOpen = false;
  bool bodyOpen = false;
};

// Appends to out_ and never clears it; the document, its tree and wikiExt must outlive the
// renderer.
class htmlRenderer {
 public:
  htmlRenderer(std::string& out, const Document& doc, std::string_view wikiExt, bool highlight,
               bool frontMatter, bool hardBreaks)
      : out_(out), doc_(doc), wikiExt_(wikiExt), highlight_(highlight), frontMatter_(frontMatter),
        hardBreaks_(hardBreaks || doc.Options.HardBreaks) {
    // Footnotes are numbered from 1 in FootnoteOrder's order. emplace keeps the first entry, so a
    // label listed twice keeps its first number.
    for (std::size_t i = 0; i < doc.FootnoteOrder.size(); ++i) {
      footnoteNum_.emplace(doc.FootnoteOrder[i], static_cast<int>(i) + 1);
    }
  }

  // The body first, then the footnote section; with a null Root only the footnotes are written.
  void Document() {
    if (doc_.Root != nullptr) renderChildren(doc_.Root, 0, doc_.Root->Children().size());
    footnotes();
  }

 private:
  // Renders children [from, to) of parent and everything below them. The
  // walk keeps its own stack, so a deeply nested document cannot exhaust
  // the call stack.
  void renderChildren(const Node* parent, std::size_t from, std::size_t to) {
    std::vector<frame> stack;
    // The bottom frame is the parent itself, starting at child from; at and next advance together,
    // at following each child's next pointer and next counting indices.
    stack.push_back({parent, from, to, parent->Children()[from], false});
    while (!stack.empty()) {
      frame& top = stack.back();
      if (top.next < top.end) {
        const Node* c = top.at;
        top.at = c->next;
        ++top.next;
        // The child's frame is filled before enter so that enter can mark it wrapped or, for a
        // callout, move its start past the title paragraph; it is pushed only when enter asks to
        // descend.
        frame f{c, 0, c->Children().size(), c->Children().front(), false};
        if (enter(c, f, stack)) stack.push_back(f);
        // The loop restarts before top is used again, since push_back may reallocate and leave the
        // reference top dangling.
        continue;
      }
      // The bottom frame gets no leave, so the caller's parent gets no closing tag here; a
      // callout's title paragraph, walked this way, yields only its inline content.
      if (stack.size() > 1) leave(top, stack[stack.size() - 2].n);
      stack.pop_back();
    }
  }

  // The index of the child being entered in its parent frame.
  static std::size_t childIndex(const std::vector<frame>& stack) { return stack.back().next - 1; }

  // Writes what comes before a node's children; returns false when the node
  // is complete (no children to walk, no closing tag).
  bool enter(const Node* n, frame& f, std::vector<frame>& stack) {
    switch (n->Kind) {
      case KindFrontMatter:
        // The panel is built from doc_.Meta, not from the literal; the literal only decides, by
        // being blank or not, whether there is one.
        if (frontMatter_ && !isBlank(n->Literal())) properties();
        return false;
      case KindHeading:
        out_ += "<h";
        appendInt(out_, n->Level());
        out_ += " id=\"";
        escapeHTML(out_, n->ID());
        out_ += "\">";
        f.wrapped = true;
        return true;
      case KindParagraph:
        // A Level of -1 marks a callout's title paragraph. It and paragraphs in tight lists keep
        // their inline content but get no p element; wrapped stays false, so leave writes no
        // closing tag.
        if (n->Level() == -1 || inTightList(n)) return true;
        if (!n->ID().empty()) {
          out_ += "<p id=\"";
          escapeHTML(out_, n->ID());
          out_ += "\">";
        } else {
          out_ += "<p>";
        }
        f.wrapped = true;
        return true;
      case KindBlockQuote:
        out_ += "<blockquote>\n";
        f.wrapped = true;
        return true;
      case KindCallout:
        return callout(n, f);
      case KindList:
        list(n);
        f.wrapped = true;
        return true;
      case KindListItem:
        listItem(n);
        f.wrapped = true;
        return true;
      case KindCodeBlock:
        codeBlock(n);
        return false;
      case KindHTMLBlock:
        // HTML blocks pass through only when the options allow it; otherwise the source is escaped
        // and shown as code.
        if (doc_.Options.AllowHTML) {
          out_ += n->Literal();
          out_ += '\n';
        } else {
          out_ += "<pre><code>";
          escapeHTML(out_, n->Literal());
          out_ += "</code></pre>\n";
        }
        return false;
      case KindThematicBreak:
        out_ += "<hr>\n";
        return false;
      case KindTable:
        out_ += "<div class=\"table-wrap\"><table>\n";
        f.wrapped = true;
        return true;
      case KindTableRow:
        // A row outside a table frame only renders its cells' content, with no tr.
        if (stack.back().n->Kind != KindTable) return true;
        tableRow(n, stack.back());
        f.wrapped = true;
        return true;
      case KindTableCell:
        // (Rows and cells keep no parent: the walk knows them.)
        if (stack.back().n->Kind != KindTableRow || stack.size() < 2 ||
            stack[stack.size() - 2].n->Kind != KindTable) {
          if (n->Children().empty()) text(n->Literal());
          return true;
        }
        // Alignment comes from the table two frames down, the header flag from the row.
        cellOpen(stack.back().n, stack[stack.size() - 2].n, childIndex(stack));
        // A cell of plain text holds it itself.
        if (n->Children().empty()) text(n->Literal());
        f.wrapped = true;
        return true;
      case KindMathBlock:
        out_ += "<div class=\"math math-display\">";
        renderMath(out_, n->Literal());
        out_ += "</div>\n";
        return false;
      case KindFootnoteDef:
        // Skipped in place; footnotes() renders each definition after the body.
        return false;
      case KindDefinitionList:
        out_ += "<dl>\n";
        f.wrapped = true;
        return true;
      case KindDefinitionTerm:
        out_ += "<dt>";
        f.wrapped = true;
        return true;
      case KindDefinitionDesc:
        out_ += "<dd>";
        f.wrapped = true;
        return true;
      case KindText:
        text(n->Literal());
        return false;
      case KindEmphasis:
        out_ += "<em>";
        // These nodes may hold their text in Literal rather than in a child, so it is written
        // right after the opening tag, before any children.
        heldText(n);
        f.wrapped = true;
        return true;
      case KindStrong:
        out_ += "<strong>";
        heldText(n);
        f.wrapped = true;
        return true;
      case KindStrikethrough:
        out_ += "<del>";
        heldText(n);
        f.wrapped = true;
        return true;
      case KindHighlight:
        out_ += "<mark>";
        heldText(n);
        f.wrapped = true;
        return true;
      case KindCodeSpan:
        out_ += "<code>";
        escapeHTML(out_, n->Literal());
        out_ += "</code>";
        return false;
      case KindLink:
        link(n);
        f.wrapped = true;
        return true;
      case KindImage:
        image(n);
        return false;
      case KindWikiLink:
        wikiLink(n);
        return false;
      case KindAutolink:
        out_ += "<a href=\"";
        // The destination is cleaned by sanitizeURL before attribute escaping; the shown text is
        // the literal.
        escapeHTML(out_, sanitizeURL(n->Dest()));
        out_ += "\" target=\"_blank\" rel=\"noopener noreferrer\" class=\"external-link\">";
        escapeHTML(out_, n->Literal());
        out_ += "</a>";
        return false;
      case KindTag: {
        out_ += "<a class=\"tag\" href=\"#tag-";
        // The href uses the tag's slug, while data-tag and the shown text keep the literal, shown
        // after a "#".
        escapeHTML(out_, Slug(n->Literal()));
        out_ += "\" data-tag=\"";
        escapeHTML(out_, n->Literal());
        out_ += "\">#";
        escapeHTML(out_, n->Literal());
        out_ += "</a>";
        return false;
      }
      case KindFootnoteRef:
        footnoteRef(n);
        return false;
      case KindInlineMath:
        // Level 2 marks display math written inline; every other level gets the inline class.
        out_ += n->Level() == 2 ? "<span class=\"math math-display\">" : "<span class=\"math math-inline\">";
        renderMath(out_, n->Literal());
        out_ += "</span>";
        return false;
      case KindSoftBreak:
        // A soft break is a bare line feed, or a br when hard breaks were asked for here or in the
        // document's options.
        out_ += hardBreaks_ ? "<br>\n" : "\n";
        return false;
      case KindHardBreak:
        out_ += "<br>\n";
        return false;
      case KindRawHTML:
        // The same rule as for HTML blocks: verbatim only when allowed, escaped otherwise.
        if (doc_.Options.AllowHTML) {
          out_ += n->Literal();
        } else {
          escapeHTML(out_, n->Literal());
        }
        return false;
      case KindComment:
        // A page is made to be shared: comments stay in the source only.
        return false;
      case KindEmoji: {
        out_ += "<span class=\"emoji\" role=\"img\" aria-label=\"";
        std::string label(n->Label());
        // Underscores in the label become spaces for screen readers: "thumbs_up" is read as
        // "thumbs up".
        std::replace(label.begin(), label.end(), '_', ' ');
        escapeHTML(out_, label);
        out_ += "\">";
        escapeHTML(out_, n->Literal());
        out_ += "</span>";
        return false;
      }
      // Other kinds get no markup of their own; their children are still walked and, with wrapped
      // false, nothing is written on leave.
      default:
        return true;
    }
  }

  // Writes what comes after a node's children (parent holds it).
  void leave(const frame& f, const Node* parent) {
    // Only frames whose enter wrote an opening tag get a closing one, so each end tag pairs with a
    // start tag.
    if (!f.wrapped) return;
    const Node* n = f.n;
    switch (n->Kind) {
      case KindHeading:
        out_ += "<a class=\"anchor\" href=\"#";
        escapeHTML(out_, n->ID());
        out_ += "\" aria-label=\"Link to this section\">#</a></h";
        appendInt(out_, n->Level());
        out_ += ">\n";
        break;
      case KindParagraph: out_ += "</p>\n"; break;
      case KindBlockQuote: out_ += "</blockquote>\n"; break;
      case KindCallout:
        // Closes the content div if callout() opened one, then the outer element, which is a div
        // for fold 0 and details otherwise, as callout() chose.
        if (f.bodyOpen) out_ += "</div>\n";
        out_ += n->CalloutFold() == 0 ? "</div>\n" : "</details>\n";
        break;
      case KindList: out_ += n->Ordered ? "</ol>\n" : "</ul>\n"; break;
      case KindListItem: out_ += "</li>\n"; break;
      case KindTable:
        // tableRow clears headOpen when it opens the body, so at most one of these is true here; a
        // table with no rows writes neither.
        if (f.headOpen) out_ += "</thead>\n";
        if (f.bodyOpen) out_ += "</tbody>\n";
        out_ += "</table></div>\n";
        break;
      case KindTableRow:
        // The counted empty cells go after the row's real cells, before the row closes.
        emptyCells(n, parent);
        out_ += "</tr>\n";
        break;
      // parent is the row, whose header flag picks th or td as cellOpen did.
      case KindTableCell: out_ += parent->Header ? "</th>" : "</td>"; break;
      case KindDefinitionList: out_ += "</dl>\n"; break;
      case KindDefinitionTerm: out_ += "</dt>\n"; break;
      case KindDefinitionDesc: out_ += "</dd>\n"; break;
      case KindEmphasis: out_ += "</em>"; break;
      case KindStrong: out_ += "</strong>"; break;
      case KindStrikethrough: out_ += "</del>"; break;
      case KindHighlight: out_ += "</mark>"; break;
      case KindLink: out_ += "</a>"; break;
      default: break;
    }
  }

  // Emphasis and the like hold plain text content themselves.
  void heldText(const Node* n) {
    if (n->HoldsText()) text(n->Literal());
  }

  // True only for a paragraph whose parent is a list item directly inside a tight list; a
  // paragraph nested deeper, say in a quote within the item, still gets p.
  static bool inTightList(const Node* p) {
    const Node* item = p->Parent();
    return item != nullptr && item->Kind == KindListItem && item->Parent() != nullptr &&
           item->Parent()->Kind == KindList && item->Parent()->Tight;
  }

  void list(const Node* n) {
    // One task item among the list's direct children marks the whole list.
    bool tasks = std::any_of(n->Children().begin(), n->Children().end(),
                             [](const Node* c) { return c->Kind == KindListItem && c->Task() != TaskNone; });
    std::string_view cls = tasks ? " class=\"contains-task-list\"" : "";
    if (n->Ordered) {
      // The start attribute is left out for the default of 1: a start of 3 writes start="3", a
      // start of 1 writes none.
      if (n->Start() != 1) {
        out_ += "<ol start=\"";
        appendInt(out_, n->Start());
        out_ += '"';
      } else {
        out_ += "<ol";
      }
    } else {
      out_ += "<ul";
    }
    out_ += cls;
    out_ += ">\n";
  }

  void listItem(const Node* n) {
    switch (n->Task()) {
      case TaskOpen:
        out_ += "<li class=\"task-list-item\"><input type=\"checkbox\" disabled> ";
        break;
      case TaskDone: {
        out_ += "<li class=\"task-list-item is-checked\" data-task=\"";
        std::string ch;
        // The mark is stored as a code point, encoded to UTF-8 and escaped into data-task.
        appendUTF8(ch, n->TaskChar());
        escapeHTML(out_, ch);
        out_ += "\"><input type=\"checkbox\" checked disabled> ";
        break;
      }
      default:
        out_ += "<li>";
        break;
    }
  }

  void codeBlock(const Node* n) {
    // The language is lowered for the class and for matching, while Info is shown as written: an
    // info of "Python" gives class language-python.
    std::string lang = lowerASCII(n->Lang());
    // Mermaid source is escaped into a figure with no copy button and no highlighting.
    if (lang == "mermaid") {
      out_ += "<figure class=\"diagram\"><figcaption>mermaid</figcaption><pre class=\"mermaid\">";
      escapeHTML(out_, n->Literal());
      out_ += "</pre></figure>\n";
      return;
    }
    out_ += "<div class=\"code-block\">";
    if (!n->Info().empty()) {
      out_ += "<div class=\"code-lang\">";
      escapeHTML(out_, n->Info());
      out_ += "</div>";
    }
    out_ += "<button class=\"copy-code\" type=\"button\" aria-label=\"Copy code\">Copy</button>";
    if (!lang.empty()) {
      out_ += "<pre><code class=\"language-";
      escapeHTML(out_, lang);
      out_ += "\">";
    } else {
      out_ += "<pre><code>";
    }
    // Highlighting needs both the flag and a language; otherwise the code is escaped as plain
    // text.
    if (highlight_ && !lang.empty()) {
      HighlightCode(out_, n->Literal(), lang);
    } else {
      escapeHTML(out_, n->Literal());
    }
    out_ += "</code></pre></div>\n";
  }

  // Header rows open a thead only while neither section is open; the first body row closes any
  // thead and opens tbody. For header, header, body, body, thead holds the first two rows and
  // tbody the rest; a header row after a body row stays in tbody, and a table without header rows
  // has only a tbody.
  void tableRow(const Node* n, frame& table) {
    if (n->Header) {
      if (!table.headOpen && !table.bodyOpen) {
        out_ += "<thead>\n";
        table.headOpen = true;
      }
    } else if (!table.bodyOpen) {
      if (table.headOpen) out_ += "</thead>\n";
      table.headOpen = false;
      out_ += "<tbody>\n";
      table.bodyOpen = true;
    }
    out_ += "<tr>";
  }

  void cellOpen(const Node* row, const Node* table, std::size_t column) {
    // A row may have more cells than the delimiter row has columns; those
    // cells get no alignment.
    Align a = column < table->Align().size() ? table->Align()[column] : AlignNone;
    out_ += row->Header ? "<th" : "<td";
    switch (a) {
      case AlignLeft: out_ += " style=\"text-align:left\""; break;
      case AlignCenter: out_ += " style=\"text-align:center\""; break;
      case AlignRight: out_ += " style=\"text-align:right\""; break;
      default: break;
    }
    out_ += '>';
  }

  // The row's empty cells after its children, which the tree only counts.
  void emptyCells(const Node* row, const Node* table) {
    // Empty cells take the columns after the real ones, and a negative count counts as none. With
    // 2 real cells and EmptyCells 3, columns 2, 3 and 4 are written, each with that column's
    // alignment.
    std::size_t from = row->Children().size();
    std::size_t to = from + static_cast<std::size_t>(std::max(row->EmptyCells(), 0));
    for (std::size_t column = from; column < to; ++column) {
      cellOpen(row, table, column);
      out_ += row->Header ? "</th>" : "</td>";
    }
  }

  // The first child, if it is a paragraph with Level -1, is the title: the frame then starts at
  // child 1 so the body does not repeat it.
  bool callout(const Node* n, frame& f) {
    const auto& styles = calloutStyles();
    auto it = styles.find(n->CalloutType());
    std::string_view icon = it != styles.end() ? it->second.icon : defaultIcon;
    const Node* titlePara = nullptr;
    if (!n->Children().empty() && n->Children()[0]->Kind == KindParagraph && n->Children()[0]->Level() == -1) {
      titlePara = n->Children()[0];
      f.next = 1;
      f.at = titlePara->next;
    }
    // A fold of 0 makes a plain div, a positive fold an open details element, a negative one a
    // closed details.
    const bool folding = n->CalloutFold() != 0;
    if (folding) {
      out_ += "<details class=\"callout\" data-callout=\"";
      escapeHTML(out_, n->CalloutType());
      out_ += n->CalloutFold() > 0 ? "\" open>\n" : "\">\n";
      out_ += "<summary class=\"callout-title\"><span class=\"callout-icon\">";
    } else {
      out_ += "<div class=\"callout\" data-callout=\"";
      escapeHTML(out_, n->CalloutType());
      out_ += "\">\n<div class=\"callout-title\"><span class=\"callout-icon\">";
    }
    out_ += icon;
    out_ += "</span><span class=\"callout-title-inner\">";
    // A non-blank title is rendered from the title paragraph's inlines when there is one, else
    // escaped as text; a blank one falls back to the table's title, then to the capitalised type,
    // so an unlisted "recipe" shows "Recipe".
    if (!isBlank(n->CalloutTitle())) {
      if (titlePara != nullptr) {
        // A nested walk with titlePara at its bottom, so no p is written around the title.
        renderChildren(titlePara, 0, titlePara->Children().size());
      } else {
        escapeHTML(out_, n->CalloutTitle());
      }
    } else if (it != styles.end()) {
      escapeHTML(out_, it->second.title);
    } else {
      escapeHTML(out_, capitalise(n->CalloutType()));
    }
    out_ += folding ? "</span></summary>\n" : "</span></div>\n";
    // The content div opens only when children remain after the title: a callout holding just its
    // title paragraph has next 1 and end 1, so none is written and bodyOpen stays false.
    if (f.next < f.end) {
      out_ += "<div class=\"callout-content\">\n";
      f.bodyOpen = true;
    }
    f.wrapped = true;
    return true;
  }

  void link(const Node* n) {
    // The sanitized href is used both in the attribute and to decide whether the link opens in a
    // new tab.
    std::string href = sanitizeURL(n->Dest());
    out_ += "<a href=\"";
    escapeHTML(out_, href);
    out_ += '"';
    if (!n->Title().empty()) {
      out_ += " title=\"";
      escapeHTML(out_, n->Title());
      out_ += '"';
    }
    if (isExternal(href)) out_ += " target=\"_blank\" rel=\"noopener noreferrer\" class=\"external-link\"";
    out_ += '>';
  }

  // A line feed in text is a soft break, which may be asked to show as a
  // line break.
  void text(std::string_view lit) {
    // Without hard breaks, line feeds are kept as they are and the whole literal is escaped at
    // once.
    if (!hardBreaks_) {
      escapeHTML(out_, lit);
      return;
    }
    // Each line feed becomes a br: "a\nb" is written as "a<br>\nb", and a trailing line feed
    // leaves an empty last piece.
    for (size_t nl; (nl = lit.find('\n')) != std::string_view::npos; lit.remove_prefix(nl + 1)) {
      escapeHTML(out_, lit.substr(0, nl));
      out_ += "<br>\n";
    }
    escapeHTML(out_, lit);
  }

  void image(const Node* n) {
    out_ += "<img src=\"";
    escapeHTML(out_, sanitizeURL(n->Dest()));
    out_ += "\" alt=\"";
    // The alt text is the image's text content, escaped for the attribute.
    escapeHTML(out_, Text(n));
    out_ += '"';
    if (!n->Title().empty()) {
      out_ += " title=\"";
      escapeHTML(out_, n->Title());
      out_ += '"';
    }
    out_ += " loading=\"lazy\">";
  }

  std::string wikiHref(const Node* n) { return WikiHref(n->Target(), n->Section(), wikiExt_); }

  void wikiLink(const Node* n) {
    // The shown text is the alias, else the target, else the section, as for a link to a section
    // of the same page.
    std::string_view shown = !n->Alias().empty() ? n->Alias() : !n->Target().empty() ? n->Target() : n->Section();
    std::string href = wikiHref(n);
    // Plain wiki links become internal anchors; embeds are chosen by the target's extension, and
    // an unknown one gets a link in a note box.
    if (!n->Embed) {
      out_ += "<a href=\"";
      escapeHTML(out_, href);
      out_ += "\" class=\"internal-link\" data-target=\"";
      escapeHTML(out_, n->Target());
      out_ += "\">";
      escapeHTML(out_, shown);
      out_ += "</a>";
    } else if (hasExt(n->Target(), {".png", ".jpg", ".jpeg", ".gif", ".webp", ".svg", ".bmp", ".avif"})) {
      out_ += "<img src=\"";
      escapeHTML(out_, href);
      out_ += "\" alt=\"";
      escapeHTML(out_, shown);
      out_ += "\" class=\"wiki-embed\" loading=\"lazy\">";
    } else if (hasExt(n->Target(), {".mp3", ".wav", ".ogg", ".m4a", ".flac", ".opus"})) {
      out_ += "<audio controls src=\"";
      escapeHTML(out_, href);
      out_ += "\" class=\"wiki-embed\"></audio>";
    } else if (hasExt(n->Target(), {".mp4", ".webm", ".ogv", ".mov", ".mkv"})) {
      out_ += "<video controls src=\"";
      escapeHTML(out_, href);
      out_ += "\" class=\"wiki-embed\"></video>";
    } else {
      out_ += "<div class=\"wiki-embed-note\"><span class=\"embed-icon\">\U0001F517</span><a href=\"";
      escapeHTML(out_, href);
      out_ += "\" class=\"internal-link\">";
      escapeHTML(out_, shown);
      out_ += "</a></div>";
    }
  }

  // The anchor of a footnote: the label's slug, or for a label that slugs
  // to nothing "-" and its number (a slug never starts with "-", so the two
  // forms cannot meet).
  static std::string footnoteID(const std::string& label, int number) {
    std::string id = Slug(label);
    if (id.empty()) {
      // Appended piece by piece: GCC 12 at -O3 misreports assigning a
      // literal here as an overlapping copy.
      id += '-';
      id += std::to_string(number);
    }
    return id;
  }

  void footnoteRef(const Node* n) {
    // The label is normalised before lookup, since footnoteNum_ is keyed by FootnoteOrder's
    // labels; a reference to an unknown label is written back as its source text.
    std::string label = NormalizeLabel(n->Label());
    auto it = footnoteNum_.find(label);
    if (it == footnoteNum_.end()) {
      out_ += "[^";
      escapeHTML(out_, n->Label());
      out_ += ']';
      return;
    }
    // The id is built as in footnotes(), so the fn- and fnref- anchors of one footnote point at
    // each other.
    std::string id = footnoteID(label, it->second);
    out_ += "<sup class=\"footnote-ref\"><a href=\"#fn-";
    escapeHTML(out_, id);
    out_ += "\" id=\"fnref-";
    escapeHTML(out_, id);
    out_ += "\">";
    appendInt(out_, it->second);
    out_ += "</a></sup>";
  }

  void footnotes() {
    // Footnotes appear in FootnoteOrder's order, numbered from 1 as in the constructor.
    if (doc_.FootnoteOrder.empty()) return;
    out_ += "<section class=\"footnotes\"><hr><ol>\n";
    int number = 0;
    for (const std::string& label : doc_.FootnoteOrder) {
      std::string id = footnoteID(label, ++number);
      out_ += "<li id=\"fn-";
      escapeHTML(out_, id);
      out_ += "\">";
      auto def = doc_.Footnotes.find(label);
      // A label with no definition, or a null one, gets a notice in place of content, still with
      // its back link.
      if (def != doc_.Footnotes.end() && def->second != nullptr) {
        renderChildren(def->second, 0, def->second->Children().size());
      } else {
        out_ += "<p class=\"footnote-missing\">Missing definition for footnote ";
        escapeHTML(out_, label);
        out_ += ".</p>";
      }
      out_ += "<a href=\"#fnref-";
      escapeHTML(out_, id);
      out_ += "\" class=\"footnote-backref\" aria-label=\"Back to content\">\u21A9</a></li>\n";
    }
    out_ += "</ol></section>\n";
  }

  void properties() {
    // Nothing is written without metadata, even when the front matter literal was not blank.
    if (!doc_.Meta || doc_.Meta->empty()) return;
    // These keys come first, in this order, when present, then all others sorted by byte value:
    // keys author, zeta, Alpha, title give title, author, Alpha, zeta.
    static constexpr std::array<std::string_view, 5> first = {"title", "aliases", "tags", "date", "author"};
    std::vector<std::string_view> keys;
    for (std::string_view k : first) {
      if (doc_.Meta->contains(std::string(k))) keys.push_back(k);
    }
    std::vector<std::string_view> rest;
    for (const auto& [k, v] : *doc_.Meta) {
      if (std::find(first.begin(), first.end(), k) == first.end()) rest.push_back(k);
    }
    std::sort(rest.begin(), rest.end());
    keys.insert(keys.end(), rest.begin(), rest.end());

    out_ += "<details class=\"front-matter\" open><summary>Properties</summary><dl>\n";
    for (std::string_view key : keys) {
      const std::string& value = doc_.Meta->at(std::string(key));
      out_ += "<dt>";
      escapeHTML(out_, key);
      out_ += "</dt><dd>";
      // Tags and aliases are split into items separated by spaces; a tag's href uses the slug of
      // the whole item, while its shown name drops one leading "#".
      if (key == "tags" || key == "aliases") {
        bool firstItem = true;
        for (const std::string& item : SplitMetaList(value)) {
          if (!firstItem) out_ += ' ';
          firstItem = false;
          if (key == "tags") {
            std::string_view name = item;
            if (name.starts_with('#')) name.remove_prefix(1);
            out_ += "<a class=\"tag\" href=\"#tag-";
            escapeHTML(out_, Slug(item));
            out_ += "\">#";
            escapeHTML(out_, name);
            out_ += "</a>";
          } else {
            out_ += "<span class=\"alias\">";
            escapeHTML(out_, item);
            out_ += "</span>";
          }
        }
      } else {
        escapeHTML(out_, value);
      }
      out_ += "</dd>\n";
    }
    out_ += "</dl></details>\n";
  }

  std::string& out_;
  const markdown::Document& doc_;
  std::string_view wikiExt_;
  bool highlight_, frontMatter_, hardBreaks_;
  // Normalised footnote label to its 1-based number.
  std::unordered_map<std::string, int> footnoteNum_;
};

}  // namespace

// Appends to out; the string is not cleared first.
void RenderHTML(std::string& out, const Document& doc, std::string_view wikiExt, bool highlight,
                bool frontMatter, bool hardBreaks) {
  htmlRenderer(out, doc, wikiExt, highlight, frontMatter, hardBreaks).Document();
}

size_t RenderHTMLSizeHint(const Document& doc, size_t textSize) {
  // Three output bytes per input byte as the base, plus an allowance for each table's cells.
  size_t size = textSize * 3;
  // Blocks only: a table's cells are counted by rows, never visited.
  Walk(doc.Root, [&](const Node* n) {
    // Non-table nodes return IsContainer(n->Kind) and tables false, so the walk stays among blocks
    // and tables are counted here instead of walked.
    if (n->Kind != KindTable) return IsContainer(n->Kind);
    const auto al = n->Align();
    // "<td style=\"text-align:center\"></td>" at most, "<td></td>" without.
    bool aligned = std::any_of(al.begin(), al.end(), [](Align a) { return a != AlignNone; });
    size_t perCell = aligned ? 36 : 9;
    // Each row adds 12 plus its real and empty cells times perCell: 3 rows of 4 cells with any
    // alignment add 3 × (12 + 4 × 36) = 468.
    for (const Node* row : n->Children())
      size += 12 + (row->Children().size() + static_cast<size_t>(std::max(row->EmptyCells(), 0))) * perCell;
    return false;
  });
  return size;
}

std::string RenderHTML(const Document& doc, std::string_view wikiExt, bool highlight, bool frontMatter,
                       bool hardBreaks) {
  // A fresh string, filled by the appending overload.
  std::string out;
  RenderHTML(out, doc, wikiExt, highlight, frontMatter, hardBreaks);
  return out;
}

}  // namespace kiv::markdown
