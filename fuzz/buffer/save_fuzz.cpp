// Drives a document through edits, saves (each possibly cut short by a
// failing write, truncate, sync or rename), changes of route (a second hard
// link makes saves go in place) and reopenings, and checks after every save
// and reopening that nothing was lost: the file holds a text the document
// had at some point, or else a recovery copy of one is there to offer.
//
// Input: one byte per operation, followed by the argument bytes it reads.
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>

#include "buffer/buffer.h"
#include "buffer/recovery.h"
#include "sys/file.h"

using namespace kiv;

namespace {

struct Input {
  const uint8_t* p;
  size_t n;
  bool empty() const { return n == 0; }
  uint8_t next() {
    if (!n) return 0;
    --n;
    return *p++;
  }
};

std::string slurp(const std::string& path) {
  auto r = sys::ReadFile(path, buffer::kMaxFileSize);
  return r ? *r : std::string("\x01missing");
}

[[noreturn]] void fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "save fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

const std::string& folder() {
  static const std::string dir = [] {
    std::string t = (std::filesystem::temp_directory_path() / "kiv-save-fuzz-XXXXXX").string();
    if (!::mkdtemp(t.data())) std::abort();
    return t;
  }();
  return dir;
}

// The file's text, or when it holds none the document had, the text of a
// recovery copy that does; aborts when neither is.
std::string lastGood(const std::string& doc, const std::unordered_set<std::string>& seen) {
  std::string now = slurp(doc);
  if (seen.count(now)) return now;
  for (const buffer::Recovery& r : buffer::FindRecovery(doc)) {
    std::string copy = slurp(r.Path);
    if (seen.count(copy)) return copy;
  }
  fail("the file holds a text never typed and no copy is offered", now.substr(0, 200));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in{data, size};
  const std::string dir = folder();
  const std::string doc = dir + "/doc.md", other = dir + "/other.md";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directory(dir);
  {
    std::FILE* f = std::fopen(doc.c_str(), "wb");
    std::fputs("first\nsecond\n", f);
    std::fclose(f);
  }
  auto loaded = buffer::Load(doc);
  if (!loaded) fail("load", loaded.error().Message());
  std::unique_ptr<buffer::Buffer> b = std::move(*loaded);
  // Every text the document had: typed, saved or read.
  std::unordered_set<std::string> seen = {b->Bytes()};
  int ops = 0;
  while (!in.empty() && ops++ < 64) {
    switch (in.next() % 5) {
      case 0: {  // type a few letters, some of them line breaks
        int64_t line = in.next() % b->LineCount();
        int64_t col = in.next() % (b->LineLen(line) + 1);
        std::string text;
        for (int k = in.next() % 8; k > 0; --k) text += "ab\nc\xc3\xa9 "[in.next() % 7];
        b->Insert({line, col}, text);
        seen.insert(b->Bytes());
        break;
      }
      case 1: {  // delete a stretch
        int64_t line = in.next() % b->LineCount();
        b->Delete({line, 0}, {line + in.next() % 3, in.next() % 4});
        seen.insert(b->Bytes());
        break;
      }
      case 2: {  // grow the text past a few write parts
        std::string block(static_cast<size_t>(in.next()) * 97, 'x');
        b->Insert({0, 0}, block + "\n");
        seen.insert(b->Bytes());
        break;
      }
      case 3: {  // save, the file operation stop failing when it comes
        int stop = in.next() % 24, n = 0;
        int err = (in.next() & 1) ? EIO : ENOSPC;
        sys::SetFaultHook([&](sys::FileOp, const std::string&) { return n++ == stop ? err : 0; });
        const std::string text = b->Bytes();
        auto saved = b->SaveAs(doc);
        sys::SetFaultHook(nullptr);
        if (saved && slurp(doc) != text) fail("a save reported success but wrote another text", slurp(doc));
        (void)lastGood(doc, seen);
        break;
      }
      case 4: {  // a second name (saves go in place) comes or goes, then reopen
        if (std::filesystem::exists(other)) {
          std::filesystem::remove(other);
        } else {
          std::error_code ec;
          std::filesystem::create_hard_link(doc, other, ec);
        }
        std::string good = lastGood(doc, seen);
        // A copy is dropped only once the file is whole again.
        if (slurp(doc) == good) buffer::RemoveRecovery(doc);
        auto again = buffer::Load(doc);
        if (!again) fail("reload", again.error().Message());
        b = std::move(*again);
        // A torn file is recovered from its copy, as the user would.
        if (b->Bytes() != good) {
          auto rec = buffer::FromBytes(good);
          if (!rec) fail("recover", rec.error().Message());
          b->ReloadFrom(**rec);
          b->SetModified(true);
        }
        seen.insert(b->Bytes());
        break;
      }
    }
  }
  buffer::RemoveRecovery(doc);
  return 0;
}
