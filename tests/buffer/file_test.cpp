#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "buffer/buffer.h"
#include "buffer/text.h"
#include "support/unprivileged.h"
#include "sys/file.h"
#include "sys/runes.h"

namespace kiv::buffer {
namespace {

namespace fs = std::filesystem;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void writeAll(const std::string& path, std::string_view data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string encoded(const Buffer& b) {
  std::string out;
  auto n = b.WriteTo([&](std::string_view d) {
    out.append(d);
    return sys::Ok();
  });
  EXPECT_TRUE(n.ok());
  return out;
}

class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/kiv-buffer-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    // Tests lock folders; open them again so an ordinary user can remove them.
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
    }
    fs::remove_all(dir_, ec);
  }
  std::string path(std::string_view name) const { return dir_ + "/" + std::string(name); }

  std::string dir_;
};

TEST(Decode, RoundTripsConventions) {
  const std::string nl(DefaultLineEnding);
  struct {
    std::string in, lineEnding;
    bool bom, finalNewline;
    int64_t lines;
    std::string out;
  } cases[] = {
      {"", nl, false, false, 1, ""},
      {"\xEF\xBB\xBF", nl, true, false, 1, "\xEF\xBB\xBF"},
      {"a\nb\r\nc\n", "\n", false, true, 3, "a\nb\nc\n"},
      {"a\r\nb\nc\r\n", "\r\n", false, true, 3, "a\r\nb\r\nc\r\n"},
      {"a\nb\r\n", "\n", false, true, 2, "a\nb\n"},
      {"abc", nl, false, false, 1, "abc"},
      {"x\ry", nl, false, false, 2, "x" + nl + "y"},
      {"\xEF\xBB\xBFhi\r\n", "\r\n", true, true, 1, "\xEF\xBB\xBFhi\r\n"},
      {"\n", "\n", false, true, 1, "\n"},
      {"\n\n", "\n", false, true, 2, "\n\n"},
      {"end\r", nl, false, true, 1, "end" + nl},
      {"caf\xC3\xA9\r\n\xE2\x82\xAC\r\r\n", "\r\n", false, true, 3, "caf\xC3\xA9\r\n\xE2\x82\xAC\r\n\r\n"},
  };
  for (const auto& c : cases) {
    auto b = FromBytes(c.in);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ((*b)->LineEnding, c.lineEnding) << c.in;
    EXPECT_EQ((*b)->HasBOM, c.bom) << c.in;
    EXPECT_EQ((*b)->FinalNewline, c.finalNewline) << c.in;
    EXPECT_EQ((*b)->LineCount(), c.lines) << c.in;
    EXPECT_EQ(encoded(**b), c.out) << c.in;
    EXPECT_EQ((*b)->Version(), 1u);
    EXPECT_FALSE((*b)->Modified());
    EXPECT_FALSE((*b)->CanUndo());
  }
}

TEST(Decode, KeepsEachInvalidByteAsAValueOfItsOwn) {
  auto raw = [](unsigned char b) { return sys::RawByte(b); };
  struct {
    std::string in;
    std::u32string line;
  } cases[] = {
      {std::string("\xFF\xFE\x41\x00", 4), {raw(0xFF), raw(0xFE), U'A', U'\0'}},
      {"a\xC0\xAF" "b", {U'a', raw(0xC0), raw(0xAF), U'b'}},             // overlong
      {"a\xED\xA0\x80" "b", {U'a', raw(0xED), raw(0xA0), raw(0x80), U'b'}},  // surrogate
      {"a\xE2\x82" "b", {U'a', raw(0xE2), raw(0x82), U'b'}},             // cut short
      {"\xF4\x90\x80\x80", {raw(0xF4), raw(0x90), raw(0x80), raw(0x80)}},  // past U+10FFFF
      {"\xF0\x9F\x98\x80\xFF", {U'😀', raw(0xFF)}},
  };
  for (const auto& c : cases) {
    auto b = FromBytes(c.in);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ((*b)->LineRunes(0).U32(), c.line);
    EXPECT_TRUE((*b)->InvalidBytes);
  }
  for (const char* valid : {"", "plain", "\xEF\xBB\xBFwith mark", "caf\xC3\xA9\r\n", "\xEF\xBF\xBD as text"}) {
    EXPECT_FALSE((*FromBytes(valid))->InvalidBytes) << valid;
  }
}

