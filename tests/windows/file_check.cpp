// Saving through the Windows file layer, built for Windows and run under
// Wine by wine_test.cpp with a scratch folder: documents with a byte-order
// mark, CR LF endings and non-ASCII names round-trip, and a failed save
// leaves the old file whole. Prints what failed; exit code 0 when nothing did.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "buffer/buffer.h"
#include "sys/file.h"
#include "sys/streams.h"

using namespace kiv;

namespace {

int failures = 0;

void check(bool ok, const std::string& what) {
  if (ok) return;
  std::fprintf(stderr, "FAIL: %s\n", what.c_str());
  ++failures;
}

std::string slurp(const std::string& path) {
  auto r = sys::ReadFile(path, 1 << 20);
  return r ? *r : "<" + r.error().Message() + ">";
}

void write(const std::string& path, const std::string& bytes) {
  auto f = sys::OpenForWrite(path, true, 0644);
  check(f.ok() && f->Truncate(0).ok() && f->WriteAll(bytes).ok() && f->Close().ok(), "write " + path);
}

// Opens path the way a program that will not share it does (as an editor or
// a virus scanner may): others may read it, not write, rename or delete it.
HANDLE holdOpen(const std::string& path) {
  std::wstring w(path.size() + 1, L'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, w.data(), static_cast<int>(w.size()));
  w.resize(n > 0 ? static_cast<size_t>(n - 1) : 0);
  return CreateFileW(w.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Names in folder that a save may have left behind.
bool leftovers(const std::string& folder) {
  auto names = sys::ReadDir(folder);
  if (!names) return true;
  for (const auto& n : *names) {
    if (n.rfind(".kiv-", 0) == 0) return true;
  }
  return false;
}

// Loads path, appends extra to its last line, saves it and compares the
// bytes on disk with want.
void roundTrip(const std::string& path, const std::string& before, const std::string& extra, const std::string& want) {
  write(path, before);
  auto b = buffer::Load(path);
  check(b.ok(), "load " + path);
  if (!b) return;
  int64_t last = (*b)->LineCount() - 1;
  (*b)->Insert({last, (*b)->LineLen(last)}, extra);
  auto st = (*b)->SaveAs(path);
  check(st.ok(), "save " + path + (st ? "" : ": " + st.error().Message()));
  check(slurp(path) == want, "bytes of " + path + ": " + slurp(path));
  check(!(*b)->Modified(), "saved document still modified");
}

}  // namespace

int main(int argc, char** argv) {
  sys::PrepareProcess();
  auto args = sys::Arguments(argc, argv);
  if (args.size() != 2) {
    std::fprintf(stderr, "usage: kiv_file_check FOLDER\n");
    return 2;
  }
  std::string folder = sys::Join(args[1], "Notizen \xC3\xBC \xE6\x96\x87");  // "Notizen ü 文"
  check(sys::MkdirAll(folder, 0755).ok(), "make " + folder);

  // A mark, CR LF endings and a name beyond the ANSI code page survive.
  std::string snowman = sys::Join(folder, "na\xC3\xAFve \xE2\x98\x83.md");  // "naïve ☃.md"
  roundTrip(snowman, "\xEF\xBB\xBF# Caf\xC3\xA9\r\n\r\nline two\r\n", " \xE2\x80\x93 end",
            "\xEF\xBB\xBF# Caf\xC3\xA9\r\n\r\nline two \xE2\x80\x93 end\r\n");
  // Line feeds stay line feeds, and no final newline is added.
  roundTrip(sys::Join(folder, "lf.md"), "a\nb", "c", "a\nbc");
  check(!leftovers(folder), "a save left a temporary file");

  // A save into a folder that is not there yet creates it.
  std::string deep = sys::Join(sys::Join(folder, "neu \xC3\xB6rdner"), "x.md");
  auto fresh = buffer::NewBuffer();
  fresh->Insert({0, 0}, "x");
  check(fresh->SaveAs(deep).ok(), "save into a new folder");
  check(slurp(deep) == "x\r\n", "new document bytes: " + slurp(deep));

  // A save that cannot replace the file reports it and loses nothing.
  std::string locked = sys::Join(folder, "locked.md");
  write(locked, "old text\r\n");
  auto b = buffer::Load(locked);
  check(b.ok(), "load " + locked);
  HANDLE other = holdOpen(locked);
  check(other != INVALID_HANDLE_VALUE, "hold " + locked);
  if (b) {
    (*b)->Insert({0, 0}, "new ");
    check(!(*b)->SaveAs(locked).ok(), "a save over a file held by another program fails");
    check((*b)->Modified(), "a failed save keeps the document modified");
  }
  CloseHandle(other);
  check(slurp(locked) == "old text\r\n", "the old file is whole: " + slurp(locked));
  check(!leftovers(folder), "a failed save left a temporary file");
  // Once the other program lets go, the same document saves.
  check(b.ok() && (*b)->SaveAs(locked).ok() && slurp(locked) == "new old text\r\n", "save after the lock");

  // Paths in Windows form.
  struct {
    std::string got, want;
  } paths[] = {
      {sys::CleanPath("C:\\a\\.\\b\\..\\c//d"), "C:\\a\\c\\d"},
      {sys::CleanPath("C:/.."), "C:\\"},
      {sys::CleanPath("\\\\srv\\share\\x\\..\\y"), "\\\\srv\\share\\y"},
      {sys::Dir("C:\\notes\\a.md"), "C:\\notes"},
      {sys::Dir("C:\\a.md"), "C:\\"},
      {sys::Base("C:\\notes\\a.md"), "a.md"},
      {sys::Base("C:/notes/a.md"), "a.md"},
      {sys::Join("C:\\notes", "a.md"), "C:\\notes\\a.md"},
  };
  for (const auto& p : paths) check(p.got == p.want, "path " + p.got + " is not " + p.want);
  auto abs = sys::Abs("rel\\..\\x.md");
  auto wd = sys::WorkingDir();
  check(abs.ok() && wd.ok() && *abs == sys::Join(*wd, "x.md"), "absolute path");

  std::printf("%s\n", failures ? "failed" : "ok");
  return failures ? 1 : 0;
}
