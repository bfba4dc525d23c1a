// Editor switches shared by every open document.
#pragma once

#include <string>

namespace kiv::editor {

struct Options {
  int TabWidth = 4;
  bool UseSpaces = true;
  bool Wrap = true;
  int WrapColumn = 0;
  bool LineNumbers = true;
  bool ShowWhitespace = false;
  bool AutoIndent = true;
  bool AutoList = true;
  bool AutoPair = true;
  int ScrollOff = 3;
  bool Highlight = true;
  bool TypewriterMode = false;

  // Tab width with the "0 or less means 4" rule applied.
  int EffectiveTabWidth() const { return TabWidth > 0 ? TabWidth : 4; }
  // What one level of indentation inserts.
  std::string IndentUnit() const {
    return UseSpaces ? std::string(EffectiveTabWidth(), ' ') : std::string("\t");
  }

  bool operator==(const Options&) const = default;
};

}  // namespace kiv::editor
