// Export, the browser preview and its files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <re2/re2.h>

#include "support/unprivileged.h"
#include "sys/file.h"
#include "support/helpers.h"
#include "web/browse.h"
#include "web/browse_parts.h"

namespace kiv::web {
namespace {

using kiv::testing::FreshDir;
using kiv::testing::Slurp;
using kiv::testing::WaitForFile;
using kiv::testing::WriteScript;

// Uses lstat, so a symlink counts as present even when its target is missing.
bool exists(const std::string& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0;
}

TEST(PreviewPath, BesideTheDocumentOrInTheTemporaryFolder) {
  std::string dir = FreshDir("pp");
  struct {
    std::string doc, want;
  } cases[] = {
      {dir + "/a.md", dir + "/.a.kiv-preview.html"},
      {dir + "/todo.list.md", dir + "/.todo.list.kiv-preview.html"},
      {dir + "/.plan", dir + "/..kiv-preview.html"},
      {dir + "/README", dir + "/.README.kiv-preview.html"},
      {dir + "/x.y/noext", dir + "/x.y/.noext.kiv-preview.html"},
  };
  // The folder must exist for the beside-the-document case. A missing folder falls back to the
  // temporary folder, as the loop below shows.
  ASSERT_EQ(::mkdir((dir + "/x.y").c_str(), 0755), 0);
  for (const auto& c : cases) {
    auto p = previewPath(c.doc);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, c.want);
  }
  // No probe file is left behind.
  auto names = sys::ReadDir(dir);
  ASSERT_TRUE(names);
  // The one entry is the x.y folder. A leftover probe or preview file would raise the count.
  EXPECT_EQ(names->size(), 1u);

  // An empty document path and a path in a missing folder both get a numbered file in the
  // temporary folder.
  std::string tmpPattern = sys::TempDir() + "/kiv-preview-[0-9]+\\.html";
  for (std::string doc : {std::string(), dir + "/missing-folder/a.md"}) {
    auto p = previewPath(doc);
    ASSERT_TRUE(p);
    EXPECT_TRUE(RE2::FullMatch(*p, tmpPattern)) << *p;
  }
}

TEST(PreviewPath, UnwritableFolderFallsBack) {
  // Runs unprivileged because root can write into a 0555 folder and would never take the fallback.
  kiv::testing::RunUnprivileged([] {
    std::string dir = FreshDir("ro");
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    EXPECT_FALSE(writable(dir));
    auto p = previewPath(dir + "/a.md");
    ::chmod(dir.c_str(), 0755);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);  // made in this child, so it is not removed at exit
    // The result is checked only after the folder is made writable and removed again. That way a
    // failed assertion still cleans up.
    ASSERT_TRUE(p);
    EXPECT_EQ(p->rfind(sys::TempDir() + "/kiv-preview-", 0), 0u) << *p;
  });
}

TEST(FileURL, EscapesEverythingButThePathCharacters) {
  EXPECT_EQ(escapeURLPath("/a b/é#?%.html"), "/a%20b/%C3%A9%23%3F%25.html");
  EXPECT_EQ(escapeURLPath("C:/x-_.~/:!$&'()*+,;=@"), "C:/x-_.~/:!$&'()*+,;=@");
  EXPECT_EQ(fileURL("/notes/my file.html"), "file:///notes/my%20file.html");
  auto wd = sys::WorkingDir();
  ASSERT_TRUE(wd);
  EXPECT_EQ(fileURL("rel.html"), "file://" + escapeURLPath(*wd + "/rel.html"));
}

TEST(CleanupPreview, RemovesOnlyHiddenPreviews) {
  std::string dir = FreshDir("clean");
  for (const char* name : {".a.kiv-preview.html", "a.kiv-preview.html", ".a.md", "kiv-preview-1.html"}) {
    std::ofstream(dir + "/" + name) << "x";
  }
  for (const char* name : {".a.kiv-preview.html", "a.kiv-preview.html", ".a.md", "kiv-preview-1.html"}) {
    // Only the hidden name ending in ".kiv-preview.html" is removed. A visible preview name,
    // another hidden file and a temporary-folder name all survive.
    CleanupPreview(dir + "/" + name);
  }
  CleanupPreview(dir + "/.gone.kiv-preview.html");  // a missing file is no error
  EXPECT_FALSE(exists(dir + "/.a.kiv-preview.html"));
  EXPECT_TRUE(exists(dir + "/a.kiv-preview.html"));
  EXPECT_TRUE(exists(dir + "/.a.md"));
  EXPECT_TRUE(exists(dir + "/kiv-preview-1.html"));
}