// Bytes that are not UTF-8 go back to the file as they came, whatever is
// edited elsewhere: a line put in above them, the line holding them cut and
// put back by undo. The text's readers get U+FFFD for each.
TEST(Decode, InvalidBytesRoundTripThroughAnEdit) {
  std::string program;
  {
    // A compiled program, its line breaks made uniform.
    std::ifstream exe("/proc/self/exe", std::ios::binary);
    std::vector<char> head(1 << 16);
    exe.read(head.data(), static_cast<std::streamsize>(head.size()));
    for (char ch : head) {
      if (ch != '\r') program += ch;
    }
  }
  struct {
    const char* name;
    std::string in;
  } cases[] = {
      {"at a line's start", "\xE9t\xE9\nnext\n"},
      {"at a line's end", "# Caf\xE9\nnext\n"},
      {"at the end of the file", "last \xE2\x82"},
      {"inside a cluster", "e\xCC\x81\xFF\xCC\x81 \xF0\x9F\x91\xA8\xE2\x80\x8D\x80\xE2\x80\x8D\xF0\x9F\x91\xA9\n"},
      {"lone continuation bytes", "\x80\xBF\x80x\xBF\n"},
      {"overlong forms", "\xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF\n"},
      {"encoded surrogates", "\xED\xA0\x80\xED\xB3\xA9\xED\xB2\x80\n"},
      {"a NUL", std::string("a\0b\xFF\0\n", 6)},
      {"a byte-order mark, then invalid bytes", "\xEF\xBB\xBF\xFF\xFE\nx\n"},
      {"CR LF breaks", "caf\xE9\r\n\xFF\r\nend\r\n"},
      {"a compiled program", program},
  };
  const std::string added = "# Notes\n";
  for (const auto& c : cases) {
    auto loaded = FromBytes(c.in);
    ASSERT_TRUE(loaded.ok()) << c.name;
    Buffer& b = **loaded;
    EXPECT_TRUE(b.InvalidBytes) << c.name;
    const size_t bom = b.HasBOM ? 3 : 0;
    std::string want = c.in;
    std::string line = added.substr(0, added.size() - 1) + std::string(b.LineEnding);
    want.insert(bom, line);
    b.InsertLine(0, added.substr(0, added.size() - 1));
    EXPECT_TRUE(encoded(b) == want) << c.name;
    // Cut the line below and put it back.
    b.EndGroup();
    b.RemoveLine(1);
    b.Undo();
    EXPECT_TRUE(encoded(b) == want) << c.name << ", after undo";
    // Cut and put back as the buffer hands the text out.
    const Pos end{b.LineCount() - 1, b.LineLen(b.LineCount() - 1)};
    std::string text = b.TextRange({1, 0}, end);
    b.Delete({1, 0}, end);
    b.Insert({1, 0}, text);
    EXPECT_TRUE(encoded(b) == want) << c.name << ", after a cut and paste";
    std::string readable = AsText(text);
    EXPECT_EQ(FirstInvalid(readable), readable.size()) << c.name;
  }
  // One U+FFFD per byte for readers of the text.
  auto b = FromBytes("a\xE9\xE9\xED\xB3\xA9" "b");
  EXPECT_EQ(AsText((*b)->Text()), "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDb");
  std::string text;
  (*b)->LineRunes(0).AppendText(text);
  EXPECT_EQ(text, "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDb");
}

TEST(Decode, NewDocumentSavesAsOneLineEnding) {
  EXPECT_EQ(encoded(*NewBuffer()), DefaultLineEnding);
}

TEST(HumanSize, Table) {
  struct {
    int64_t n;
    const char* want;
  } cases[] = {{0, "0 B"},           {512, "512 B"},          {1023, "1023 B"},
               {1024, "1.0 KB"},     {1536, "1.5 KB"},        {1048575, "1024.0 KB"},
               {134217728, "128.0 MB"}, {134217729, "128.0 MB"}, {int64_t{3} << 40, "3.0 TB"}};
  for (auto c : cases) EXPECT_EQ(humanSize(c.n), c.want) << c.n;
}

