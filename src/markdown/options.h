// Parse switches of the Markdown engine.
#pragma once

namespace kiv::markdown {

// Every extension starts on and HardBreaks starts off, so a default Options accepts the full
// extended syntax.
struct Options {
  bool Tables = true;
  bool Strikethrough = true;
  bool TaskLists = true;
  bool Autolink = true;
  bool Footnotes = true;
  bool Wikilinks = true;
  bool Tags = true;
  bool Highlight = true;
  bool Callouts = true;
  bool Math = true;
  bool Comments = true;
  bool BlockIDs = true;
  bool FrontMatter = true;
  bool DefinitionLists = true;
  bool Emoji = true;
  bool HardBreaks = false;
  bool AllowHTML = true;

  // Defaulted, so two Options compare equal only when every switch matches.
  bool operator==(const Options&) const = default;
};

// Every switch off but raw HTML: plain CommonMark.
inline Options StrictOptions() {
  // Starts from the defaults: a switch not assigned below keeps its default value.
  Options o;
  o.Tables = o.Strikethrough = o.TaskLists = o.Autolink = o.Footnotes = false;
  o.Wikilinks = o.Tags = o.Highlight = o.Callouts = o.Math = false;
  o.Comments = o.BlockIDs = o.FrontMatter = o.DefinitionLists = false;
  o.Emoji = o.HardBreaks = false;
  o.AllowHTML = true;
  return o;
}

}  // namespace kiv::markdown
