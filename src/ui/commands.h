// What the command bar's words with an argument do. Each takes the text
// after the word, trimmed; keys and menus give none, which opens the
// matching prompt or flips a switch.
#pragma once

#include <string_view>

namespace kiv::ui {

class Context;

void cmdOpen(Context& ctx, std::string_view arg);
void cmdSave(Context& ctx, std::string_view arg);
void cmdSaveAs(Context& ctx, std::string_view arg);
void cmdHtmlExport(Context& ctx, std::string_view arg);
void cmdGoto(Context& ctx, std::string_view arg);
void cmdTheme(Context& ctx, std::string_view arg);
void cmdWrap(Context& ctx, std::string_view arg);
void cmdNumbers(Context& ctx, std::string_view arg);
void cmdWhitespace(Context& ctx, std::string_view arg);
void cmdTabWidth(Context& ctx, std::string_view arg);
void cmdSpaces(Context& ctx, std::string_view arg);
void cmdReadOnly(Context& ctx, std::string_view arg);

}  // namespace kiv::ui