TEST_F(FileTest, LoadAndSaveKeepConventions) {
  writeAll(path("a.md"), "\xEF\xBB\xBFone\r\ntwo\r\n");
  auto b = Load(path("a.md"));
  ASSERT_TRUE(b.ok()) << b.error().Message();
  EXPECT_EQ((*b)->Path(), path("a.md"));
  EXPECT_EQ((*b)->DisplayName(), "a.md");
  EXPECT_FALSE((*b)->ReadOnly());
  (*b)->Insert({1, 3}, "!");
  ASSERT_TRUE((*b)->SaveAs(path("a.md")).ok());
  EXPECT_FALSE((*b)->Modified());
  EXPECT_EQ(readAll(path("a.md")), "\xEF\xBB\xBFone\r\ntwo!\r\n");
  auto info = (*b)->FileInfo();
  EXPECT_TRUE(info.Ok);
  EXPECT_EQ(info.Size, 14);
  for (const auto& e : fs::directory_iterator(dir_)) EXPECT_EQ(e.path().filename(), "a.md");
}

// A save written from a snapshot while typing goes on: the file has the
// snapshot's text, and the mark tells whether the buffer moved past it.
TEST_F(FileTest, SnapshotSaveKeepsLaterEditsModified) {
  writeAll(path("a.md"), "one\n");
  auto b = Load(path("a.md"));
  ASSERT_TRUE(b.ok()) << b.error().Message();
  Buffer& buf = **b;
  buf.Insert({0, 3}, " two");
  SaveSnapshot s = buf.Snapshot(path("a.md"));
  buf.Insert({0, 7}, " three");  // typed while the snapshot is written
  auto disk = Buffer::WriteSnapshot(s);
  ASSERT_TRUE(disk.ok()) << disk.error().Message();
  buf.Saved(s, *disk);
  EXPECT_EQ(readAll(path("a.md")), "one two\n");
  EXPECT_TRUE(buf.Modified());
  EXPECT_EQ(buf.CheckDisk(), DiskChange::None);
  ASSERT_TRUE(buf.Undo());  // back to the text on disk
  EXPECT_EQ(buf.LineText(0), "one two");
  EXPECT_FALSE(buf.Modified());
  ASSERT_TRUE(buf.Redo());
  EXPECT_TRUE(buf.Modified());

  // Nothing typed during the save: the mark clears.
  SaveSnapshot again = buf.Snapshot(path("a.md"));
  disk = Buffer::WriteSnapshot(again);
  ASSERT_TRUE(disk.ok());
  buf.Saved(again, *disk);
  EXPECT_FALSE(buf.Modified());
  EXPECT_EQ(readAll(path("a.md")), "one two three\n");

  // A failed write leaves the buffer as it was.
  fs::create_directory(path("dir.md"));
  SaveSnapshot bad = buf.Snapshot(path("dir.md"));
  EXPECT_FALSE(Buffer::WriteSnapshot(bad).ok());
  EXPECT_EQ(buf.Path(), path("a.md"));
}

// A frozen text keeps its bytes whatever happens to the buffer after:
// edits (one in place, on a long line an edit rebuilt) and the buffer's end.
TEST_F(FileTest, FrozenTextOutlivesEditsAndTheBuffer) {
  const std::string longLine(20000, 'l');
  writeAll(path("a.md"), "one\n" + longLine + "\nthr\xC3\xA9\xC3\xA9\n");
  auto b = Load(path("a.md"));
  ASSERT_TRUE(b.ok()) << b.error().Message();
  (*b)->Insert({1, 0}, "x");  // rebuilt with room to grow
  const std::string first = encoded(**b);
  TextSnapshot s1 = (*b)->Freeze();
  (*b)->Insert({1, 5}, "y");  // in place
  (*b)->Insert({0, 0}, "z");
  (*b)->Insert({2, 0}, "w");
  const std::string second = encoded(**b);
  TextSnapshot s2 = (*b)->Freeze();
  b->reset();
  EXPECT_EQ(s1.Bytes(), first);
  EXPECT_EQ(s2.Bytes(), second);
  EXPECT_NE(first, second);
}