TEST(RecordPreview, NewPathRemovesThePreviousPreview) {
  std::string dir = FreshDir("record");
  std::string first = dir + "/.a.kiv-preview.html", second = dir + "/.b.kiv-preview.html";
  std::ofstream(first) << "x";
  std::ofstream(second) << "x";
  std::string previewFile;
  // Recording the same path twice keeps its file. Recording a different path deletes the
  // previously recorded one and stores the new path.
  RecordPreview(previewFile, first);
  RecordPreview(previewFile, first);
  EXPECT_TRUE(exists(first));
  RecordPreview(previewFile, second);
  EXPECT_EQ(previewFile, second);
  EXPECT_FALSE(exists(first));
  EXPECT_TRUE(exists(second));
}

TEST(Export, CreatesFoldersAndReturnsTheAbsolutePath) {
  std::string dir = FreshDir("export");
  PageRequest req;
  req.Source = "# Hi\n";
  // With no Output set, Export fails before writing anything.
  EXPECT_EQ(Export(req).error().Message(), "no output path given");

  // Neither "out" nor "deeper" exists yet; Export creates both.
  req.Output = dir + "/out/deeper/page.html";
  auto written = Export(req);
  ASSERT_TRUE(written) << written.error().Message();
  EXPECT_EQ(*written, req.Output);
  EXPECT_NE(Slurp(req.Output).find("<title>Hi</title>"), std::string::npos);
  struct stat st;
  ASSERT_EQ(::stat(req.Output.c_str(), &st), 0);
  // As creating the file and folder would make them: the user's umask holds.
  EXPECT_EQ(st.st_mode & 0777, 0644u & ~sys::Umask());
  // The created folder gets 0755 less the umask.
  ASSERT_EQ(::stat((dir + "/out/deeper").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u & ~sys::Umask());

  // Overwriting keeps the file's permission bits; no temporary is left.
  ::chmod(req.Output.c_str(), 0600);
  // This second export overwrites the file just set to 0600.
  req.Source = "# Again\n";
  ASSERT_TRUE(Export(req));
  EXPECT_NE(Slurp(req.Output).find("<title>Again</title>"), std::string::npos);
  ASSERT_EQ(::stat(req.Output.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto names = sys::ReadDir(dir + "/out/deeper");
  ASSERT_TRUE(names);
  // One entry means the rewrite left no temporary file beside the page.
  EXPECT_EQ(names->size(), 1u);

  // An output path that is a folder is refused.
  req.Output = dir + "/out";
  auto failed = Export(req);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().Message(), dir + "/out is a directory");
}

TEST(Export, OntoTheDocumentItselfIsRefused) {
  std::string dir = FreshDir("self");
  std::string doc = dir + "/notes.md";
  std::ofstream(doc) << "# Precious\n";
  ASSERT_EQ(::link(doc.c_str(), (dir + "/hard.md").c_str()), 0);
  ASSERT_EQ(::symlink("notes.md", (dir + "/soft.html").c_str()), 0);
  PageRequest req;
  req.Source = "# Precious\n";
  req.Path = doc;
  // A hard link shares no path with the document, so the refusal must compare the files
  // themselves. The error quotes the output as given, not the resolved document.
  for (std::string out : {doc, dir + "/./notes.md", dir + "/hard.md", dir + "/soft.html"}) {
    req.Output = out;
    auto r = Export(req);
    ASSERT_FALSE(r) << out;
    EXPECT_EQ(r.error().Message(), "will not overwrite the document being exported: " + out);
  }
  EXPECT_EQ(Slurp(doc), "# Precious\n");
}

// An output that is the user's own symlink is written through: the link stays a link and its
// target gets the page. Compare the planted link beside a document below, which is replaced
// instead.
TEST(Export, WritesThroughTheUsersOwnLink) {
  std::string dir = FreshDir("link");
  std::ofstream(dir + "/real.html") << "old";
  ASSERT_EQ(::symlink("real.html", (dir + "/alias.html").c_str()), 0);
  PageRequest req;
  req.Source = "text\n";
  req.Output = dir + "/alias.html";
  ASSERT_TRUE(Export(req));
  struct stat st;
  ASSERT_EQ(::lstat((dir + "/alias.html").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_NE(Slurp(dir + "/real.html").find("<!DOCTYPE html>"), std::string::npos);
}

// Browsing with a stand-in browser opener on the search path.
class BrowseTest : public ::testing::Test {
 protected:
  // Each test gets a folder named after itself, with its bin folder first on PATH. The xdg-open
  // script writes its arguments to a temporary file and renames it to "opened". WaitForFile
  // therefore never sees a half-written list.
  void SetUp() override {
    dir_ = FreshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    bin_ = dir_ + "/bin";
    ::mkdir(bin_.c_str(), 0755);
    saved_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    std::string path = bin_ + ":" + saved_;
    ::setenv("PATH", path.c_str(), 1);
    WriteScript(bin_ + "/xdg-open", "printf '%s\\n' \"$@\" > '" + dir_ + "/opened.tmp' && mv '" + dir_ +
                                        "/opened.tmp' '" + dir_ + "/opened'\n");
  }
  // Restores PATH as SetUp found it. An unset PATH comes back as an empty one.
  void TearDown() override { ::setenv("PATH", saved_.c_str(), 1); }
  std::string dir_, bin_, saved_;
};

// A symlink already sits at the preview path pointing at "victim". The preview must replace the
// link with a regular file rather than write into the victim.
TEST_F(BrowseTest, PreviewBesideTheDocumentReplacesAPlantedLink) {
  std::string doc = dir_ + "/my notes.md";
  std::ofstream(doc) << "# Mine\n";
  ::chmod(doc.c_str(), 0600);
  std::string victim = dir_ + "/victim";
  std::ofstream(victim) << "keep me";
  std::string preview = dir_ + "/.my notes.kiv-preview.html";
  ASSERT_EQ(::symlink(victim.c_str(), preview.c_str()), 0);

  PageRequest req;
  req.Source = "# Mine\n";
  req.Path = doc;
  Browsed b = Browse(req);
  ASSERT_TRUE(b.Status) << b.Status.error().Message();
  EXPECT_EQ(b.Path, preview);
  EXPECT_EQ(Slurp(victim), "keep me");
  struct stat st;
  ASSERT_EQ(::lstat(preview.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The note was set to 0600 above, and the preview takes the same mode.
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // as private as the note
  EXPECT_NE(Slurp(preview).find("<title>Mine</title>"), std::string::npos);
  // The opener may finish after Browse returns, hence the wait for its file.
  ASSERT_TRUE(WaitForFile(dir_ + "/opened"));
  EXPECT_EQ(Slurp(dir_ + "/opened"), fileURL(preview) + "\n");
  // The space in "my notes" reaches the opener as %20.
  EXPECT_NE(Slurp(dir_ + "/opened").find("my%20notes.kiv-preview.html"), std::string::npos);
}

// With no document path, the preview is a new numbered 0600 file in the temporary folder. It lies
// outside dir_, so the test deletes it itself.
TEST_F(BrowseTest, UntitledPreviewIsANewPrivateFile) {
  PageRequest req;
  req.Source = "text\n";
  Browsed b = Browse(req);
  ASSERT_TRUE(b.Status) << b.Status.error().Message();
  EXPECT_TRUE(RE2::FullMatch(b.Path, sys::TempDir() + "/kiv-preview-[0-9]+\\.html")) << b.Path;
  struct stat st;
  ASSERT_EQ(::lstat(b.Path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(WaitForFile(dir_ + "/opened"));
  EXPECT_EQ(Slurp(dir_ + "/opened"), fileURL(b.Path) + "\n");
  ::unlink(b.Path.c_str());
}

TEST_F(BrowseTest, GivenOutputIsExported) {
  PageRequest req;
  req.Source = "text\n";
  req.Output = dir_ + "/sub/page.html";
  Browsed b = Browse(req);
  ASSERT_TRUE(b.Status) << b.Status.error().Message();
  EXPECT_EQ(b.Path, req.Output);
  ASSERT_TRUE(WaitForFile(dir_ + "/opened"));
  EXPECT_EQ(Slurp(dir_ + "/opened"), "file://" + req.Output + "\n");
}

// PATH now holds only the emptied bin folder, so starting the opener fails. The page is still
// written. Status carries an error that reports NotExist, and BrowseFailure appends the page path
// so the user can open it by hand.
TEST_F(BrowseTest, NoOpenerStillWritesThePage) {
  ::setenv("PATH", bin_.c_str(), 1);
  ::unlink((bin_ + "/xdg-open").c_str());
  std::string doc = dir_ + "/a.md";
  PageRequest req;
  req.Source = "text\n";
  req.Path = doc;
  Browsed b = Browse(req);
  EXPECT_EQ(b.Path, dir_ + "/.a.kiv-preview.html");
  ASSERT_FALSE(b.Status);
  EXPECT_EQ(b.Status.error().Message(), "exec xdg-open: no such file or directory");
  EXPECT_EQ(BrowseFailure(b),
            "Could not open a browser: exec xdg-open: no such file or directory; the page is " + b.Path);
  EXPECT_TRUE(b.Status.error().NotExist());
  EXPECT_TRUE(exists(b.Path));
}

}  // namespace
}  // namespace kiv::web