TEST_F(FileTest, MissingFileGivesEmptyBufferAndSaveCreatesFolders) {
  std::string p = path("new/deeper/note.md");
  auto b = Load(p);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ((*b)->Path(), p);
  EXPECT_EQ((*b)->Version(), 0u);
  EXPECT_FALSE((*b)->Modified());
  EXPECT_FALSE((*b)->FileInfo().Ok);
  (*b)->Insert({0, 0}, "hi");
  ASSERT_TRUE((*b)->SaveAs(p).ok());
  EXPECT_EQ(readAll(p), "hi" + std::string(DefaultLineEnding));
  EXPECT_EQ(fs::status(path("new")).permissions() & fs::perms::all,
            static_cast<fs::perms>(0755 & ~sys::Umask()));
  EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, static_cast<fs::perms>(0644 & ~sys::Umask()));
}

TEST_F(FileTest, RefusesFoldersAndSpecialFilesWithoutBlocking) {
  auto d = Load(dir_);
  ASSERT_FALSE(d.ok());
  EXPECT_EQ(d.error().Message(), "\"" + dir_ + "\" is a directory");
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  // Reading a FIFO without a writer would wait for ever.
  auto f = Load(path("fifo"));
  ASSERT_FALSE(f.ok());
  EXPECT_EQ(f.error().Message(), "\"" + path("fifo") + "\" is not a regular file");
}

// A NUL in a name (a link to "target%00.md") would cut it short at the
// system and open or write another file: such names are refused whole.
#ifndef _WIN32
// A backslash separates folders only on Windows: elsewhere it is part of
// the name, and the name is shown as it is.
TEST_F(FileTest, ABackslashIsPartOfTheName) {
  auto b = Load(path("notes\\evil.md"));
  ASSERT_TRUE(b.ok()) << b.error().Message();
  EXPECT_EQ((*b)->DisplayName(), "notes\\evil.md");
}
#endif

TEST_F(FileTest, RefusesNamesWithANul) {
  writeAll(path("target"), "other file\n");
  const std::string bad = path("target") + std::string(1, '\0') + ".md";
  const std::string why = "\"" + path("target") + "\\x00.md\" is not a valid file name";
  auto loaded = Load(bad);
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.error().Message(), why);
  auto b = NewBuffer();
  b->Insert({0, 0}, "mine");
  auto saved = b->SaveAs(bad);
  ASSERT_FALSE(saved.ok());
  EXPECT_NE(saved.error().Message().find("is not a valid file name"), std::string::npos) << saved.error().Message();
  EXPECT_EQ(readAll(path("target")), "other file\n");
}

TEST_F(FileTest, SizeLimit) {
  for (int64_t extra : {0, 1}) {
    std::string p = path("big" + std::to_string(extra));
    int fd = ::open(p.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, kMaxFileSize + extra), 0);
    ::close(fd);
    auto b = Load(p);
    if (extra == 0) {
      ASSERT_TRUE(b.ok()) << b.error().Message();
      EXPECT_EQ((*b)->LineLen(0), kMaxFileSize);
    } else {
      ASSERT_FALSE(b.ok());
      EXPECT_EQ(b.error().Message(), p + " is 128.0 MB, larger than the 128.0 MB limit");
    }
  }
}

TEST_F(FileTest, ReadersStopAfterTheLimit) {
  std::stringstream ok("a\r\nb\r\n");
  auto b = FromReader(ok);
  ASSERT_TRUE(b.ok());
  EXPECT_EQ((*b)->Path(), "");
  EXPECT_EQ((*b)->LineEnding, "\r\n");
  EXPECT_FALSE((*b)->Modified());

  int fd = ::open("/dev/zero", O_RDONLY);
  ASSERT_GE(fd, 0);
  auto z = FromReader(fd);  // endless: must stop at the limit
  ::close(fd);
  ASSERT_FALSE(z.ok());
  EXPECT_EQ(z.error().Message(), "input exceeds the 128.0 MB limit");

  writeAll(path("in"), "x\ny");
  fd = ::open(path("in").c_str(), O_RDONLY);
  auto f = FromReader(fd);
  ::close(fd);
  ASSERT_TRUE(f.ok());
  EXPECT_EQ((*f)->Text(), "x\ny");
}

TEST_F(FileTest, SaveThroughSymlinkUpdatesTargetAndKeepsLink) {
  fs::create_directory(path("real"));
  writeAll(path("real/t.md"), "old\n");
  fs::permissions(path("real/t.md"), static_cast<fs::perms>(0600));
  fs::create_symlink("real/t.md", path("link.md"));
  auto b = Load(path("link.md"));
  ASSERT_TRUE(b.ok());
  (*b)->SetLine(0, "new");
  ASSERT_TRUE((*b)->SaveAs(path("link.md")).ok());
  EXPECT_TRUE(fs::is_symlink(path("link.md")));
  EXPECT_EQ(readAll(path("real/t.md")), "new\n");
  EXPECT_EQ(fs::status(path("real/t.md")).permissions() & fs::perms::all, static_cast<fs::perms>(0600));
  EXPECT_EQ((*b)->Path(), path("link.md"));
  // The temporary file went to the target's folder and is gone.
  EXPECT_EQ(std::distance(fs::directory_iterator(path("real")), fs::directory_iterator()), 1);
}

TEST_F(FileTest, SaveFallsBackToWritingInPlace) {
  kiv::testing::RunUnprivileged({dir_}, [&] {
    fs::create_directory(path("locked"));
    writeAll(path("locked/f.md"), "a much longer old text\n");
    fs::permissions(path("locked"), static_cast<fs::perms>(0555));
    auto b = Load(path("locked/f.md"));
    ASSERT_TRUE(b.ok());
    (*b)->SetLine(0, "short");
    ASSERT_TRUE((*b)->SaveAs(path("locked/f.md")).ok());
    EXPECT_EQ(readAll(path("locked/f.md")), "short\n");
  });
}

TEST_F(FileTest, UnwritableFileLoadsReadOnly) {
  kiv::testing::RunUnprivileged({dir_}, [&] {
    writeAll(path("ro.md"), "x");
    fs::permissions(path("ro.md"), static_cast<fs::perms>(0444));
    auto b = Load(path("ro.md"));
    ASSERT_TRUE(b.ok());
    EXPECT_TRUE((*b)->ReadOnly());
  });
}

TEST(WriteTo, ReportsAFullDevice) {
  int fd = ::open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  sys::File f(fd, "/dev/full");
  auto n = NewBuffer()->WriteTo(f);
  ASSERT_FALSE(n.ok());
  EXPECT_NE(n.error().Message().find("no space left on device"), std::string::npos);
}

// A small file system that fills up, to see what a failed save leaves.
class FullDiskTest : public FileTest {
 protected:
  bool mount(const char* opts) {
    mnt_ = path("mnt");
    fs::create_directory(mnt_);
    if (::mount("tmpfs", mnt_.c_str(), "tmpfs", 0, opts) != 0) return false;
    mounted_ = true;
    return true;
  }
  void TearDown() override {
    if (mounted_) ::umount(mnt_.c_str());
    FileTest::TearDown();
  }
  std::string mnt_;
  bool mounted_ = false;
};

TEST_F(FullDiskTest, FailedSaveKeepsOldTextAndLeavesNoTemporaryFile) {
  if (!mount("size=64k")) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string p = mnt_ + "/doc.md";
  writeAll(p, "old text\n");
  auto b = Load(p);
  ASSERT_TRUE(b.ok());
  (*b)->Insert({0, 0}, std::string(200000, 'x'));
  auto s = (*b)->SaveAs(p);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().Message().find("no space left on device"), std::string::npos) << s.error().Message();
  EXPECT_EQ(readAll(p), "old text\n");
  EXPECT_TRUE((*b)->Modified());
  EXPECT_EQ(std::distance(fs::directory_iterator(mnt_), fs::directory_iterator()), 1);
}

TEST_F(FullDiskTest, FailedSaveInPlaceKeepsOldText) {
  // No inode left for a temporary file: the save has to write in place.
  if (!mount("size=64k,nr_inodes=2")) GTEST_SKIP() << "cannot mount a tmpfs here";
  std::string p = mnt_ + "/doc.md";
  writeAll(p, "old text\n");
  ASSERT_TRUE(fs::exists(p));
  auto b = Load(p);
  ASSERT_TRUE(b.ok());
  // A small change goes through in place.
  (*b)->SetLine(0, "new text");
  ASSERT_TRUE((*b)->SaveAs(p).ok());
  EXPECT_EQ(readAll(p), "new text\n");
  // One too large for the disk fails and leaves the last saved text.
  (*b)->Insert({0, 0}, std::string(200000, 'x'));
  ASSERT_FALSE((*b)->SaveAs(p).ok());
  EXPECT_EQ(readAll(p), "new text\n");
  // A shorter text is cut to its length.
  (*b)->Undo();
  (*b)->SetLine(0, "n");
  ASSERT_TRUE((*b)->SaveAs(p).ok());
  EXPECT_EQ(readAll(p), "n\n");
}

}  // namespace
}  // namespace kiv::buffer

namespace kiv::buffer {
namespace {

// Loading scans 64 bytes a step: a break, a "\r", a character that is not
// ASCII or a byte that is not UTF-8 lands on every side of a step's edge,
// and the lines are those of the text split at its breaks.
TEST(Decode, SpecialBytesOnEverySideOfAScanStep) {
  const char* pieces[] = {"\n", "\r\n", "\r", "é", "\xFF", "€\n", "\n\n"};
  for (const char* piece : pieces) {
    for (size_t at = 120; at < 136; ++at) {
      std::string in;
      for (int i = 0; in.size() < 300; ++i) in += "line " + std::to_string(i) + "\n";
      in.insert(at, piece);
      auto b = FromBytes(in);
      ASSERT_TRUE(b.ok());
      std::string scratch;
      std::string want(CleanText(in, scratch));
      std::string got = (*b)->Text();
      EXPECT_EQ(got, want) << "piece " << piece << " at " << at;
      EXPECT_EQ((*b)->LineCount(), static_cast<int64_t>(std::count(want.begin(), want.end(), '\n')));
    }
  }
}

}  // namespace
}  // namespace kiv::buffer

namespace kiv::buffer {
namespace {

// Large files are read and scanned in two halves on two threads: the text
// loaded is the file's, whatever sits at the seam (characters that are not
// ASCII, a byte that is not UTF-8, a lone "\r" that sends the scan back to
// one thread), and the line ending is judged over the whole file.
TEST_F(FileTest, LargeFilesLoadInTwoHalves) {
  std::string base;
  for (int i = 0; base.size() < (size_t{17} << 20); ++i) base += "line " + std::to_string(i) + (i % 7 ? "\n" : " é\n");
  const size_t mid = base.size() / 2;
  struct {
    const char* name;
    size_t at;
    std::string piece;
  } cases[] = {
      {"plain", 0, ""},
      {"wide at the seam", mid, "漢\n😀"},
      {"invalid in the second half", mid + 1000, "\xFF"},
      {"invalid in the first half", 1000, "\xC3"},
      {"carriage return and line feed", mid + 10, "\r\n"},
      {"lone carriage return in the first half", 1000, "\r"},
      {"lone carriage return in the second half", mid + 1000, "\r"},
      {"a long line in the first half", 5000, "\n" + std::string(3000, 'x') + "\n"},
      {"a long line in the second half", mid + 5000, "\n" + std::string(3000, 'x') + "\n"},
      {"no final newline", base.size(), "tail"},
  };
  for (const auto& c : cases) {
    std::string in = base;
    in.insert(c.at, c.piece);
    writeAll(path("big.md"), in);
    auto b = Load(path("big.md"));
    ASSERT_TRUE(b.ok()) << b.error().Message();
    std::string scratch;
    std::string want(CleanText(in, scratch));
    // Compared without printing: a failure shows where the texts part.
    std::string got = (*b)->Text();
    auto diff = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
    EXPECT_TRUE(got == want) << c.name << ": the texts part at byte " << (diff.first - got.begin()) << " of "
                             << got.size() << " and " << want.size();
    EXPECT_EQ((*b)->FinalNewline, in.back() == '\n') << c.name;
    EXPECT_EQ((*b)->LineEnding, "\n") << c.name;
    EXPECT_EQ((*b)->LineCount(), std::count(want.begin(), want.end(), '\n') + (want.back() != '\n')) << c.name;
  }
  // A file of "\r\n" breaks: the same lines, and saved as it was.
  std::string crlf;
  for (char ch : base) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
  writeAll(path("big.md"), crlf);
  auto b = Load(path("big.md"));
  ASSERT_TRUE(b.ok()) << b.error().Message();
  EXPECT_TRUE((*b)->Text() == base);
  EXPECT_EQ((*b)->LineEnding, "\r\n");
  EXPECT_TRUE((*b)->Bytes() == crlf);
}

}  // namespace
}  // namespace kiv::buffer
